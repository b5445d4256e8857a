#!/usr/bin/env bash
# Makes the sample data shipped in bin/: config.csv, the mask images, the paint texture, the brushes,
# the guru texts, the cinema scene's video banks (tools/make-cinema-banks.sh) and the empty folders
# the program expects.
#
#   tools/make-sample-data.sh [BIN_FOLDER]     (default: the bin/ folder next to this tools/ folder)
#
# Offline, Debian tools only: ffmpeg, and ImageMagick's convert for the paint texture when it is installed
# (without it the texture is drawn with ffmpeg). Every random source has a fixed seed and every writer runs
# in bit-exact mode, so running the script again rewrites the same bytes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../bin}
mkdir -p "$bin"
bin=$(cd "$bin" && pwd)
data=$bin/data

command -v ffmpeg >/dev/null || { echo "make-sample-data: ffmpeg is required" >&2; exit 1; }

# ImageMagick: take the real program only; a wrapper earlier in PATH may stand in for it.
# SAMPLE_DATA_NO_MAGICK=1 takes the ffmpeg-only road even when ImageMagick is there.
magick=""
if [ -z "${SAMPLE_DATA_NO_MAGICK:-}" ] && [ -x /usr/bin/convert ] && /usr/bin/convert -version 2>/dev/null | grep -q ImageMagick; then
  magick=/usr/bin/convert
fi

mkdir -p "$data/assets" "$data/textures" "$data/brushes" "$data/guru" \
         "$data/macros" "$data/draw/testDB" "$bin/parameterMappings"

# One still picture from a lavfi source and a filter chain; no metadata, no encoder version in the file.
still() { # out source [filter]
  local out=$1 src=$2 vf=${3:-}
  local args=(-nostdin -hide_banner -loglevel error -y -f lavfi -i "$src")
  [ -n "$vf" ] && args+=(-vf "$vf")
  args+=(-frames:v 1 -map_metadata -1 -flags +bitexact -fflags +bitexact)
  case "$out" in *.jpg) args+=(-q:v 2) ;; esac
  ffmpeg "${args[@]}" "$out"
}

# An RGBA picture, black, whose alpha (0..1, clipped) comes from a geq expression.
# Commas inside the expression must be written "\,".
alpha_png() { # out WxH expr
  still "$1" "color=c=black:s=$2,format=rgba" "geq=r=0:g=0:b=0:a='255*clip($3\,0\,1)'"
}

# Same, with a white body: brushes carry their shape in the alpha channel only.
brush_png() { # out size expr
  still "$1" "color=c=white:s=$2x$2,format=rgba" "geq=r=255:g=255:b=255:a='255*clip($3\,0\,1)'"
}

# Smooth step from 0 at e0 to 1 at e1; t is computed into register 9.
smooth() { # e0 e1 x
  echo "(st(9\,clip(($3-($1))/(($2)-($1))\,0\,1))*ld(9)*(3-2*ld(9)))"
}

# ---------------------------------------------------------------------------------------------- config.csv
# No byte-order mark: it would glue itself to the first key.
printf '%s\n' \
  'live_mode,0' \
  'dual_display,0' \
  'resolution,1280x720' \
  'multi_projector,0' \
  'macro_path,macros/' \
  'MIDIMap,MIDIMap.csv' > "$bin/config.csv"

# ---------------------------------------------------------------------------------------------- assets
# Soft round mask: an elliptical vignette. Clear over the middle, closing smoothly to black in the corners.
# u = distance from the centre, 1 on the edge midpoints.
u="hypot((X-W/2)/(W/2)\,(Y-H/2)/(H/2))"
alpha_png "$data/assets/softroundmask_720p.png" 1280x720 "$(smooth 0.42 1.18 "$u")"

# Tube mask: looking down a horizontal tube. A bright band whose half height narrows towards the sides
# (barrel shape), soft above and below, with both ends closing into black (the two shades multiply their
# openings, so the corners round off without a seam).
# register 0: horizontal position -1..1, register 1: distance from the centre line 0..1,
# register 2: half height of the open band at this column.
tube="st(0\,(X-W/2)/(W/2));st(1\,abs(Y-H/2)/(H/2));st(2\,0.6-0.16*ld(0)*ld(0));"
tube+="1-(1-$(smooth "ld(2)-0.1" "ld(2)+0.14" "ld(1)"))*(1-$(smooth 0.78 0.99 "abs(ld(0))"))"
alpha_png "$data/assets/tubeMask.png" 1280x720 "$tube"

# Mapping mask: three rounded panels side by side, the middle one taller, as if projecting onto three boards.
# Each panel: signed distance to a rounded box (centre cx,cy, half sizes bx,by, corner radius r), negative
# inside; the alpha opens over a soft rim of a few pixels. The mask is the minimum over the panels.
rbox() { # cx cy bx by r  -> signed distance in pixels
  local qx="(abs(X-($1))-($3)+($5))" qy="(abs(Y-($2))-($4)+($5))"
  echo "(hypot(max($qx\,0)\,max($qy\,0))+min(max($qx\,$qy)\,0)-($5))"
}
soft=6
left=$(rbox 226 378 176 232 28)
mid=$(rbox 640 360 208 300 36)
right=$(rbox 1054 378 176 232 28)
alpha_png "$data/assets/mappingMask.png" 1280x720 \
  "0.5+min(min($left\,$mid)\,$right)/(2*$soft)"

# Circle mask of the Feedback and Uzi scenes: black outside a soft circle, transparent inside.
alpha_png "$data/assets/maskCircle1280x720.png" 1280x720 "(hypot(X-W/2\,Y-H/2)-300)/60"

# Live mode's first picture.
still "$data/assets/black.jpg" "color=c=black:s=1280x720"

# ---------------------------------------------------------------------------------------------- textures
if [ -n "$magick" ]; then
  # Fractal plasma, softened a little so it reads as wet paint rather than noise.
  "$magick" -seed 20231 -size 1280x720 plasma:fractal -blur 0x1.5 -modulate 100,85 \
    -strip -quality 85 "$data/textures/paintTex.jpg"
else
  # Without ImageMagick: interfering waves in three colours.
  still "$data/textures/paintTex.jpg" "color=c=black:s=1280x720,format=gbrp" \
    "geq=r='128+70*sin(X/97+2*sin(Y/151))+50*sin((X+Y)/61)':g='128+70*sin(Y/83+2*sin(X/173))+40*sin((X-Y)/71)':b='128+60*sin(hypot(X-400\,Y-300)/59)+60*sin(X/131-Y/89)'"
fi

# ---------------------------------------------------------------------------------------------- brushes
# r = distance from the centre, 1 at the edge of the picture; every brush reaches 0 before the edge.
r="hypot(X-W/2+0.5\,Y-H/2+0.5)/(W/2)"
# Gaussian dab, small and large.
brush_png "$data/brushes/brush_soft_064.png" 64 "exp(-3*$r*$r)*(1-$(smooth 0.75 1 "$r"))"
brush_png "$data/brushes/brush_soft_128.png" 128 "exp(-3*$r*$r)*(1-$(smooth 0.75 1 "$r"))"
# Firm disc with a narrow soft rim.
brush_png "$data/brushes/brush_firm_096.png" 96 "1-$(smooth 0.7 0.9 "$r")"
# Wide feather: full core, long cosine fall-off.
brush_png "$data/brushes/brush_feather_256.png" 256 "1-$(smooth 0.2 0.96 "$r")"

# ---------------------------------------------------------------------------------------------- guru texts
# One saying per line, no final line break ($(...) drops it); "//" is shown as a line break.
text() { # out  (text on stdin)
  printf '%s' "$(cat)" > "$1"
}

text "$data/guru/quotes.txt" <<'EOF'
The screen is only glass until the light decides otherwise.
Every loop is a promise to come back changed.
Noise is a signal nobody has introduced yet.
Play the room, not the plan.
A mistake made twice becomes a rhythm.
Slow down until the pixels start to breathe.
Colour is a temperature you can point at.
Feedback is the picture listening to itself.
If it flickers, ask what it is trying to say.
Empty frames are frames too.
The best transition is the one nobody noticed.
Trust the fader under your hand more than the one in your head.
A pattern is a surprise that got comfortable.
Light travels far;//intention travels farther.
You are not late. The beat is early.
Darkness is the canvas: do not paint all of it.
Every glitch was once somebody's careful code.
The projector does not care, so you must.
Stillness in a moving room is the loudest gesture.
Fold the image until it shows you where the edge is.
Half of improvising is remembering what you just did.
When in doubt,//go back to a single colour.
The crowd is a mirror with a slow refresh rate.
Saturation is a loan;//pay it back in grey.
Leave the music some room to point.
A shape seen twice is a character.
Rehearse the accidents,//then forget them.
The night is long;//the clip is short.
Nothing is finished while the lamp is warm.
Motion without a reason is still motion. Give it one anyway.
Every bright frame borrows from the dark one after it.
The cable you forgot is the story of the night.
EOF

text "$data/guru/oblique.txt" <<'EOF'
Swap the two loudest layers and keep the quieter one.
Let the next cue land on the off-beat.
Pick one hue and hold it for eight bars.
Mirror only the left half.
Hide the brightest thing on the screen.
Play the clip you skipped yesterday.
Freeze a frame and move around it.
Count to thirty before touching anything.
Give the edges the lead role.
Blur until shapes turn into weather.
Follow the bass;//ignore the drums.
Make the next change smaller than you want to.
Pretend the projector is a candle.
Pull one fader to zero and rebuild from there.
Hand one parameter to chance for a minute.
Show the crowd only outlines.
Turn the rotation the other way, very slowly.
Borrow the palette of a wet street at night.
Tile it until it becomes a texture.
Dim everything except one moving point.
Save a macro now;//you will want it back.
Go back to the first picture of the night.
Stop feeding the feedback.
Make the fast thing slow and the slow thing fast.
What does this sound look like from across the street?
Let the glitch finish its sentence.
Trade the symmetry for a lopsided grin.
Invert it,//then ask why.
Fill the frame,//then empty half of it.
Which layer would you keep if the power dipped?
Shrink the picture to a postage stamp.
Let the text say one word only.
EOF

# ---------------------------------------------------------------------------------------------- folders
# Hidden keep files: the folder listings of the program skip hidden entries.
: > "$data/macros/.gitkeep"
: > "$data/draw/testDB/.gitkeep"
: > "$bin/parameterMappings/.gitkeep"

# ---------------------------------------------------------------------------------------------- macros
bash "$here/make-sample-macros.sh" "$bin"
# ---------------------------------------------------------------------------------------------- uzi banks
bash "$here/make-uzi-banks.sh" "$data"
# ---------------------------------------------------------------------------------------------- drawings
bash "$here/make-draw-samples.sh" "$data"
# ---------------------------------------------------------------------------------------------- cinema banks
bash "$here/make-cinema-banks.sh" "$data"

# ---------------------------------------------------------------------------------------------- check
# Every picture: the size and pixel format the program expects.
fail=0
expect() { # file WxH pixfmt-pattern
  local got
  got=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,pix_fmt -of csv=p=0 "$1") || got="?"
  local w=${got%%,*} rest=${got#*,}
  local h=${rest%%,*} fmt=${rest#*,}
  # shellcheck disable=SC2254
  case "${w}x${h} $fmt" in
    "$2 "$3) ;;
    *) echo "make-sample-data: $1 is ${w}x${h} $fmt, expected $2 $3" >&2; fail=1 ;;
  esac
}
for f in softroundmask_720p tubeMask mappingMask maskCircle1280x720; do
  expect "$data/assets/$f.png" 1280x720 rgba
done
expect "$data/assets/black.jpg" 1280x720 'yuvj4*'
expect "$data/textures/paintTex.jpg" 1280x720 'yuvj4*'
expect "$data/brushes/brush_soft_064.png" 64x64 rgba
expect "$data/brushes/brush_soft_128.png" 128x128 rgba
expect "$data/brushes/brush_firm_096.png" 96x96 rgba
expect "$data/brushes/brush_feather_256.png" 256x256 rgba
for f in quotes oblique; do
  [ "$(tail -c 1 "$data/guru/$f.txt" | od -An -c | tr -d ' ')" != '\n' ] ||
    { echo "make-sample-data: guru/$f.txt ends with a line break" >&2; fail=1; }
done
[ "$fail" = 0 ] || exit 1
echo "make-sample-data: done in $bin"
