#!/usr/bin/env bash
# Fuzzes the EPS scanner and interpreter for SECONDS seconds (default 60)
# with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
#   eps/fuzz/run.sh [SECONDS]
# Needs clang and libclang-rt-14-dev (scripts/setup installs them). Crashing
# inputs land in the build folder as crash-*; reproduce one with
#   "$BUILD/fuzz_interp" crash-...
set -euo pipefail
seconds="${1:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
eps="$(dirname "$here")"
build="${FUZZ_BUILD_DIR:-${TMPDIR:-/tmp}/zvx-eps-fuzz}"
mkdir -p "$build/corpus"
cp -n "$here"/seeds/* "$build/corpus/" 2>/dev/null || true
srcs=$(find "$eps/src" -name '*.cpp' | sort)
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$eps/src" $srcs "$here/fuzz_interp.cpp" -lz -o "$build/fuzz_interp"
cd "$build"
# A deep native stack is part of what is tested: keep the default 8 MiB.
ASAN_OPTIONS=detect_leaks=1 "$build/fuzz_interp" -max_total_time="$seconds" -max_len=4096 \
  -timeout=10 -rss_limit_mb=2048 corpus
