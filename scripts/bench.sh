#!/usr/bin/env bash
# Builds the native benchmarks (Release) and runs every one of them; each
# prints "name: value" lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DHC_BENCH=ON -DHC_TESTS=OFF >/dev/null
cmake --build build/bench -j "${HC_JOBS:-$(nproc)}"
shopt -s nullglob
ran=0
for exe in build/bench/bench/bench_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe"
  ran=1
done
[ "$ran" -eq 1 ] || { echo "no benchmark was built" >&2; exit 1; }
