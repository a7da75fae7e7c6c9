#!/usr/bin/env bash
# Runs the test suite in parallel and prints one closing line of counts; on
# a failure, the output of the tests that failed first. The whole log, with
# ctest's own summary, stays in the build dir.
#   scripts/run-tests.sh BUILD_DIR JOBS
set -uo pipefail
build=$1
jobs=$2
log="$build/ctest.log"
(cd "$build" && ctest -j "$jobs" --output-on-failure --timeout 300) >"$log" 2>&1
rc=$?
# ctest's line for each test that ended: "  3/433 Test   #5: Name ....   Passed   0.10 sec".
result='^ *[0-9]+/[0-9]+ Test +#'
if [[ $rc -ne 0 ]]; then
  if grep -qE "$result" "$log"; then
    # Each test's status line starts a block, and ctest's summary ends the
    # last; keep the blocks of those that failed.
    awk -v result="$result" '$0 ~ result { show = ($0 !~ / Passed /) } /^[0-9]+% tests passed/ { show = 0 } show' \
      "$log" | head -400
    sed -n '/The following tests FAILED/,$p' "$log"
  else
    tail -20 "$log"
  fi
fi
time=$(grep -E "Total Test time" "$log" | sed 's/.*= *//')
# The counts as CI reads them, a plain closing line, skipped tests apart (a
# test ctest did not run because it is disabled is skipped; one it could not
# run failed).
passed=$(grep -cE "$result.* Passed " "$log")
failed=$(grep -cE "$result.*\*\*\*(Failed|Timeout|Exception)|$result.* (Failed|SEGFAULT|Subprocess)|$result.*\*\*\*Not Run( [^(]|$)" "$log")
skipped=$(grep -cE "$result.*(\*\*\*Skipped|\*\*\*Not Run \(Disabled\))" "$log")
echo "tests: $passed passed, $failed failed, $skipped skipped, in ${time:-?}"
exit $rc
