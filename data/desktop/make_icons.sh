#!/usr/bin/env bash
# Renders the PNG sizes of the icons from their SVG drawings. The PNGs are
# committed, so building and installing need no SVG renderer; run this after
# changing a drawing (needs rsvg-convert, Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/icons"
sizes=(16 22 24 32 48 64 128 256)
for svg in *.svg; do
  name=${svg%.svg}
  for size in "${sizes[@]}"; do
    mkdir -p "${size}x${size}"
    rsvg-convert --width "$size" --height "$size" --output "${size}x${size}/$name.png" "$svg"
  done
done
