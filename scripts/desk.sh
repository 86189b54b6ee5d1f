#!/usr/bin/env bash
# Runs one desktop test on a desk of its own: a Wine prefix, a wineserver and
# a virtual display that no other test shares, so that the desktop tests can
# run side by side (the program allows one running copy per desk, and its
# settings, clipboard and windows are the desk's). A program asked only for
# its list of tests needs no desk.
#   desk.sh COMMAND [ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done
exec env -u HC_WINEPREFIX -u HC_KEEP_PREFIX HC_PRIVATE_DISPLAY=1 "$root/scripts/with-wine.sh" "$@"
