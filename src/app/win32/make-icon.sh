#!/usr/bin/env bash
# Renders the program's SVG icon at the sizes Windows asks for (title bar,
# taskbar, Start menu, Explorer up to 256) and packs them into one .ico.
# Usage: make-icon.sh SVG OUTPUT.ico   (needs rsvg-convert and icotool)
set -euo pipefail
svg=$1 ico=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pngs=()
for size in 16 20 24 32 40 48 64 256; do
    rsvg-convert --width="$size" --height="$size" --format=png "$svg" >"$work/$size.png"
    pngs+=("$work/$size.png")
done
# The big one stays PNG-compressed inside the .ico, as Windows expects.
icotool --create --output="$ico" "${pngs[@]:0:7}" --raw="${pngs[7]}"
