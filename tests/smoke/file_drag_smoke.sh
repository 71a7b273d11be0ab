#!/bin/bash
# Files dragged from another program onto the real editor, with real XDND
# drags under a virtual X server: a small GTK drag source (as a file
# manager offers files: text/uri-list) is dragged with xdotool onto the
# main window. An .html file opens, a .md file opens the Markdown import,
# an image goes to the image picker of the open figure dialog; a web link
# dragged from a "browser" stays the web view's (it tries to follow it and
# is refused), so no file drop is reported for it.
#
#   file_drag_smoke.sh path/to/zentrivox
set -u
exe=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3  # the system's, with python3-gi
source "$(dirname "$0")/smoke_kit.sh"
smoke_under_xvfb 1920x1080x24

smoke_workspace
export GDK_BACKEND=x11 ZVX_TRACE="$work/trace.txt"

# Waits until the trace holds a line matching the pattern (grep -E) after
# line $2 (default 0).
wait_trace() {
  local from=${2:-0}
  for _ in $(seq 300); do
    tail -n +"$((from + 1))" "$ZVX_TRACE" 2>/dev/null | grep -qE "$1" && return 0
    sleep 0.1
  done
  fail "no trace line /$1/"
  echo "--- trace"; cat "$ZVX_TRACE"; echo "--- output"; cat "$work/out.txt"; echo "--- drag source"; cat "$work/source.txt"
  exit 1
}
# As wait_trace, for $3 tenths of a second, and without failing.
quiet_wait_trace() {
  for _ in $(seq "$3"); do
    tail -n +"$(($2 + 1))" "$ZVX_TRACE" 2>/dev/null | grep -qE "$1" && return 0
    sleep 0.1
  done
  return 1
}
trace_lines() { wc -l <"$ZVX_TRACE" 2>/dev/null || echo 0; }

# The files, one with a name that is not UTF-8 inside a folder with a blank.
mkdir -p "$work/my docs"
html="$work/my docs/dropped.html"
printf '%s' '<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head><body class="tc-slate td-comfort">' \
  '<div class="page"><div class="page-body"><figure class="zvx-figure sz-m"><img src="" alt=""><figcaption>図</figcaption></figure>' \
  '<p>ドロップで開いた文書</p></div></div></body></html>' >"$html"
md="$work/my docs/notes"$'\xe9'".md"
printf '# 見出し\n\n本文です。\n' >"$md"
png="$work/my docs/pixel.png"
base64 -d >"$png" <<<'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='
uri() { "$python" -c 'import sys, urllib.parse; print("file://" + urllib.parse.quote(sys.argv[1].encode("utf-8", "surrogateescape")))' "$1"; }

setsid "$exe" >"$work/out.txt" 2>&1 &
pid=$!
wait_trace '^main page-ready ' || { cat "$work/out.txt"; exit 1; }
wait_trace '^filedrop page-loaded '
main_win=$(xdotool search --all --pid "$pid" --onlyvisible --name 'Zentrivox' 2>/dev/null | head -1)
[ -n "$main_win" ] || { fail "no main window"; exit 1; }
xdotool windowmove --sync "$main_win" 300 100 2>/dev/null
read -r mx my mw mh < <(xwininfo -id "$main_win" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                          /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x, y, w, h}')
tx=$((mx + mw / 2)); ty=$((my + mh / 2))

# Drags from the source window at the top left to the middle of the editor.
drag() { drag_onto "$tx" "$ty" "$@"; }

# Drags until the trace shows the pattern after line $1: on a busy machine
# a press can come before the source window takes the pointer, and then no
# drag starts. Fails after four tries.
drag_until() {
  local from=$1 pattern=$2
  shift 2
  for _ in 1 2 3 4; do
    drag "$@"
    quiet_wait_trace "$pattern" "$from" 50 && return 0
  done
  wait_trace "$pattern" "$from"
}

# 1. A link from a browser: the web view's, not a file drop.
n=$(trace_lines)
drag_until "$n" '^navigation-blocked main https://example.com/from-a-browser.html' link "https://example.com/from-a-browser.html"
if tail -n +"$((n + 1))" "$ZVX_TRACE" | grep -q '^file-drop '; then fail "a link drag was taken as a file drop"; fi

# 2. An .html file opens in the fresh window.
n=$(trace_lines)
drag_until "$n" '^file-drop main 1$' files "$(uri "$html")"
wait_trace '^event main zvx:file-dropped \{"paths":\[".*/my docs/dropped.html"\]\}' "$n"
wait_trace '^title main .*dropped' "$n"
if tail -n +"$((n + 1))" "$ZVX_TRACE" | grep -q '^navigation-blocked main file:'; then fail "the web view took the file drag"; fi

# 3. A Markdown file whose name is not UTF-8: the import dialog reads it
# (no dialog is open, so nothing else would read a dropped file).
n=$(trace_lines)
drag_until "$n" '^file-drop main 1$' files "$(uri "$md")"
wait_trace '^command read_file_data_url ok' "$n"
[ -n "${ZVX_SMOKE_SHOTS:-}" ] && import -window root "$ZVX_SMOKE_SHOTS/after-md.png" 2>/dev/null
xdotool key Escape  # the import dialog closes unchanged

# 4. An image onto the picker of the figure dialog: the keys select the
# page body, then its first part (the figure), and open its dialog. The
# page gives no sign when the dialog stands, so the drag is repeated until
# the picker has read the image.
xdotool windowfocus --sync "$main_win" 2>/dev/null
xdotool mousemove $((mx + 30)) "$ty" click 1 2>/dev/null  # the canvas beside the page: the page has the keys
xdotool key Escape Down Right Return
n=$(trace_lines)
taken=""
for _ in 1 2 3 4 5; do
  drag files "$(uri "$png")"
  if quiet_wait_trace '^command read_image_data_url ok' "$n" 50; then taken=1; break; fi
done
[ -n "$taken" ] || fail "the image picker did not take the dropped image"
wait_trace '^file-drop main 1$' "$n"
[ -n "${ZVX_SMOKE_SHOTS:-}" ] && import -window root "$ZVX_SMOKE_SHOTS/after-image.png" 2>/dev/null

if [ "$failures" -ne 0 ]; then
  echo "--- trace"; cat "$ZVX_TRACE"; echo "--- output"; cat "$work/out.txt"
  exit 1
fi
echo "file drag smoke test passed"
