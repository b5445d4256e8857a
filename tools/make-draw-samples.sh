#!/usr/bin/env bash
# Makes the draw scene's sample drawings in DATA_FOLDER/draw/: three point files (a circle, a spiral
# and a five-pointed star, each a few hundred integer "x,y,z" points about the centre) and a picture
# for the picture scan (white, a red ring for the saturated points, black words for the dark ones).
# The scene starts by morphing the first drawing into the second.
#
#   tools/make-draw-samples.sh DATA_FOLDER
#
# Offline: python3 and ffmpeg (drawtext with the DejaVu font); running it again writes the same bytes.
set -euo pipefail
data=${1:?usage: make-draw-samples.sh DATA_FOLDER}
draw=$data/draw
mkdir -p "$draw/testDB"
[ -e "$draw/testDB/.gitkeep" ] || : > "$draw/testDB/.gitkeep"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
[ -f "$font" ] || { echo "make-draw-samples: $font is required (fonts-dejavu-core)" >&2; exit 1; }

python3 - "$draw" <<'PY'
import math, sys
folder = sys.argv[1]

def write(name, points):
    with open(f"{folder}/{name}", "w") as f:
        for x, y, z in points:
            f.write(f"{int(round(x))},{int(round(y))},{int(round(z))}\n")

write("a_circle.csv", [(260 * math.cos(2 * math.pi * i / 600), 260 * math.sin(2 * math.pi * i / 600), 0)
                       for i in range(600)])
# three turns outwards, rising toward the viewer
write("b_spiral.csv", [(r * math.cos(a), r * math.sin(a), r * 0.3)
                       for i in range(800) for a, r in [(6 * math.pi * i / 800, 20 + 300 * i / 800)]])
# a five-pointed star outline: ten corners, points walked evenly along the edges
corners = [((300 if k % 2 == 0 else 120) * math.cos(math.pi * k / 5 - math.pi / 2),
            (300 if k % 2 == 0 else 120) * math.sin(math.pi * k / 5 - math.pi / 2)) for k in range(10)]
star = []
for k in range(10):
    (x0, y0), (x1, y1) = corners[k], corners[(k + 1) % 10]
    for s in range(50):
        star.append((x0 + (x1 - x0) * s / 50, y0 + (y1 - y0) * s / 50, 0))
write("c_star.csv", star)
PY

ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "color=c=white:s=800x400" \
  -vf "geq=r='if(between(hypot(X-400\,Y-200)\,132\,144)\,255\,255)':g='if(between(hypot(X-400\,Y-200)\,132\,144)\,0\,255)':b='if(between(hypot(X-400\,Y-200)\,132\,144)\,0\,255)',drawtext=fontfile=$font:text='hello':fontsize=90:fontcolor=black:x=(w-text_w)/2:y=(h-text_h)/2" \
  -frames:v 1 -map_metadata -1 -flags +bitexact -fflags +bitexact "$draw/d_hello.png"
echo "make-draw-samples: done in $draw"
