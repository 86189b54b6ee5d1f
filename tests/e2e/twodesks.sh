#!/usr/bin/env bash
# Runs the two-desk tests on two "machines" at once: desk A in the Wine
# session this script runs in (a desk of its own, scripts/desk.sh), desk B in a
# second session with its own prefix, server and virtual display, started
# by scripts/with-wine.sh. Both see the program's folder through Z: and meet
# through files in a folder of this run.
#   twodesks.sh TESTEXE SOURCEDIR MEETDIR [GTEST ARGS...]
# Each desk is ended after HC_DESKS_TIMEOUT seconds (900 unless set).
set -uo pipefail
exe=$1
source_dir=$2
meet=$3
shift 3

rm -rf "$meet"
mkdir -p "$meet"
export HC_DESKS_DIR="$meet"

# Desk B: a session of its own. HC_WINEPREFIX would make it share A's.
# A desk whose process has ended leaves gone.A or gone.B, so that the other
# stops waiting for it.
(
  env -u HC_WINEPREFIX -u HC_KEEP_PREFIX HC_DESK=B HC_PRIVATE_DISPLAY=1 \
    timeout "${HC_DESKS_TIMEOUT:-900}" "$source_dir/scripts/with-wine.sh" wine "$exe" "$@" >"$meet/desk-B.log" 2>&1
  rc=$?
  touch "$meet/gone.B"
  exit $rc
) &
desk_b=$!

HC_DESK=A timeout "${HC_DESKS_TIMEOUT:-900}" wine "$exe" "$@" 2>&1 | sed -u 's/^/[desk A] /'
rc_a=${PIPESTATUS[0]}
touch "$meet/gone.A"
wait "$desk_b"
rc_b=$?
sed 's/^/[desk B] /' "$meet/desk-B.log"
echo "desk A exit $rc_a, desk B exit $rc_b"
[ "$rc_a" -eq 0 ] && [ "$rc_b" -eq 0 ]
