#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given seconds.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
secs=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHC_FUZZ=ON -DHC_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)"
shopt -s nullglob
ran=0
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=fuzz/seeds/$name
  [ -d "$seeds" ] || seeds=""
  echo "fuzzing $name for ${secs}s"
  "$target" -max_total_time="$secs" -print_final_stats=0 -rss_limit_mb=4096 \
    "$corpus" $seeds 2>&1 | tail -n 3
  ran=1
done
[ "$ran" -eq 1 ] || { echo "no fuzz target was built" >&2; exit 1; }
