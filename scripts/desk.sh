#!/usr/bin/env bash
# Runs one desktop test on a desk of its own: a Wine prefix, a wineserver and
# a virtual display that no other test shares, so that the desktop tests can
# run side by side (the program allows one running copy per desk, and its
# settings, clipboard and windows are the desk's). A program asked only for
# its list of tests needs no desk.
#   desk.sh COMMAND [ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Wine on a busy machine has been seen to end such a listing with exit 1
# and no output, which would stop the whole run before any test: that is
# said on stderr and the list is asked for once more.
for arg in "$@"; do
  if [ "$arg" = --gtest_list_tests ]; then
    rc=0
    list=$("$@") || rc=$?
    if [ "$rc" -eq 0 ]; then
      printf '%s\n' "$list"
      exit 0
    fi
    echo "desk.sh: listing the tests failed (exit $rc), asking once more: $*" >&2
    exec "$@"
  fi
done
# A test that ends without a word of its own (Wine could not start it, or it
# died before its output was written) is named with its exit code.
rc=0
env -u HC_WINEPREFIX -u HC_KEEP_PREFIX HC_PRIVATE_DISPLAY=1 "$root/scripts/with-wine.sh" "$@" || rc=$?
[ "$rc" -eq 0 ] || echo "desk.sh: exit code $rc from: $*" >&2
exit "$rc"
