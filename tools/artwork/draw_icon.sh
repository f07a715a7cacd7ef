#!/usr/bin/env bash
# Draws the program icon from the knob face: resources/icon.png (256 x 256, the Linux menu entry)
# and resources/icon.ico (16 to 256 pixels, the Windows installer and its Add/Remove entry).
# Usage: tools/artwork/draw_icon.sh [output folder]   (default: resources/)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../../resources}"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
[ -f "$font" ] || { echo "missing font $font (install fonts-dejavu-core)" >&2; exit 1; }

convert "$here/../../resources/knob_alu.png" -resize 256x256 \
    -font "$font" -pointsize 150 -fill '#e0912e' -stroke '#4a2a08' -strokewidth 3 \
    -gravity center -annotate +0+6 'V' \
    -strip -define png:exclude-chunks=date,time "$out/icon.png"
convert "$out/icon.png" -define icon:auto-resize=256,48,32,16 "$out/icon.ico"
