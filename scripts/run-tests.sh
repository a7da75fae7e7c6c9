#!/usr/bin/env bash
# Runs the test suite in parallel and prints a short summary; on a failure,
# the output of the tests that failed. The whole log stays in the build dir.
#   scripts/run-tests.sh BUILD_DIR JOBS
set -uo pipefail
build=$1
jobs=$2
log="$build/ctest.log"
(cd "$build" && ctest -j "$jobs" --output-on-failure --timeout 300) >"$log" 2>&1
rc=$?
if [[ $rc -ne 0 ]]; then
  # Each test's status line starts a block; keep the blocks of those that failed.
  awk '/^ *[0-9]+\/[0-9]+ Test +#/ { show = ($0 !~ / Passed /) } show' "$log" | head -400
  sed -n '/The following tests FAILED/,$p' "$log"
fi
summary=$(grep -E "tests passed|tests failed" "$log" | tail -1)
time=$(grep -E "Total Test time" "$log" | sed 's/.*= *//')
echo "${summary:-tests: no summary (see $log)}"
# The counts as a plain closing line, skipped tests apart.
passed=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#.* Passed ' "$log")
failed=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#.*\*\*\*(Failed|Timeout|Exception)|^ *[0-9]+/[0-9]+ Test +#.* (Failed|SEGFAULT|Subprocess)' "$log")
skipped=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#.*Skipped' "$log")
echo "tests: $passed passed, $failed failed, $skipped skipped, in ${time:-?}"
exit $rc
