#!/usr/bin/env bash
# Draws the program icon from the knob face: resources/icon.png (256 x 256, the Linux menu entry)
# and resources/icon.ico (16 to 256 pixels, the Windows installer and its Add/Remove entry), and the
# picture beside the installer's first and last pages, resources/installer_side.bmp (164 x 314).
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
convert -size 164x314 gradient:'#2b2b2f'-'#1c1c1f' \
    \( "$out/icon.png" -resize 112x112 \) -gravity north -geometry +0+44 -composite \
    -font "$font" -fill '#cbc8bf' -pointsize 22 -gravity north -annotate +0+176 'Vesperine' \
    -fill '#3f93d6' -draw 'rectangle 42,212 122,214' \
    -fill '#86837b' -pointsize 12 -gravity south -annotate +0+22 'HALVORN' \
    -strip -type TrueColor BMP3:"$out/installer_side.bmp"
