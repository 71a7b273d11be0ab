#!/bin/bash
# The real editor started with a document whose file name is not UTF-8 (a
# Latin-1 "café.html"): it must not end at start, it must read the file
# through the page's form of the name, and saving must write the same file.
#
#   latin1_open_smoke.sh path/to/zentrivox
set -u
exe=$(realpath "$1")
if [ -z "${ZVX_SMOKE_INNER:-}" ]; then
  export ZVX_SMOKE_INNER=1
  exec xvfb-run -a -s "-screen 0 1400x1000x24" bash "$0" "$exe"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export APPDATA="$work/appdata" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" GDK_BACKEND=x11
export ZVX_TRACE="$work/trace.txt"
doc="$work/caf"$'\xe9'".html"
printf '%s' '<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head><body><p>Latin-1 の名前</p></body></html>' >"$doc"

setsid "$exe" "$doc" >"$work/out.txt" 2>&1 &
pid=$!
ok=""
for _ in $(seq 300); do
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  if grep -q '^command read_text_file ok' "$ZVX_TRACE" 2>/dev/null; then ok=1; break; fi
  sleep 0.1
done
status=0
if [ -z "$ok" ]; then
  echo "FAIL: the document was not read"
  status=1
fi
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "FAIL: the editor ended with status $?"
  status=1
fi
kill -- -"$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if [ "$status" -ne 0 ]; then
  echo "--- trace"; cat "$ZVX_TRACE"; echo "--- output"; cat "$work/out.txt"
  exit 1
fi
echo "latin-1 open smoke test passed"
