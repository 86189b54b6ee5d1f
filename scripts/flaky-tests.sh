#!/usr/bin/env bash
# Names the tests of a ctest run with --repeat until-pass that passed only
# on a later run, from ctest's own log of every run:
#   scripts/flaky-tests.sh build/win/Testing/Temporary/LastTest.log
# prints one line, "flaky: N" and the N names (sorted), and exits 0; a log
# that is missing or holds no run prints "flaky: unknown" and exits 1.
# A run's entry begins with "K/M Testing: NAME" and "K/M Test: NAME" and
# ends with its status ("Test Passed." or another); the test's own output
# sits between "Output:" and "<end of output>" (followed by "Test time =
# ...") and is skipped whatever it prints.
set -euo pipefail
log=${1:?usage: flaky-tests.sh LastTest.log}
if [ ! -r "$log" ]; then
  echo "flaky: unknown (no test log at $log)"
  exit 1
fi
awk '
  BEGIN { inOutput = 0; name = ""; entries = 0 }
  # The real end of the output is followed by the time line; an output
  # that prints the end marker itself goes on.
  inOutput {
    while ($0 == "<end of output>") {
      if ((getline) <= 0) exit
      if ($0 ~ /^Test time = /) { inOutput = 0; next }
    }
    next
  }
  # An entry opens with two lines, "K/M Testing: NAME" and "K/M Test: NAME".
  /^[0-9]+\/[0-9]+ Testing: / {
    header = $0
    sub(/ Testing: .*/, "", header)
    candidate = substr($0, length(header) + 11)
    if ((getline) <= 0) exit
    if ($0 != header " Test: " candidate) next
    name = candidate
    runs[name]++
    passed[name] = 0
    entries++
    next
  }
  $0 == "Output:" && name != "" { inOutput = 1; getline; next }
  $0 == "Test Passed." && name != "" { passed[name] = 1; next }
  /^Test [A-Z]/ && name != "" && $0 !~ /^Test time/ { passed[name] = 0; next }
  END {
    if (entries == 0) { print "flaky: unknown (no test run in the log)"; exit 1 }
    count = 0
    for (n in runs) if (runs[n] > 1 && passed[n]) flaky[++count] = n
    # Insertion sort: a stable order, and no gawk needed.
    for (i = 2; i <= count; i++) {
      v = flaky[i]
      for (j = i - 1; j >= 1 && flaky[j] > v; j--) flaky[j + 1] = flaky[j]
      flaky[j + 1] = v
    }
    line = "flaky: " count
    for (i = 1; i <= count; i++) line = line " " flaky[i]
    print line
  }
' "$log"
