#!/usr/bin/env bash
# Builds the whole tree again with clang (the program, the tests, the
# benchmarks), warnings as errors, so that code only g++ takes is caught
# here and not on the next machine; when clang is there. Nothing is run.
#   scripts/build-clang.sh BUILD_DIR JOBS
set -uo pipefail
build=$1
jobs=$2
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang: skipped (no clang++; scripts/install-deps.sh test installs clang)"
  exit 0
fi
mkdir -p "$build"
log="$build/build.log"
if ! { cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-Werror \
         -DVIF_WEB_PAGE= && cmake --build "$build" -j "$jobs"; } >"$log" 2>&1; then
  grep -E -A4 "(error|warning):" "$log" | head -80
  echo "clang: FAILED to build the tree warning-free; the log is in $log"
  exit 1
fi
echo "clang: $(clang++ --version | head -1 | sed 's/ version / /') builds the whole tree warning-free"
