#!/usr/bin/env bash
# Benchmarks of the program under Wine with a safe of 10,000 entries: the
# log-in and Select All, each against the floor of a bare list view filled
# by its own process. Prints `name: value` lines.
#   scripts/bench-gui.sh [ROUNDS]
# HC_BENCH_GUI_BUILD names the Windows build directory (default build/win).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${HC_BENCH_GUI_BUILD:-build/win}
rounds=${1:-3}

scripts/deps.sh
cmake --no-warn-unused-cli -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target e2e_bench_gui Hushcabinet safetool e2e_menuprobe >/dev/null
# A display of its own, so that nothing else draws or takes the focus meanwhile.
export HC_PRIVATE_DISPLAY=1
exec timeout 900 scripts/with-wine.sh bash -c "cd '$build/tests/e2e' && wine ./e2e_bench_gui.exe $rounds"
