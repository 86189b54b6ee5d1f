#!/usr/bin/env bash
# `make run` (scripts/run.sh) on a first run says that Wine is being
# prepared, and on the next one does not; what Wine prints never reaches the
# terminal but goes to the log. Wine here is a stand-in on PATH that prints
# what the real one prints on a first run and after the file dialogs, and
# makes a prefix as wineboot does, so the test needs no Windows build.
#   run_quiet_test.sh SOURCE_ROOT
set -uo pipefail
root=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/check.sh"

stubs=$work/bin
mkdir -p "$stubs"
cat >"$stubs/wineboot" <<'STUB'
#!/bin/sh
echo "wine: created the configuration directory '$WINEPREFIX'"
echo "0050:err:ole:StdMarshalImpl_MarshalInterface Failed to create ifstub" >&2
touch "$WINEPREFIX/system.reg"
STUB
cat >"$stubs/wine" <<'STUB'
#!/bin/sh
case $1 in
  cmd) exec cat >/dev/null ;;   # the process kept on the desktop: waits on its pipe
  reg) echo "reg: The operation completed successfully" ;;
  *Hushcabinet.exe)
    echo "0024:fixme:ntdll:NtQuerySystemInformation info_class SYSTEM_PERFORMANCE_INFORMATION"
    i=0
    while [ $i -lt 19 ]; do
      echo 'wine: Read access denied for device L"\\??\\Z:\\", FS volume label and serial are not available.' >&2
      i=$((i + 1))
    done ;;
esac
exit 0
STUB
printf '#!/bin/sh\nexit 0\n' >"$stubs/wineserver"
chmod +x "$stubs"/*
printf 'MZ' >"$work/Hushcabinet.exe"

unset WINEPREFIX HC_WINEPREFIX HC_WINE_STATE HC_PRIVATE_DISPLAY HC_KEEP_PREFIX HC_VIRTUAL_DISPLAY
# A display of the caller's: no virtual display, notification area or VNC.
export DISPLAY=:stand-in PATH=$stubs:$PATH
export HC_RUN_DIR=$work/run HC_RUN_EXE=$work/Hushcabinet.exe HC_RUN_LOG=$work/make-run.log

run() {   # run NAME: scripts/run.sh, its terminal in NAME.out, its code in NAME.rc
  bash "$root/scripts/run.sh" >"$work/$1.out" 2>&1 </dev/null
  echo $? >"$work/$1.rc"
}

for name in first second; do
  run "$name"
  out=$work/$name.out
  check "the $name run ends with the program's exit code 0" test "$(cat "$work/$name.rc")" = 0
  check "the $name run says where the safes are" grep -q "keeps its safes in $HC_RUN_DIR " "$out"
  check "the $name run prints nothing of Wine's" bash -c "! grep -E -e 'wine:|fixme|err:|reg:' '$out'"
  check "Wine's own lines of the $name run went to the log" \
    test "$(grep -c 'Read access denied' "$HC_RUN_LOG")" = 19
  sed 's/^/  | /' "$out"
done
check "the first run says Wine is being prepared" grep -qx "Preparing Wine (first run only)..." "$work/first.out"
check "the second run does not" bash -c "! grep -q 'Preparing Wine' '$work/second.out'"
finish_checks
