#!/usr/bin/env bash
# Runs a command with a private Wine prefix and, when there is no display, a
# private virtual X display. Everything it starts is stopped on the way out.
#   scripts/with-wine.sh [--keep-display] COMMAND [ARGS...]
# Exports WINEPREFIX, DISPLAY, WINEDEBUG and WINEDLLOVERRIDES to COMMAND, and
# HC_VIRTUAL_DISPLAY=1 when the display is one it started.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
state=${HC_WINE_STATE:-$root/build/wine}
mkdir -p "$state"

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
export WINEPREFIX=${HC_WINEPREFIX:-$(mktemp -d "$state/prefix.XXXXXX")}
export HC_VIRTUAL_DISPLAY=

xvfb_pid=""
holder_pid=""
cleanup() {
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  [ -n "$holder_pid" ] && kill "$holder_pid" >/dev/null 2>&1 || true
  # Gone, not only told to go, when this script ends.
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" >/dev/null 2>&1 || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [ -z "${HC_WINEPREFIX:-}" ] && [ -z "${HC_KEEP_PREFIX:-}" ]; then
    rm -rf "$WINEPREFIX"
  fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] || [ -n "${HC_PRIVATE_DISPLAY:-}" ]; then
  # Xvfb picks a free display number itself and writes it to the file, so two
  # runs starting at once can never end up on the same display.
  displayfile=$(mktemp "$state/display.XXXXXX")
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  n=""
  for _ in $(seq 1 200); do
    n=$(tr -dc '0-9' <"$displayfile")
    [ -n "$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$displayfile"
  if [ -n "$n" ] && kill -0 "$xvfb_pid" 2>/dev/null && xdpyinfo -display ":$n" >/dev/null 2>&1; then
    export DISPLAY=":$n"
    export HC_VIRTUAL_DISPLAY=1
  else
    echo "with-wine: no virtual display could be started" >&2
    exit 1
  fi
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 120 wineboot -i >/dev/null 2>&1
  # Without a window manager, closing a dialog stalls unless Wine manages none.
  timeout 30 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
fi
wineserver -p >/dev/null 2>&1 || true

# Wine closes the desktop (and its explorer) a moment after the last process
# on it ends; a program that starts while that is under way waits about 10 s
# for its first window. Tests start a process after another, so one process
# is kept on the desktop for the whole run: a cmd waiting on a pipe that is
# never written.
holdfifo=$(mktemp -u "$state/hold.XXXXXX")
mkfifo "$holdfifo"
exec 4<>"$holdfifo"
rm -f "$holdfifo"
wine cmd /c pause <&4 >/dev/null 2>&1 &
holder_pid=$!

set +e
"$@"
rc=$?
set -e
exit $rc
