#!/usr/bin/env bash
# Times `--tool icons --list` on a generated 10 MB icon definition file
# against GNU grep pulling the same ids out of the same file
# (grep -o 'id="svg_[^"]*"'), best of RUNS each. Each side is a fresh
# process, so start-up is counted on both; the figures "without start-up"
# subtract each program's best time on a one-icon file.
#   bench/icons/list_vs_grep.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
runs="${2:-5}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The tool finds its file beside the executable (and first two folders up,
# which here holds nothing), so it runs from a copy in the temporary folder.
mkdir -p "$tmp/a/b/bin/illust" "$tmp/small/x/bin/illust"
cp "$build/bin/zentrivox" "$tmp/a/b/bin/zentrivox"
cp "$build/bin/zentrivox" "$tmp/small/x/bin/zentrivox"
big="$tmp/a/b/bin/illust/icon-sprites.html"
small="$tmp/small/x/bin/illust/icon-sprites.html"

python3 - "$big" "$small" <<'PY'
import sys
path = '<path d="' + ' '.join(f'M{i} {i*2}L{i+40} {i*3}Z' for i in range(40)) + '"/>'
def icon(n):
    return (f'<svg id="svg_アイコン{n}" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 141.73 141.73">'
            f'<g fill="#336">{path}<circle cx="70" cy="70" r="{n % 60}"/></g></svg>\n')
parts, size, n = ['<div class="cd-icon-sprites">\n'], 0, 0
while size < 10 * 1024 * 1024:
    if n % 100 == 0:
        parts.append(f'<!-- ===== カテゴリ{n // 100}（100） ===== -->\n')
    s = icon(n); parts.append(s); size += len(s.encode()); n += 1
parts.append('</div>\n')
open(sys.argv[1], 'w', encoding='utf-8').write(''.join(parts))
open(sys.argv[2], 'w', encoding='utf-8').write('<div class="cd-icon-sprites">\n' + icon(0) + '</div>\n')
PY

best() {  # best wall time in milliseconds of "$@" over $runs runs
  local b=""
  for _ in $(seq "$runs"); do
    local s e t
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1
    e=$(date +%s%N)
    t=$(( (e - s) / 1000 ))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  awk -v t="$b" 'BEGIN { printf "%.1f", t / 1000 }'
}

ours=$("$tmp/a/b/bin/zentrivox" --tool icons --list 2>/dev/null | wc -l)
peer=$(grep -o 'id="svg_[^"]*"' "$big" | wc -l)
[ "$ours" = "$peer" ] || { echo "id counts differ: $ours vs $peer" >&2; exit 1; }
echo "file: $(stat -c %s "$big") bytes, $ours icons"

t_ours=$(best "$tmp/a/b/bin/zentrivox" --tool icons --list)
t_peer=$(best grep -o 'id="svg_[^"]*"' "$big")
s_ours=$(best "$tmp/small/x/bin/zentrivox" --tool icons --list)
s_peer=$(best grep -o 'id="svg_[^"]*"' "$small")
awk -v to="$t_ours" -v tp="$t_peer" -v so="$s_ours" -v sp="$s_peer" 'BEGIN {
  printf "with start-up:    zentrivox %7.1f ms   grep %7.1f ms   ratio %.2f\n", to, tp, to / tp
  wo = to - so; wp = tp - sp; if (wp < 0.1) wp = 0.1
  printf "without start-up: zentrivox %7.1f ms   grep %7.1f ms   ratio %.2f\n", wo, wp, wo / wp
}'
