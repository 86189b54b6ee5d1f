#!/usr/bin/env bash
# `make run`: builds Hushcabinet.exe and starts it under Wine from run/ at the
# top of the tree, where the program, its safes and its Wine prefix live;
# `make clean` and a rebuild never remove that folder. On $DISPLAY when there
# is one; otherwise on a virtual display with a notification area of its own
# and a VNC server on it (loopback only). Ends with the program's exit code;
# Ctrl+C stops the program and everything started for it. The terminal gets
# only this script's own lines: the build's output and Wine's go to the log.
#   HC_RUN_DIR   the folder instead of run/
#   HC_RUN_EXE   an exe already built, run without building
#   HC_RUN_LOG   the log instead of build/make-run.log
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rundir=${HC_RUN_DIR:-$root/run}
exe=${HC_RUN_EXE:-}
log=${HC_RUN_LOG:-$root/build/make-run.log}
mkdir -p "$(dirname "$log")"
: >"$log"
if [ -z "$exe" ]; then
  scripts/deps.sh
  # The build says nothing unless it fails; then all it said is shown.
  if ! { cmake --preset win &&
         cmake --build build/win -j "$(nproc)" --target Hushcabinet; } >>"$log" 2>&1; then
    cat "$log" >&2
    echo "The build of Hushcabinet.exe failed (the whole output is in $log)." >&2
    exit 1
  fi
  exe=build/win/Hushcabinet.exe
fi
mkdir -p "$rundir"
rundir=$(cd "$rundir" && pwd)
# The program writes its safes beside its exe: it runs from the folder.
cp "$exe" "$rundir/Hushcabinet.exe"
echo "Hushcabinet keeps its safes in $rundir (NAME.SAFE beside Hushcabinet.exe);"
echo "make clean and a rebuild leave that folder alone."
export HC_WINEPREFIX=${HC_WINEPREFIX:-$rundir/wine-prefix}
export HC_WINE_STATE=$rundir/wine-state
mkdir -p "$HC_WINEPREFIX"
# Wine takes half a minute to make a new prefix, with nothing on the screen.
[ -f "$HC_WINEPREFIX/system.reg" ] || echo "Preparing Wine (first run only)..."
# What Wine itself prints (the program's process and what it starts).
export HC_RUN_LOG=$log
exec scripts/with-wine.sh bash "$root/scripts/run-desktop.sh" "$rundir"
