#!/usr/bin/env bash
# Builds the Windows build (Release) with the GUI benchmark and runs it under
# Wine on a private virtual display: the program on safes of 10,000 and
# 100,000 entries (log-in, Select All, add, edit, a save on a safe changed
# elsewhere, a reload, log-out), each against its floor measured in the same
# run, on 1.0 safes and on strong ones (layout 2, with web addresses and
# notes, at cheap key costs: the "_strong_" lines); then the typing of a
# 260-character password (type_260_ms). Prints "name: value" lines, the
# ratios and their goals.
#   scripts/bench-gui.sh [REPETITIONS] [--rows N[,N...]] [--check FACTOR]
# With --check the run fails when a ratio is more than FACTOR times its goal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
# HC_BENCH_BUILD: a Windows build folder to build it in instead (make test
# uses its own).
build=${HC_BENCH_BUILD:-build/bench-gui-win}
cmake --preset win -B "$build" -DHC_BENCH=ON -DHC_TESTS=ON >/dev/null
cmake --build "$build" --target bench_gui bench_type -j "${HC_JOBS:-6}"
exe="$build/bench/gui/bench_gui.exe"
[ -f "$exe" ] || { echo "bench_gui was not built (see the configure warnings)" >&2; exit 1; }
# Its own display, so that no other window or user input meets the program's.
export HC_PRIVATE_DISPLAY=${HC_PRIVATE_DISPLAY:-1}
# Both formats at both sizes: up to an hour on a shared machine.
timeout "${HC_BENCH_TIMEOUT:-3600}" scripts/with-wine.sh wine "$exe" "$@"
# Then the typing speed, type_260_ms: the program types a long password
# into the tests' sign-in window.
timeout 300 scripts/with-wine.sh wine "$build/tests/e2e/bench_type.exe" | grep -E "^[a-z0-9_]+: "
