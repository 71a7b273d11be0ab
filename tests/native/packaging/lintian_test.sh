#!/bin/bash
# Debian's checker on the package that `(cd build && cpack -G DEB)` builds:
# no error and no warning (information tags are allowed).
#
#   lintian_test.sh BUILD_DIR CPACK
set -u
build=$(realpath "$1")
cpack=$2
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (scripts/setup installs it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || {
  tail -20 "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "FAIL: no package"; exit 1; }
# Root is what CI runs as; the checker only warns about it on its error stream.
out=$(lintian --fail-on error,warning --no-tag-display-limit "$deb" 2>"$work/lintian.err")
status=$?
tags=$(echo "$out" | grep -E '^[EW]: ')
if [ $status -ne 0 ] || [ -n "$tags" ]; then
  echo "$out"
  cat "$work/lintian.err"
  echo "FAIL: lintian"
  exit 1
fi
echo "lintian: no error and no warning on $(basename "$deb")"
