#!/usr/bin/env bash
# The soak of one safe on two desks through the stand-in sync client
# (tests/e2e/soak_syncdesks.cpp): for MINUTES of random work by a simulated
# user on each desk, with the client offline now and then, older versions
# put back and desks killed in the middle of a save; then the safe is
# compared with the users' own model. Prints "name: value" lines (lost,
# resurrected, doubled, questions, copies and more). Not part of make test:
# the figures are the result, and the script fails only when the soak could
# not run.
#   scripts/soak.sh [MINUTES]
# SOAK_SEED repeats the users' choices of an earlier run (printed as
# soak_seed); HC_SOAK_BUILD is the Windows build folder (build/win).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
minutes=${1:-2}
scripts/deps.sh
build=${HC_SOAK_BUILD:-build/win}
mkdir -p build/soak
if ! { cmake --preset win -B "$build" && cmake --build "$build" --target e2e_soak -j "${HC_JOBS:-6}"; } \
    >build/soak/build.log 2>&1; then
  cat build/soak/build.log >&2
  exit 1
fi
exe="$build/tests/e2e/e2e_soak.exe"
[ -f "$exe" ] || { echo "e2e_soak was not built" >&2; exit 1; }
seed=${SOAK_SEED:-$(( (RANDOM << 15) | RANDOM ))}
out=build/soak
log="$out/soak.log"
echo "soak: $minutes minutes, seed $seed; the whole run in $log, the users' logs in $out/desks/soak"
# Each desk's whole run: its set-up, the minutes of work and the end's waits.
limit=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 + 900 }')
rc=0
SOAK_MINUTES=$minutes SOAK_SEED=$seed HC_DESKS_TIMEOUT=$limit \
  timeout $((limit + 120)) scripts/desk.sh bash tests/e2e/twodesks.sh "$exe" "$root" "$root/$out/desks" \
  >"$log" 2>&1 || rc=$?
sed -n 's/^\[desk A\] \([a-z_]*:\)/\1/p' "$log" | grep -E '^[a-z_]+: ' || true
if [ "$rc" -ne 0 ]; then
  echo "soak: the run did not complete (exit $rc); see $log" >&2
  tail -n 30 "$log" >&2
  exit "$rc"
fi
