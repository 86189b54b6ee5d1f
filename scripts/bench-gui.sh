#!/usr/bin/env bash
# Builds the Windows build (Release) with the GUI benchmark and runs it under
# Wine on a private virtual display: the program logs in to a safe of 10,000
# entries and selects every row, against the floor of a bare list view filled
# in the same run. Prints "name: value" lines.
#   scripts/bench-gui.sh [REPETITIONS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
build=build/bench-gui-win
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DHC_BENCH=ON -DHC_TESTS=ON >/dev/null
cmake --build "$build" --target bench_gui -j "${HC_JOBS:-6}"
exe="$build/bench/gui/bench_gui.exe"
[ -f "$exe" ] || { echo "bench_gui was not built (see the configure warnings)" >&2; exit 1; }
# Its own display, so that no other window or user input meets the program's.
export HC_PRIVATE_DISPLAY=${HC_PRIVATE_DISPLAY:-1}
timeout "${HC_BENCH_TIMEOUT:-1200}" scripts/with-wine.sh wine "$exe" "$@"
