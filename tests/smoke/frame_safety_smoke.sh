#!/bin/bash
# Smoke test of the document frame and the main window's navigation with
# the real editor under a virtual X server: clicks on a form button of a
# loaded document (edit and view mode) leave the document in place and
# Ctrl+S saves it with an edit, also when its images are named after
# members of the document; a main-frame navigation to data:, blob: and about:blank,
# typed into the web inspector's console, is refused and the document stays.
#
#   frame_safety_smoke.sh path/to/zentrivox
set -u
exe=$(realpath "$1")
source "$(dirname "$0")/smoke_kit.sh"
smoke_under_xvfb 1600x1200x24

smoke_workspace
export ZVX_TRACE="$work/trace.txt"
doc="$work/form.html"

# A foreign document whose form button fills the top of the page.
cat >"$doc" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>form</title></head>
<body><div class="page"><div class="page-body">
<p style="font-size:40px;margin:0">abc</p>
<img name="getElementById" alt="a"><img name="createElement" alt="b"><img name="querySelector" alt="c"><img name="open" alt="d">
<form><button style="display:block;width:100%;height:400px;font-size:60px">GO</button></form>
<p><a href="data:text/plain,gone" target="_top">data link</a></p>
</div></div></body></html>
HTML

trace_count() { grep -cE "$1" "$ZVX_TRACE" 2>/dev/null; }
title() { xdotool getwindowname "$main_win" 2>/dev/null; }

setsid "$exe" "$doc" >"$work/out.txt" 2>&1 &
pid=$!
wait_for 'grep -q "^main page-ready" "$ZVX_TRACE" 2>/dev/null' 30 || fail "start-up did not end"
main_win=""
wait_for 'main_win=$(xdotool search --all --pid "$pid" --onlyvisible --name "Zentrivox" 2>/dev/null | head -1); [ -n "$main_win" ]' 5 ||
  fail "no main window"
wait_for '[ "$(title)" = "form.html - Zentrivox" ]' 10 || fail "title \"$(title)\" after opening"
xdotool windowfocus --sync "$main_win" 2>/dev/null

# Saves with Ctrl+S and waits for the write; the file must hold the button.
save() {
  local before
  before=$(trace_count '^command write_text_file ok')
  xdotool key ctrl+s
  wait_for '[ "$(trace_count "^command write_text_file ok")" -gt "$before" ]' 10 || { fail "Ctrl+S wrote nothing ($1)"; return; }
  grep -q 'Zentrivox:doc' "$doc" && grep -q '>GO</button>' "$doc" || fail "the saved file lacks the document ($1)"
}

# 1. An edit in place (double-click, type, Ctrl+Enter), then clicks on the
#    button in edit mode and in view mode (F5 switches). A busy machine may
#    open the field after the keys have gone by: the edit is tried again
#    until the title shows it. Ctrl+Enter ends the edit after every key
#    typed, where a click could overtake keys the page has not taken yet.
edited=""
for _ in 1 2 3; do
  xdotool mousemove --window "$main_win" 260 180 click --repeat 2 --delay 80 1
  sleep 1.5
  xdotool key End
  xdotool type --delay 20 "xyz"
  xdotool key ctrl+Return
  wait_for '[ "$(title)" = "*form.html - Zentrivox" ]' 10 && { edited=1; break; }
done
[ -n "$edited" ] || fail "the edit did not mark the document (title \"$(title)\")"
xdotool mousemove --window "$main_win" 40 700 click 1
for mode in edit view; do
  xdotool mousemove --window "$main_win" 640 450 click 1
  sleep 0.3
  xdotool mousemove --window "$main_win" 640 450 click 1
  sleep 0.5
  [ "$mode" = edit ] && xdotool key F5 && sleep 0.5
done
xdotool key F5
sleep 0.5
save "after the clicks"
wait_for '[ "$(title)" = "form.html - Zentrivox" ]' 10 || fail "title \"$(title)\" after the clicks and the save"
# The paragraph holds the typed letters (where the caret took them is the caret's business).
para=$(grep -o '<p style="font-size:40px;margin:0">[^<]*</p>' "$doc" | head -1)
case "$para" in *'>abc</p>'|'') fail "the saved file lacks the edit: $para" ;; esac
grep -q '<img alt="a"><img alt="b"><img alt="c"><img alt="d">' "$doc" || fail "the named images were not saved without their names"
[ "$(trace_count '^navigation-blocked main zvx://')" = 0 ] || fail "the frame tried to navigate to the program's pages"

# 2. The inspector's console (F12) tries main-frame navigations; each must be refused.
xdotool key F12
read -r _ height < <(xwininfo -id "$main_win" | awk '/^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print w, h}')
# Types a command into the console prompt (the inspector's last line, at the
# bottom of the window) until the trace shows the refusal it should cause:
# the inspector loads its own page first, and a busy inspector may drop keys.
try_navigation() {
  local cmd=$1 pattern=$2 tries=$3
  for _ in $(seq "$tries"); do
    xdotool mousemove --window "$main_win" 300 $((height - 14)) click 1
    sleep 0.2
    xdotool key ctrl+a BackSpace
    # (Each command ends with ";": a completion list, open after a name, would take the Return.)
    xdotool type --delay 40 "$cmd"
    xdotool key Return
    wait_for '[ "$(trace_count "$pattern")" -gt 0 ]' 4 && return 0
  done
  fail "no refusal in the trace after: $cmd"
  return 1
}
try_navigation "location.href = 'data:text/html,gone';" '^navigation-blocked main data:text/html,gone' 15
try_navigation "location.href = URL.createObjectURL(new Blob());" \
  '^navigation-blocked main blob:' 8
try_navigation "location.href = 'about:blank';" '^navigation-blocked main about:blank' 8
try_navigation "location.href = 'data:text/plain,gone';" '^navigation-blocked main data:text/plain,gone' 8
# Back to the page (the inspector keeps the keys while its console has the focus).
xdotool mousemove --window "$main_win" 640 380 click 1
[ "$(title)" = "form.html - Zentrivox" ] || fail "title \"$(title)\" after the navigations"
save "after the navigations"
import -window root "$work/shot.png" 2>/dev/null

kill -9 -- -"$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=""
if [ "$failures" -ne 0 ]; then
  echo "--- trace"; cat "$ZVX_TRACE"; echo "--- output"; tail -20 "$work/out.txt"
  [ -n "${ZVX_SMOKE_SHOT:-}" ] && cp "$work/shot.png" "$ZVX_SMOKE_SHOT"
  exit 1
fi
echo "frame safety smoke test passed"
