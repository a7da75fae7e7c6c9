#!/usr/bin/env bash
# Fuzzes the terminal's input readers (start-up answers, key decoder, line
# editor) with libFuzzer for a bounded time, when clang is there.
#   scripts/run-fuzz.sh BUILD_DIR SECONDS JOBS
set -uo pipefail
build=$1
seconds=$2
jobs=$3
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: skipped (no clang++; scripts/install-deps.sh test installs clang)"
  exit 0
fi
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIF_FUZZ=ON \
  -DVIF_TESTS=OFF -DVIF_BENCH=OFF >/dev/null || exit 1
cmake --build "$build" -j "$jobs" --target vif_fuzz_terminal_input >/dev/null || exit 1
mkdir -p "$build/corpus"
log="$build/fuzz.log"
# New inputs go to the build's corpus; the seeds in the tree are only read.
"$build/vif_fuzz_terminal_input" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/" "$build/corpus" tests/fuzz/seeds >"$log" 2>&1
rc=$?
if [[ $rc -ne 0 ]]; then
  tail -40 "$log"
  echo "fuzz: FAILED; the input is in $build/ (crash-*, timeout-*), the log in $log"
  exit 1
fi
runs=$(grep -o 'Done [0-9]* runs' "$log" | grep -o '[0-9]*' | tail -1)
echo "fuzz: ${runs:-?} inputs in ${seconds} s, none failed (terminal answers, key decoder, line editor)"
