#!/usr/bin/env bash
# What `make run` (scripts/run.sh) runs inside its Wine session: the program
# from the folder given, and on a virtual display (one that with-wine.sh
# started) also a notification area of its own, so that the icon docks there
# instead of in Wine's stand-in window over the menu bar, and a VNC server on
# the loopback address to watch and use it. Ctrl+C (SIGINT) or SIGTERM stops
# the program and what was started here; with-wine.sh stops the rest.
# Wine's own messages (from the program's process) go to a log, not to the
# terminal.
#   scripts/run-desktop.sh RUN_DIR
#   HC_RUN_LOG   that log, by default wine.log in the Wine state folder
set -uo pipefail
rundir=${1:?usage: run-desktop.sh RUN_DIR}
state=${HC_WINE_STATE:-$rundir}
winelog=${HC_RUN_LOG:-$state/wine.log}
started=()

stop_started() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  started=()
}
on_signal() {
  echo "Stopping Hushcabinet and what was started for it."
  # Every Windows process of this prefix, the program first of all.
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  stop_started
  exit 130
}
trap on_signal INT TERM
trap stop_started EXIT

# Until a window of the class shows on the display; 10 s at most.
wait_for_window() {
  for _ in $(seq 1 100); do
    xwininfo -root -tree 2>/dev/null | grep -q "$1" && return 0
    sleep 0.1
  done
  return 1
}

# True when a notification area owns the display's system tray selection:
# only then does an icon dock in it. Its panel window shows up earlier.
tray_owned() {
  python3 - <<'PYTHON' 2>/dev/null
import ctypes, ctypes.util, sys
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultScreen.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
display = x.XOpenDisplay(None)
if not display:
    sys.exit(1)
name = b"_NET_SYSTEM_TRAY_S%d" % x.XDefaultScreen(display)
sys.exit(0 if x.XGetSelectionOwner(display, x.XInternAtom(display, name, 0)) else 1)
PYTHON
}

# Until the notification area has taken the selection; 20 s at most.
wait_for_tray() {
  for _ in $(seq 1 200); do
    tray_owned && return 0
    sleep 0.1
  done
  return 1
}

virtual=""
[ -n "${HC_VIRTUAL_DISPLAY:-}" ] && virtual=1
if [ -n "$virtual" ]; then
  if command -v trayer >/dev/null 2>&1; then
    # A small notification area in the lower right corner of the screen.
    trayer --edge bottom --align right --widthtype request --height 26 --expand false \
           --SetDockType false --SetPartialStrut false --transparent false \
           >"$state/trayer.log" 2>&1 &
    started+=($!)
    # The program adds its icon as it starts: the notification area must be
    # ready for it by then, or the icon would go to Wine's stand-in window.
    { wait_for_window '("panel" "trayer")' && wait_for_tray; } ||
      echo "The notification area did not start (see $state/trayer.log)." >&2
  else
    echo "trayer is missing (scripts/deps.sh installs it): Wine's own icon window will cover the menu bar." >&2
  fi

  x11vnc -display "$DISPLAY" -localhost -nopw -forever -shared -noxdamage \
         -o "$state/x11vnc.log" >"$state/x11vnc.out" 2>&1 &
  vnc=$!
  started+=($vnc)
  port=""
  for _ in $(seq 1 100); do
    port=$(sed -n "s/^PORT=//p" "$state/x11vnc.out" 2>/dev/null | head -n 1)
    [ -n "$port" ] && break
    kill -0 "$vnc" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$port" ]; then
    echo "Hushcabinet runs on the virtual display $DISPLAY."
    echo "Watch and use it with a VNC viewer on this machine:  vncviewer 127.0.0.1::$port"
    echo "(from another machine: ssh -L $port:127.0.0.1:$port THIS-HOST, then the same viewer command)"
  else
    echo "Hushcabinet runs on the virtual display $DISPLAY; x11vnc did not start (see $state/x11vnc.log)." >&2
  fi
fi
echo "Exit the program, or press Ctrl+C here, to end."

# In the background, so that a signal is handled at once rather than when
# the program ends.
wine "$rundir/Hushcabinet.exe" >>"$winelog" 2>&1 &
program=$!
wait "$program"
rc=$?
stop_started
exit "$rc"
