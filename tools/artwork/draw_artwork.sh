#!/usr/bin/env bash
# Draws the three images compiled into the plug-in with ImageMagick and the DejaVu fonts
# (Debian packages imagemagick and fonts-dejavu-core, installed by scripts/setup.sh).
# Usage: tools/artwork/draw_artwork.sh [output folder]   (default: resources/)
# The noise is seeded, so running it again gives the same pixels.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../../resources}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fonts=/usr/share/fonts/truetype/dejavu
sans="$fonts/DejaVuSans.ttf"
sans_bold="$fonts/DejaVuSans-Bold.ttf"
for font in "$sans" "$sans_bold"; do
    [ -f "$font" ] || { echo "missing font $font (install fonts-dejavu-core)" >&2; exit 1; }
done

strip=(-strip -define png:exclude-chunks=date,time)

# --- Knob face: 768 x 768, brushed aluminium with concentric brushing ---------------------------
# A column of noise stretched sideways gives horizontal streaks, which become concentric rings after
# the polar distortion (x -> angle, y -> radius);
# the two bright lobes of the light follow cos(2 angle), as on a turned metal disc.
size=768
radius=376
convert \( -size 1x300 xc:gray50 -seed 7 +noise Random -colorspace gray -resize ${size}x${size}! \) \
    \( -size 1x256 xc:gray50 -seed 11 +noise Random -colorspace gray -scale ${size}x${size}! \) \
    -compose blend -define compose:args=75 -composite "$work/streaks.png"
convert -size ${size}x${size} xc: -fx '0.50 + 0.17*cos(4*pi*i/w) + 0.05*cos(2*pi*i/w + 1.0)' \
    "$work/light.png"
convert "$work/light.png" \( "$work/streaks.png" -evaluate multiply 0.16 \) \
    -compose plus -composite -evaluate subtract 8% \
    -virtual-pixel edge -distort Polar "$radius,0,384,384" -blur 0x0.6 "$work/face.png"
# A darker chamfer at the rim and a faint centre dimple.
convert -size ${size}x${size} xc:none -fill none -stroke 'rgba(0,0,0,0.45)' -strokewidth 10 \
    -draw "circle 384,384 384,$((384 - radius + 6))" -blur 0x3 "$work/rim.png"
convert -size ${size}x${size} xc:none -fill 'rgba(255,255,255,0.10)' -stroke 'rgba(0,0,0,0.25)' \
    -strokewidth 2 -draw "circle 384,384 384,372" -blur 0x1.5 "$work/dimple.png"
convert -size ${size}x${size} xc:black -fill white -draw "circle 384,384 384,$((384 - radius))" \
    -blur 0x1.2 "$work/mask.png"
convert "$work/face.png" -colorspace sRGB \
    "$work/rim.png" -compose over -composite "$work/dimple.png" -compose over -composite \
    -depth 8 "$work/mask.png" -alpha off -compose copy_opacity -composite \
    "${strip[@]}" PNG32:"$out/knob_alu.png"

# --- Title: 1074 x 494, the word light on transparent, in the upper 74 % of the rows -------------
# The window shows only the top rows, so the word and its underline stay above row 360.
convert -size 1074x494 xc:none -font "$sans" -pointsize 196 -fill '#efeae0' \
    -gravity north -annotate +0+56 'Vesperine' \
    -fill '#74c3f8' -draw 'roundrectangle 300,318 774,324 3,3' \
    "$work/title_text.png"
# A faint blue glow behind the letters, the same size as the image.
convert "$work/title_text.png" \
    \( +clone -channel A -blur 0x8 -evaluate multiply 0.35 +channel -fill '#74c3f8' -colorize 100 \) \
    +swap -compose over -composite -depth 8 "${strip[@]}" PNG32:"$out/title_vesperine.png"

# --- Vendor logo: 801 x 216, a mark of two nested diamonds and the name -------------------------
convert -size 801x216 xc:none \
    -fill none -stroke '#e8e4da' -strokewidth 12 -draw 'polygon 108,22 194,108 108,194 22,108' \
    -stroke none -fill '#e8e4da' -draw 'polygon 108,66 150,108 108,150 66,108' \
    -fill '#74c3f8' -draw 'polygon 108,92 124,108 108,124 92,108' \
    -font "$sans_bold" -pointsize 92 -kerning 8 -fill '#e8e4da' \
    -gravity west -annotate +232+4 'HALVORN' \
    -depth 8 "${strip[@]}" PNG32:"$out/halvorn_light.png"

identify "$out/knob_alu.png" "$out/title_vesperine.png" "$out/halvorn_light.png"
