#!/usr/bin/env bash
# Renders the program icon's PNG sizes from dist/tallymere.svg into
# dist/icons/ (committed, so that building needs no SVG renderer). Run it
# again after editing the SVG; it needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
dist=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dist/icons"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" "$dist/tallymere.svg" \
        --output "$dist/icons/tallymere-$size.png"
done
