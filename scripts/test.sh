#!/usr/bin/env bash
# The whole test suite: native unit tests under the sanitizers, the Windows
# build's tests under Wine (unit, Win32 layer and end-to-end), the GUI
# benchmark once against loose bounds, and a short fuzz run. Exits non-zero
# on the first failing stage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

scripts/deps.sh

SECONDS=0
# The last line of every run, also one that stops at a failing stage.
flaky_line="flaky: unknown (the Windows tests did not run)"
trap 'echo "$flaky_line"' EXIT
echo "== native build (AddressSanitizer, UBSan)"
cmake --preset native >/dev/null
cmake --build build/native -j "$jobs"
echo "== native tests"
(cd build/native && ctest --output-on-failure -j "$jobs")

echo "== Windows build"
cmake --preset win >/dev/null
cmake --build build/win -j "$jobs"
echo "== Windows tests under Wine"
mkdir -p build/artifacts
# The tests that use the desktop (label "desktop": the Win32 layer and
# end-to-end tests) run each on a desk of its own (scripts/desk.sh), side by
# side with each other and with the rest, which share this session.
# A failing test is run once more before it counts: the desktop tests wait
# on another process's windows, and a loaded machine can starve one wait.
# A test that passed only on its second run is no pass to forget: the run
# ends with a line "flaky: N" naming each, read from ctest's log of every run.
wine_log=build/win/Testing/Temporary/LastTest.log
rm -f "$wine_log"
set +e
scripts/with-wine.sh bash -c "cd build/win && ctest --output-on-failure -j ${HC_WINE_JOBS:-$jobs} --repeat until-pass:2"
wine_rc=$?
set -e
flaky_line=$(scripts/flaky-tests.sh "$wine_log") || true
[ "$wine_rc" -eq 0 ] || exit "$wine_rc"

echo "== GUI benchmark: 10,000 entries once, each ratio within 3 times its goal"
HC_BENCH_BUILD=build/win scripts/bench-gui.sh 1 --rows 10000 --check 3

echo "== short fuzz run"
scripts/fuzz.sh "${HC_FUZZ_SECONDS:-30}"

echo "all test stages passed in ${SECONDS}s"
