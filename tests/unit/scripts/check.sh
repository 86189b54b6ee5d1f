# The checks of the scripts' tests: each prints ok or FAIL with its
# description; finish_checks ends with the count of failures.
#   . check.sh
failures=0
check() {   # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
finish_checks() {
  echo "$failures failed"
  [ "$failures" -eq 0 ]
}
