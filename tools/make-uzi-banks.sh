#!/usr/bin/env bash
# Makes the uzi scene's image banks in DATA_FOLDER/uzi/: pictures of several sizes and aspect ratios
# (wide, tall, square, one larger than the render size, one whose name holds "_round_"), a picture of
# text that reads left to right (it shows any mirroring or turning at a glance), two Wavefront meshes
# (one with its own texture, one using the fallback) and the fallback mesh texture.
#
#   tools/make-uzi-banks.sh DATA_FOLDER
#
# Offline, ffmpeg (with its drawtext filter and the DejaVu font) and python3; bit-exact, so running it
# again rewrites the same bytes.
set -euo pipefail
data=${1:?usage: make-uzi-banks.sh DATA_FOLDER}
uzi=$data/uzi
mkdir -p "$uzi/abstractDB" "$uzi/meshDB" "$uzi/zzzzDB"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
[ -f "$font" ] || { echo "make-uzi-banks: $font is required (fonts-dejavu-core)" >&2; exit 1; }

pic() { # out source [filter]
  local out=$1 src=$2 vf=${3:-}
  local args=(-nostdin -hide_banner -loglevel error -y -f lavfi -i "$src")
  [ -n "$vf" ] && args+=(-vf "$vf")
  args+=(-frames:v 1 -map_metadata -1 -flags +bitexact -fflags +bitexact)
  case "$out" in *.jpg) args+=(-q:v 3) ;; esac
  ffmpeg "${args[@]}" "$out"
}

b=$uzi/abstractDB
pic "$b/bars.png" "smptehdbars=size=1280x720"
pic "$b/mandel.png" "mandelbrot=size=1280x720:maxiter=512"
pic "$b/portrait.png" "mandelbrot=size=720x1280:maxiter=512:start_scale=2"
pic "$b/square.jpg" "gradients=size=720x720:seed=11:nb_colors=4:type=radial"
pic "$b/gradient.jpg" "gradients=size=1920x1080:seed=3:nb_colors=6"
pic "$b/sun_round_.jpg" "gradients=size=1280x720:seed=5:nb_colors=3:type=circular"
pic "$b/checker.png" "color=c=gray:s=512x512" \
  "geq=lum='if(mod(floor(X/64)+floor(Y/64)\,2)\,200\,60)':cb=128:cr=128"
# White words on dark blue with a red corner block at the top left: reading order and the top edge
# are both visible.
pic "$b/words.png" "color=c=0x102040:s=1280x720" \
  "drawbox=x=0:y=0:w=160:h=120:color=red:t=fill,drawtext=fontfile=$font:text='LEFT TO RIGHT':fontsize=120:fontcolor=white:x=(w-text_w)/2:y=(h-text_h)/2"

pic "$uzi/zzzzDB/default_texture.png" "color=c=gray:s=512x512" \
  "geq=lum='if(mod(floor(X/64)+floor(Y/64)\,2)\,170\,90)':cb=128:cr=128"
pic "$uzi/meshDB/cube.png" "testsrc2=size=512x512"

python3 - "$uzi/meshDB" <<'PY'
import math, sys
folder = sys.argv[1]

def write(name, positions, faces):
    with open(f"{folder}/{name}", "w") as f:
        f.write(f"# {name}: positions and v/vt faces\n")
        for p in positions:
            f.write("v %.5f %.5f %.5f\n" % p)
        f.write("vt 0 0\n")
        for face in faces:
            f.write("f " + " ".join(f"{i}/1" for i in face) + "\n")

cube = [(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
quads = [(1, 2, 4, 3), (5, 7, 8, 6), (1, 5, 6, 2), (3, 4, 8, 7), (1, 3, 7, 5), (2, 6, 8, 4)]
write("cube.obj", cube, [t for a, b, c, d in quads for t in ((a, b, c), (a, c, d))])

R, r, n, m = 1.0, 0.4, 32, 16
torus = [((R + r * math.cos(v * 2 * math.pi / m)) * math.cos(u * 2 * math.pi / n),
          (R + r * math.cos(v * 2 * math.pi / m)) * math.sin(u * 2 * math.pi / n),
          r * math.sin(v * 2 * math.pi / m)) for u in range(n) for v in range(m)]
def at(u, v):
    return (u % n) * m + (v % m) + 1
faces = []
for u in range(n):
    for v in range(m):
        faces += [(at(u, v), at(u + 1, v), at(u + 1, v + 1)), (at(u, v), at(u + 1, v + 1), at(u, v + 1))]
write("torus.obj", torus, faces)
PY
echo "make-uzi-banks: done in $uzi"
