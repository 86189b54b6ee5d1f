#!/usr/bin/env bash
# `make run`: builds Hushcabinet.exe and starts it under Wine from run/ at the
# top of the tree, where the program, its safes and its Wine prefix live;
# `make clean` and a rebuild never remove that folder. On $DISPLAY when there
# is one; otherwise on a virtual display with a notification area of its own
# and a VNC server on it (loopback only). Ends with the program's exit code;
# Ctrl+C stops the program and everything started for it.
#   HC_RUN_DIR   the folder instead of run/
#   HC_RUN_EXE   an exe already built, run without building
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rundir=${HC_RUN_DIR:-$root/run}
exe=${HC_RUN_EXE:-}
if [ -z "$exe" ]; then
  scripts/deps.sh
  # The build says nothing unless it fails; then all it said is shown.
  mkdir -p build
  buildlog=build/make-run.log
  if ! { cmake --preset win &&
         cmake --build build/win -j "$(nproc)" --target Hushcabinet; } >"$buildlog" 2>&1; then
    cat "$buildlog" >&2
    echo "The build of Hushcabinet.exe failed (the whole output is in $buildlog)." >&2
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
exec scripts/with-wine.sh bash "$root/scripts/run-desktop.sh" "$rundir"
