#!/usr/bin/env bash
# Runs a command with a private Wine prefix and, when there is no display, a
# private virtual X display. Everything it starts is stopped on the way out.
#   scripts/with-wine.sh [--keep-display] COMMAND [ARGS...]
# Exports WINEPREFIX, DISPLAY, WINEDEBUG and WINEDLLOVERRIDES to COMMAND, and
# HC_VIRTUAL_DISPLAY=1 when the display is one it started.
# A with-wine.sh started inside another one (a desktop test's desk, the second
# desk) makes its prefix as a copy of a template prefix, HC_WINE_TEMPLATE, that
# the first of them boots and the outermost removes: booting a prefix takes
# seconds, copying one a moment.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
state=${HC_WINE_STATE:-$root/build/wine}
mkdir -p "$state"

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
export WINEPREFIX=${HC_WINEPREFIX:-$(mktemp -d "$state/prefix.XXXXXX")}
export HC_VIRTUAL_DISPLAY=

template_owned=""
if [ -z "${HC_WINE_TEMPLATE:-}" ]; then
  export HC_WINE_TEMPLATE=$(mktemp -u "$state/template.XXXXXX")
  template_owned=1
fi

xvfb_pid=""
holder_pid=""
cleanup() {
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  if [ -n "$template_owned" ]; then
    rm -rf "$HC_WINE_TEMPLATE" "$HC_WINE_TEMPLATE.new" "$HC_WINE_TEMPLATE.lock"
  fi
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

boot_prefix() {   # boot_prefix PREFIX
  local log rc=0
  log=$(mktemp "$state/boot.XXXXXX")
  WINEPREFIX=$1 WINEDEBUG=err+all timeout 120 wineboot -i >"$log" 2>&1 || rc=$?
  # Without a window manager, closing a dialog stalls unless Wine manages none.
  [ "$rc" -ne 0 ] || WINEPREFIX=$1 timeout 30 wine reg add 'HKCU\Software\Wine\X11 Driver' \
    /v Managed /d N /f >>"$log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "with-wine: booting the Wine prefix $1 failed (exit $rc):" >&2
    tail -n 20 "$log" >&2
  fi
  rm -f "$log"
  return "$rc"
}

# The template is booted once, by whichever copy comes first, and is whole
# (its server gone, the registry on disk) before it gets its name.
make_template() {
  (
    flock 9
    if [ ! -f "$HC_WINE_TEMPLATE/system.reg" ]; then
      rm -rf "$HC_WINE_TEMPLATE.new"
      mkdir -p "$HC_WINE_TEMPLATE.new"
      boot_prefix "$HC_WINE_TEMPLATE.new"
      if ! WINEPREFIX=$HC_WINE_TEMPLATE.new timeout 60 wineserver -w; then
        echo "with-wine: the template prefix's wineserver did not end" >&2
        exit 1
      fi
      mv "$HC_WINE_TEMPLATE.new" "$HC_WINE_TEMPLATE"
    fi
  ) 9>"$HC_WINE_TEMPLATE.lock"
}

# Wine's own files are shared as hard links, as nothing writes them in place;
# the registry, the user's folders and the .ini files, which Wine writes,
# are copies.
copy_prefix() {   # copy_prefix TEMPLATE PREFIX
  local from=$1 to=$2 f
  mkdir -p "$to"
  cp -a "$from/dosdevices" "$from/.update-timestamp" "$from"/*.reg "$to/"
  mkdir "$to/drive_c"
  for f in "$from/drive_c"/* ; do
    case ${f##*/} in
      users) cp -a "$f" "$to/drive_c/" ;;
      *) cp -al "$f" "$to/drive_c/" ;;
    esac
  done
  find "$to/drive_c" -path "$to/drive_c/users" -prune -o -type f -iname '*.ini' -print |
    while IFS= read -r f; do
      cp -a --remove-destination "$from/${f#"$to"/}" "$f"
    done
}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  if [ -z "$template_owned" ] && [ -z "${HC_WINEPREFIX:-}" ]; then
    make_template
    copy_prefix "$HC_WINE_TEMPLATE" "$WINEPREFIX"
  else
    boot_prefix "$WINEPREFIX"
  fi
fi
wineserver -p >/dev/null 2>&1 || true
# Wine's own services (explorer, services, plugplay...) start with the first
# program of a prefix and keep its open files until the server ends. Started
# here, by a program of ours with nothing open, they hold no pipe of a
# caller's: a test that reads another's output through a pipe would wait for
# its end forever.
timeout 60 wine cmd /c exit </dev/null >/dev/null 2>&1 || true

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
