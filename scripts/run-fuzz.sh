#!/usr/bin/env bash
# Fuzzes with libFuzzer for a bounded time, when clang is there: the
# terminal's input readers (start-up answers, key decoder, line editor), and
# the scan-line deflate read back by zlib. The targets run side by side, each
# for SECONDS, so the whole takes about SECONDS; a line for each.
#   scripts/run-fuzz.sh BUILD_DIR SECONDS JOBS
set -uo pipefail
build=$1
seconds=$2
jobs=$3
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: skipped (no clang++; scripts/install-deps.sh test installs clang)"
  exit 0
fi
targets=(terminal_input scanline_deflate)
declare -A about=(
  [terminal_input]="terminal answers, key decoder, line editor"
  [scanline_deflate]="scan-line deflate, read back by zlib"
)
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIF_FUZZ=ON \
  -DVIF_TESTS=OFF -DVIF_BENCH=OFF >/dev/null || exit 1
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/vif_fuzz_}" >/dev/null || exit 1

# New inputs go to the build's corpus, one directory a target; the seeds in
# the tree are only read.
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  "$build/vif_fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/$t-" "$build/corpus/$t" "tests/fuzz/seeds/$t" >"$build/fuzz-$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="$build/fuzz-$t.log"
  wait "${pids[$i]}"
  rc=$?
  if [[ $rc -ne 0 ]]; then
    tail -40 "$log"
    echo "fuzz: FAILED (${about[$t]}); the input is in $build/ ($t-crash-*, $t-timeout-*), the log in $log"
    failed=1
    continue
  fi
  runs=$(grep -o 'Done [0-9]* runs' "$log" | grep -o '[0-9]*' | tail -1)
  echo "fuzz: ${runs:-?} inputs in ${seconds} s, none failed (${about[$t]})"
done
exit $failed
