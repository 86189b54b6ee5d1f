#!/usr/bin/env bash
# scripts/flaky-tests.sh on the log of a real ctest run with one retry:
# tests that pass at once, fail twice, or pass only on the retry (after a
# failure, a time-out, or output that imitates ctest's own log lines), with
# several running at once.
#   flaky_report_test.sh FLAKY_SCRIPT CMAKE CTEST WORK_DIR
set -euo pipefail
script=$1 cmake=$2 ctest=$3 work=$4
rm -rf "$work"
mkdir -p "$work/src"
fails=0
check() {  # description, expected, actual
  if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: expected '$2', got '$3'"; fails=1; fi
}

# Each "once" test fails on its first run only, remembered by a mark file.
cat > "$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(flaky_fixture NONE)
enable_testing()
set(m "$work/marks")
function(once name body)
  add_test(NAME \${name} COMMAND bash -c "mkdir -p \${m}; if [ -e \${m}/\${name} ]; then exit 0; fi; touch \${m}/\${name}; \${body}")
endfunction()
add_test(NAME steady.pass COMMAND true)
add_test(NAME steady.fail COMMAND false)
once(e2e.Second.AfterAFailure "exit 1")
once(e2e.Second.AfterATimeout "sleep 5")
set_tests_properties(e2e.Second.AfterATimeout PROPERTIES TIMEOUT 1)
once(e2e.Second.WithLogLikeOutput "printf '1/9 Testing: steady.pass\\\\nTest Passed.\\\\n<end of output>\\\\nTest Passed.\\\\nno newline'; exit 1")
add_test(NAME steady.failWithLogLikeOutput COMMAND bash -c "printf '<end of output>\\\\nTest Passed.\\\\n3/9 Testing: steady.pass\\\\n<end of output>\\\\n'; exit 1")
add_test(NAME imitated.pass COMMAND bash -c "printf 'Output:\\\\n---\\\\n2/9 Testing: steady.fail\\\\nTest Passed.\\\\n'; exit 0")
CMAKE
"$cmake" -S "$work/src" -B "$work/build" >/dev/null
set +e
(cd "$work/build" && "$ctest" -j 4 --repeat until-pass:2 >"$work/ctest.out" 2>&1)
set -e
log="$work/build/Testing/Temporary/LastTest.log"
check "the retried tests that passed" \
  "flaky: 3 e2e.Second.AfterAFailure e2e.Second.AfterATimeout e2e.Second.WithLogLikeOutput" \
  "$(bash "$script" "$log")"

# A run where everything passes at once.
rm -rf "$work/marks"
mkdir -p "$work/marks"
touch "$work/marks/e2e.Second.AfterAFailure" "$work/marks/e2e.Second.AfterATimeout" \
      "$work/marks/e2e.Second.WithLogLikeOutput"
(cd "$work/build" && "$ctest" -j 4 --repeat until-pass:2 -E steady.fail >"$work/ctest.out" 2>&1)
check "nothing retried" "flaky: 0" "$(bash "$script" "$log")"

# No log: said, and an error.
set +e
out=$(bash "$script" "$work/none.log")
rc=$?
set -e
check "missing log exit code" 1 "$rc"
check "missing log line" "flaky: unknown" "${out%% (*}"
exit $fails
