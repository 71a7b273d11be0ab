#!/bin/bash
# The first search in a long document with the real editor under a virtual
# X server: a document of 100,000 paragraphs is opened, Ctrl+F opens the
# find panel and a query is typed with real keys. The panel reads the
# document's text in slices from the moment it opens, so the keys typed
# meanwhile are taken at once (the page's trace shows the field's input
# between the start and the end of the reading), and every count it shows
# is right for the query it was made for.
#
#   find_smoke.sh path/to/zentrivox
set -u
exe=$(realpath "$1")
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
source "$(dirname "$0")/smoke_kit.sh"
smoke_under_xvfb 1600x1000x24

smoke_workspace
export GDK_BACKEND=x11 ZVX_TRACE="$work/trace.txt"
doc="$work/long.html"
# One paragraph per number; its text holds the number once.
paragraphs_doc "$doc" 100000 "の本文です。長い文書を開いて検索できるかを確かめる文です。"
query=99999

trace_has() { grep -qE "$1" "$ZVX_TRACE" 2>/dev/null; }
shot() { [ -n "${ZVX_SMOKE_SHOTS:-}" ] && import -window root "$ZVX_SMOKE_SHOTS/$1.png" 2>/dev/null; }

open_document "$doc" || exit 1  # the canvas beside the page: the page has the keys
sleep 1

xdotool key ctrl+f
wait_for 'trace_has "^main find-build start"' 10 || fail "the panel did not start reading the text"
xdotool type --delay 80 "$query"
wait_for "trace_has '^main find-count [0-9]+ \"$query\"\$'" 60 || fail "no count for the whole query"
shot typed

# Every count against the document's own text (non-overlapping matches).
expected() {
  "$python" - "$1" <<'EOF'
import sys
q = sys.argv[1]
print(sum(("段落 %d の本文です。長い文書を開いて検索できるかを確かめる文です。" % i).count(q) for i in range(1, 100001)))
EOF
}
counts=$(grep -E '^main find-count ' "$ZVX_TRACE")
[ -n "$counts" ] || fail "no count in the trace"
while read -r _ _ n q; do
  q=${q#\"}; q=${q%\"}
  want=$(expected "$q")
  [ "$n" = "$want" ] || fail "count $n for \"$q\", the text holds $want"
done <<<"$counts"
grep -qE "^main find-count 1 \"$query\"\$" "$ZVX_TRACE" || fail "the whole query was not counted once"

# The field took keys while the text was being read: an input between the
# start and the end of the reading (a reading held in one go would take
# them only after it).
awk '/^main find-build start/ { s = NR } /^main find-build done/ && s && !d { d = NR }
     /^main find-input / && s && !d { inside++ } END { exit !(inside > 0) }' "$ZVX_TRACE" ||
  fail "no key was taken while the text was read: $(grep -nE '^main find-(build|input)' "$ZVX_TRACE" | head -8 | tr '\n' ' ')"

# Enter takes the view to the match at the end of the document.
xdotool key Return
sleep 3
shot moved

if [ "$failures" -ne 0 ]; then
  echo "--- trace"; grep -E '^main (find|key|page)' "$ZVX_TRACE" | head -60; echo "--- output"; tail -20 "$work/out.txt"
  exit 1
fi
echo "find smoke test passed"
