#!/usr/bin/env bash
# Makes the video banks of the cinema scene (data/cinema/): a few short clips in different containers
# and codecs from ffmpeg's test sources, and their cue files.
#
#   tools/make-cinema-banks.sh [DATA_FOLDER]   (default: bin/data next to this tools/ folder)
#
# Banks and clips are numbered in byte order of their names: a_countdown.mov (the frame number burnt
# in, so seeks can be checked by eye) is clip 0 of bank 0, the clip the scene loads at start. Short
# GOPs keep random cues, segment jumps and backward play cheap. Offline, Debian's ffmpeg only; the
# files carry no metadata or encoder version (the video-only H.264, MJPEG and VP8 clips come out
# byte for byte the same on every run; the GIF and the AAC track may not).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
data=${1:-$here/../bin/data}
mkdir -p "$data"
data=$(cd "$data" && pwd)
command -v ffmpeg >/dev/null || { echo "make-cinema-banks: ffmpeg is required" >&2; exit 1; }
font=$(fc-match -f '%{file}' 'DejaVu Sans:bold' 2>/dev/null || true)
[ -f "$font" ] || { echo "make-cinema-banks: no DejaVu Sans Bold font (fonts-dejavu-core)" >&2; exit 1; }

patterns=$data/cinema/patternsDB
tone=$data/cinema/toneDB
mkdir -p "$patterns" "$tone"

enc() { # out args...
  local out=$1; shift
  ffmpeg -nostdin -hide_banner -loglevel error -y "$@" \
    -map_metadata -1 -flags +bitexact -fflags +bitexact -threads 1 "$out"
}
x264=(-c:v libx264 -pix_fmt yuv420p -g 10 -preset medium -x264-params threads=1)

enc "$patterns/a_countdown.mov" -f lavfi -i "testsrc2=size=640x360:rate=25:duration=8" \
  -vf "drawtext=fontfile=$font:text='%{frame_num}':x=20:y=20:fontsize=64:fontcolor=white:box=1:boxcolor=black" \
  "${x264[@]}" -crf 30 -an
enc "$patterns/zoom.mp4" -f lavfi -i "mandelbrot=size=640x360:rate=25" -t 6 "${x264[@]}" -crf 32
enc "$patterns/bars.avi" -f lavfi -i "smptehdbars=size=640x360:rate=25" -t 4 -c:v mjpeg -q:v 8
enc "$patterns/cellauto.gif" -f lavfi -i "cellauto=rule=110:size=320x180:rate=12" -t 4
enc "$patterns/cells.webm" -f lavfi \
  -i "life=size=320x180:rate=15:mold=10:ratio=0.1:seed=7:death_color=#C83232:life_color=#00ff00,scale=640:360:flags=neighbor" \
  -t 6 -c:v libvpx -b:v 300k -g 15
enc "$tone/tonesound.mp4" -f lavfi -i "gradients=size=640x360:rate=25:speed=0.05:seed=3" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 6 "${x264[@]}" -crf 32 -c:a aac -b:a 64k -shortest

# Cue files: one cue per line, a frame number and a label; no final line break (it would add cue 0).
printf '0 intro\n50 a\n100 b\n150 c' > "$patterns/a_countdown.txt"
printf '0 far\n40 edge\n90 deep' > "$patterns/zoom.txt"
printf '0 start\n30 middle\n80 late' > "$patterns/cells.txt"

echo "make-cinema-banks: done in $data/cinema ($(du -sh "$data/cinema" | cut -f1))"
