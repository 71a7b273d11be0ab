#!/usr/bin/env bash
# Shell benchmark: start-up of the real editor to its first page load, and
# sequential command round trips from the page to the native router.
#
#   bench/shell/run.sh [BUILD_DIR]
#
# Start-up is measured from the process start to the page interface's
# "page-loaded" trace line, five times under one virtual X server; the round
# trips run in the real WebKit page (webkit_probe).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
bin="$build/bin"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

run_under_x() {
  xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "$1"
}

echo "== start-up to first page load (5 runs)"
cat > "$tmp/startup.sh" <<SCRIPT
set -e
for i in 1 2 3 4 5; do
  rm -f "$tmp/trace.\$i"
  start=\$(date +%s%N)
  APPDATA="$tmp/app" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" ZVX_TRACE="$tmp/trace.\$i" "$bin/zentrivox" & pid=\$!
  until grep -q "page-loaded" "$tmp/trace.\$i" 2>/dev/null; do sleep 0.01; done
  end=\$(date +%s%N)
  echo "run \$i: \$(( (end - start) / 1000000 )) ms"
  kill \$pid; wait \$pid 2>/dev/null || true
done
SCRIPT
run_under_x "bash $tmp/startup.sh"

echo "== 1000 command round trips from the page (app_version)"
run_under_x "$bin/webkit_probe roundtrip 1000"

