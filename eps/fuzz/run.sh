#!/usr/bin/env bash
# Fuzzes the EPS converter for SECONDS seconds each (default 60) with
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer: fuzz_interp
# (scanner and interpreter, seeds in seeds/) and fuzz_formats (TIFF preview,
# calibration, DSC comments, JPEG probe and decoder; seeds in seeds-formats/).
#   eps/fuzz/run.sh [SECONDS]
# Needs clang and libclang-rt-14-dev (scripts/setup installs them). Crashing
# inputs land in the build folder as crash-*; reproduce one with
#   "$BUILD/fuzz_interp" crash-...
set -euo pipefail
seconds="${1:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
eps="$(dirname "$here")"
build="${FUZZ_BUILD_DIR:-${TMPDIR:-/tmp}/zvx-eps-fuzz}"
mkdir -p "$build/corpus" "$build/corpus-formats"
cp -n "$here"/seeds/* "$build/corpus/" 2>/dev/null || true
cp -n "$here"/seeds-formats/* "$build/corpus-formats/" 2>/dev/null || true
# The parts that encode images go through the program's codec and are left
# out; everything the targets reach is in, with the codec's JPEG decoder
# that the photo path takes its samples from.
src="$(dirname "$eps")/src"
srcs=$(find "$eps/src" -name '*.cpp' -not -path '*/convert/*' -not -path '*/photo/*' -not -path '*/preview/*' | sort)
srcs="$srcs $src/codec/jpeg.cpp $src/codec/image.cpp $src/core/fresh_pages.cpp"
for target in fuzz_interp fuzz_formats; do
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$eps/src" -I"$src" $srcs "$here/$target.cpp" -lz -ljpeg -o "$build/$target"
done
cd "$build"
# A deep native stack is part of what is tested: keep the default 8 MiB.
ASAN_OPTIONS=detect_leaks=1 "$build/fuzz_interp" -max_total_time="$seconds" -max_len=4096 \
  -timeout=10 -rss_limit_mb=2048 corpus
ASAN_OPTIONS=detect_leaks=1 "$build/fuzz_formats" -max_total_time="$seconds" -max_len=65536 \
  -timeout=10 -rss_limit_mb=2048 corpus-formats
