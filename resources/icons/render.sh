#!/bin/sh
# Renders every icon source in this folder to the PNG the program loads.
# Needs rsvg-convert (Debian package librsvg2-bin). Run after editing an SVG
# and commit the PNGs with it.
set -eu
cd "$(dirname "$0")"
size=64
for svg in *.svg; do
    rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio \
        --output "${svg%.svg}.png" "$svg"
done
