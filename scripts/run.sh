#!/usr/bin/env bash
# Builds Hushcabinet.exe and starts it under Wine: on $DISPLAY when there is
# one, otherwise on a virtual display (see the message below for watching it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j "$(nproc)" --target Hushcabinet
export HC_WINEPREFIX=${HC_WINEPREFIX:-$root/build/wine/run-prefix}
mkdir -p "$HC_WINEPREFIX"
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: starting a virtual one. To watch it, run for example"
  echo "  x11vnc -display \$DISPLAY  (the display is printed below)"
fi
exec scripts/with-wine.sh bash -c 'echo "display: $DISPLAY"; wine build/win/Hushcabinet.exe'
