#!/usr/bin/env bash
# Writes the sample macros of the macro folder (bin/data/macros/) and the slot map that puts them on the
# first pads: full macros with a few values each (every other parameter takes its default on load) and the
# Feedback scene in layer 0.
#
#   tools/make-sample-macros.sh [BIN_FOLDER]     (default: the bin/ folder next to this tools/ folder)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../bin}
macros=$bin/data/macros
mkdir -p "$macros"

# macro NAME COMMENT FX-LINES...
macro() {
  local name=$1 comment=$2
  shift 2
  {
    printf '<xml version="v3">\n<FX>\n'
    printf '%s\n' "$@"
    printf '</FX>\n<comments>\n%s\n</comments>\n<parameterMapping>\n</parameterMapping>\n' "$comment"
    printf '<featuredParameter id="-1"/>\n<leapXParameter id="-1"/>\n<leapYParameter id="-1"/>\n'
    printf '<scenes>\n<scene layer="0">\n<feedback>\n</feedback>\n</scene>\n</scenes>\n</xml>\n'
  } > "$macros/$name.xml"
}

macro drift "A slow turning pentagon leaving trails; fades in over one second." \
  macroFade,1 scale,0.97 upRot,0.4 shapeNbPts,5 shapeRot,0.6 nbPoints,60
macro mirror "Six-fold kaleidoscope of a turning triangle; fades in over two seconds." \
  macroFade,2 kalei,1 kaleiNb,6 scale,0.96 upRot,0.2 shapeNbPts,3 shapeRot,-0.8
macro edges "Edges of a growing square tunnel." \
  sobel,0.6 scale,1.02 shapeNbPts,4 shapeRot,0.3 nbPoints,30

cat > "$macros/macroMap.csv" <<'MAP'
// Macro slots: a slot, then the name of a macro file of this folder without ".xml".
// A slot is a number (0..511) or a row and a column joined by "x" (row x 8 + column): 0x2 is slot 2.
// Slots 0..159 are the 4 pages of 40 pads of the pad controller.
0,drift
1,mirror
0x2,edges
MAP
