#!/usr/bin/env bash
# `make run` (scripts/run.sh) started as a new user starts it, with no display
# of the caller's: it says where the safes are and keeps them in its folder,
# docks the icon in a notification area of its own so that nothing covers
# the menu bar, the docked icon answers a right-click with its menu, it ends
# with exit 0 when the program exits, and Ctrl+C stops everything it
# started. The folder is a fresh one, as on a first run: a new Wine prefix.
#   make_run_test.sh HUSHCABINET_EXE
set -uo pipefail
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
runpid=""
failures=0
checks=0

cleanup() {
  [ -n "$runpid" ] && kill -TERM -- "-$runpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The caller's display and Wine session are not this test's.
unset DISPLAY WINEPREFIX HC_WINEPREFIX HC_WINE_STATE HC_PRIVATE_DISPLAY HC_KEEP_PREFIX \
      HC_VIRTUAL_DISPLAY
export HC_RUN_DIR=$work/run HC_RUN_EXE=$exe HC_RUN_LOG=$work/make-run.log
prefix=$HC_RUN_DIR/wine-prefix

check() {   # check DESCRIPTION COMMAND...
  local what=$1
  shift
  checks=$((checks + 1))
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

wait_until() {   # wait_until SECONDS COMMAND...: polls every 0.2 s
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}

# scripts/run.sh in a session of its own, as a terminal runs a command: its
# process group is the one that Ctrl+C signals.
start_run() {
  out=$work/$1.out
  setsid bash "$root/scripts/run.sh" >"$out" 2>&1 &
  runpid=$!
  display=""
  wait_until 240 grep -q "Exit the program" "$out" || return 1
  display=$(sed -n 's/^Hushcabinet runs on the virtual display \(:[0-9]*\).*/\1/p' "$out" | head -n 1)
  [ -n "$display" ]
}

# Until run.sh has ended, 60 s at most; its exit code in $rc.
wait_for_end() {
  rc=""
  wait_until 60 bash -c "! kill -0 $runpid 2>/dev/null" || return 1
  wait "$runpid"
  rc=$?
  runpid=""
}

tree() { DISPLAY=$display xwininfo -root -tree 2>/dev/null; }
window_shown() { tree | grep -q "\"$1\": (\"hushcabinet.exe\""; }
window_gone() { ! window_shown "$1"; }
window_id() { tree | awk -v name="\"$1\": " 'index($0, name) {print $1; exit}'; }

# The program's icon is docked in the notification area's panel.
icon_docked() {
  local panel
  panel=$(tree | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}')
  [ -n "$panel" ] && DISPLAY=$display xwininfo -tree -id "$panel" | grep -q '("explorer.exe" "explorer.exe")'
}

# The icon's window in the notification area's panel, and its centre.
icon_centre() {
  local panel icon
  panel=$(tree | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}')
  [ -n "$panel" ] || return 1
  icon=$(DISPLAY=$display xwininfo -tree -id "$panel" | awk '/\("explorer.exe" "explorer.exe"\)/ {print $1; exit}')
  [ -n "$icon" ] || return 1
  read -r x y w h _ < <(geometry "$icon")
  echo "$((x + w / 2)) $((y + h / 2))"
}

# A menu of the program is open: a viewable window of its own with no name
# (its windows all have one, or are 1x1 helpers).
menu_open() {
  local id
  for id in $(tree | awk '/\(has no name\): \("hushcabinet.exe" "hushcabinet.exe"\)/ {print $1}'); do
    read -r _ _ w h viewable < <(geometry "$id")
    [ "$viewable" = IsViewable ] && [ "$w" -gt 1 ] && [ "$h" -gt 1 ] && return 0
  done
  return 1
}
menu_closed() { ! menu_open; }

# A right-click on the docked icon, as a person makes it: the icon's menu
# opens (once the double-click time has passed without a second click).
right_click_icon() {
  local at
  at=$(icon_centre) || return 1
  # shellcheck disable=SC2086
  DISPLAY=$display xdotool mousemove $at click 3
}

# No viewable window other than the program's own lies over the main
# window's caption and menu bar (Wine's stand-in icon window would).
menu_bar_free() {
  local main x y w h
  main=$(window_id "Nimbrook Hushcabinet 1.0")
  [ -n "$main" ] || return 1
  read -r x y w h < <(geometry "$main")
  local band=$((y + 60)) free=0
  for id in $(DISPLAY=$display xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    [ "$id" = "$main" ] && continue
    read -r wx wy ww wh viewable < <(geometry "$id")
    [ "$viewable" = IsViewable ] || continue
    [ "$ww" -le 1 ] && [ "$wh" -le 1 ] && continue
    if [ "$wx" -lt $((x + w)) ] && [ $((wx + ww)) -gt "$x" ] && [ "$wy" -lt "$band" ] &&
       [ $((wy + wh)) -gt "$y" ]; then
      echo "  over the menu bar: $(tree | grep "^ *$id ")"
      free=1
    fi
  done
  return $free
}

geometry() {
  DISPLAY=$display xwininfo -id "$1" | awk '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF} /Map State:/ {m = $NF}
    END {print x, y, w, h, m}'
}

# Nothing of the run is left: no process of its Wine prefix, which every
# process it starts inherits (its display's X server too). The display's
# number is no witness: another run may take it up at once.
nothing_left() {
  local left=0
  for environ in /proc/[0-9]*/environ; do
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$prefix"; then
      pid=${environ#/proc/}
      pid=${pid%/environ}
      echo "  still running: $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)"
      left=1
    fi
  done
  return $left
}

# Every line of a run's terminal is one of make run's own.
only_own_lines() {
  ! grep -v -E -e '^Hushcabinet keeps its safes in ' -e '^make clean and a rebuild ' \
      -e '^Preparing Wine \(first run only\)\.\.\.$' -e '^Hushcabinet runs on the virtual display ' \
      -e '^Watch and use it with a VNC viewer' -e '^\(from another machine: ssh ' \
      -e '^Exit the program, or press Ctrl\+C here, to end\.$' \
      -e '^Stopping Hushcabinet and what was started for it\.$' "$1"
}

press() {   # press WINDOW_NAME KEY: focuses the window and presses the key
  local id
  id=$(DISPLAY=$display xdotool search --name "^$1\$" | head -n 1)
  [ -n "$id" ] && DISPLAY=$display xdotool windowfocus --sync "$id" key "$2"
}

mkdir -p "$HC_RUN_DIR"
printf 'kept\n' >"$HC_RUN_DIR/keep.SAFE"

echo "== a run ended by the program's own Exit"
if check "make run starts on a virtual display" start_run first; then
  check "it says where the safes are" grep -q "keeps its safes in $HC_RUN_DIR " "$out"
  check "it says that Wine is being prepared" grep -qx "Preparing Wine (first run only)..." "$out"
  check "the program runs from that folder" test -f "$HC_RUN_DIR/Hushcabinet.exe"
  check "the log-in dialog greets the user" wait_until 60 window_shown "Enter Password"
  check "the icon is docked in the notification area" wait_until 20 icon_docked
  check "nothing covers the menu bar" menu_bar_free
  check "the docked icon can be right-clicked" right_click_icon
  check "and its menu opens" wait_until 20 menu_open
  DISPLAY=$display xdotool key Escape
  check "Escape closes the menu" wait_until 20 menu_closed
  press "Enter Password" Escape
  check "the log-in dialog closes on Escape" wait_until 20 window_gone "Enter Password"
  press "Nimbrook Hushcabinet 1.0" alt+F4
  check "make run ends when the program does" wait_for_end
  check "with exit 0" test "$rc" = 0
  check "and leaves nothing running" nothing_left
  check "nothing but make run's own lines reached the terminal" only_own_lines "$out"
fi
sed 's/^/  | /' "$work/first.out"

echo "== a run stopped with Ctrl+C"
if check "make run starts again" start_run second; then
  check "the log-in dialog greets the user" wait_until 60 window_shown "Enter Password"
  kill -INT -- "-$runpid"
  check "Ctrl+C ends make run" wait_for_end
  check "not as a success" test "$rc" != 0
  check "and everything it started" nothing_left
  check "Wine was prepared once only" bash -c "! grep -q 'Preparing Wine' '$out'"
  check "nothing but make run's own lines reached the terminal" only_own_lines "$out"
fi
sed 's/^/  | /' "$work/second.out"
check "the safes are still there" grep -qx kept "$HC_RUN_DIR/keep.SAFE"
check "the run folder is outside build/ and ignored by git" \
  bash -c "cd '$root' && git check-ignore -q run/x.SAFE && ! git check-ignore -q tests/win/makerun/x"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
