#!/usr/bin/env bash
# Builds Hushcabinet.exe and starts it under Wine: on $DISPLAY when there is
# one, otherwise on a virtual display with a VNC server on it (loopback only),
# so that the program can be watched and used from a VNC viewer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j "$(nproc)" --target Hushcabinet
export HC_WINEPREFIX=${HC_WINEPREFIX:-$root/build/wine/run-prefix}
mkdir -p "$HC_WINEPREFIX"
if [ -n "${DISPLAY:-}" ]; then
  exec scripts/with-wine.sh wine build/win/Hushcabinet.exe
fi

# On the virtual display that with-wine.sh starts: x11vnc on 127.0.0.1,
# without a password (nothing but this machine can reach it), ended with the
# program.
export HC_VNC_LOG="$root/build/wine/x11vnc.log"
exec scripts/with-wine.sh bash -c '
  x11vnc -display "$DISPLAY" -localhost -nopw -forever -shared -noxdamage \
         -o "$HC_VNC_LOG" >"$HC_VNC_LOG.out" 2>&1 &
  vnc=$!
  trap "kill $vnc 2>/dev/null || true" EXIT
  port=""
  for _ in $(seq 1 100); do
    port=$(sed -n "s/^PORT=//p" "$HC_VNC_LOG.out" 2>/dev/null | head -n 1)
    [ -n "$port" ] && break
    kill -0 "$vnc" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$port" ]; then
    echo "Hushcabinet runs on the virtual display $DISPLAY."
    echo "Watch and use it with a VNC viewer on this machine:  vncviewer 127.0.0.1::$port"
    echo "(from another machine: ssh -L $port:127.0.0.1:$port THIS-HOST, then the same viewer command)"
  else
    echo "x11vnc did not start (see $HC_VNC_LOG); the program runs unseen on $DISPLAY." >&2
  fi
  wine build/win/Hushcabinet.exe
'
