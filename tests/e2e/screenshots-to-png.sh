#!/usr/bin/env bash
# Turns the end-to-end tests' BMP screenshots under DIR into PNG files.
# Without ImageMagick the BMP files stay as they are.
set -u
dir=${1:?usage: screenshots-to-png.sh DIR}
[ -d "$dir" ] || exit 0
command -v convert >/dev/null 2>&1 || { echo "convert not found; screenshots stay BMP"; exit 0; }
find "$dir" -name '*.bmp' -print0 | while IFS= read -r -d '' bmp; do
  convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
done
exit 0
