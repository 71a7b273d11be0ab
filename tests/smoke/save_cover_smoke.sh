#!/bin/bash
# The busy cover of a long save with the real editor under a virtual X
# server. A long document is opened and saved with Ctrl+S while the backup
# store's lock is held, so the save waits in its backup for as long as the
# test wants: the window's own cover is on screen meanwhile (the veil over
# the canvas, the dark box with its text) and takes the clicks (a click on
# the toolbar's "表示" switch changes nothing). Once the lock goes, the save
# ends, the file holds the document and the cover is gone. A save that
# fails (the document's folder removed) takes the cover away too, and its
# error dialog can be answered.
#
#   save_cover_smoke.sh path/to/zentrivox
set -u
exe=$(realpath "$1")
source "$(dirname "$0")/smoke_kit.sh"
smoke_under_xvfb 1600x1000x24

smoke_workspace
export GDK_BACKEND=x11 ZVX_TRACE="$work/trace.txt"
app="$APPDATA/Quarnelbury/Zentrivox"
docs="$work/docs"
mkdir -p "$docs"
doc="$docs/long.html"
# About 1.5 MB: long enough for the cover to come at once.
paragraphs_doc "$doc" 20000 "の本文です。保存のあいだ覆いが出るかを確かめる文です。"

trace_has() { grep -qE "$1" "$ZVX_TRACE" 2>/dev/null; }
shot() { import -window "$main_win" "$work/$1.png" 2>/dev/null; }
# The colour of one pixel of a shot, as "r,g,b".
pixel() { convert "$work/$1.png" -crop "1x1+$2+$3" +repage -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info: 2>/dev/null; }
# How many pixels of the busy box's colour (#323232) a shot has around the
# window's centre.
box_pixels() {
  convert "$work/$1.png" -gravity center -crop 240x120+0+0 +repage -format %c histogram:info: 2>/dev/null |
    awk '/#323232/ { n += $1 } END { print n + 0 }'
}
# The toolbar's left end (the edit / view switch), to compare between shots.
toolbar() { convert "$work/$1.png" -crop 260x40+0+28 +repage -format '%#' info: 2>/dev/null; }
# A spot of the canvas beside the page.
margin_x=40 margin_y=600

open_document "$doc" || exit 1
wait_for 'trace_has "^cover-hidden main"' 10  # the open's own cover
sleep 1
shot before
plain=$(pixel before "$margin_x" "$margin_y")
[ "$(box_pixels before)" -lt 200 ] || fail "a busy box is up before the save"

# 1. The save held in its backup: the cover is up and takes the clicks.
store="$app/backup"
mkdir -p "$store"
exec 9>"$store/index.jsonl.lock"
flock 9 || fail "the backup store's lock could not be taken"
xdotool key ctrl+s
wait_for 'trace_has "^cover-drawn main"' 20 || fail "no cover drawn after Ctrl+S"
trace_has "^cover-asked main now" || fail "the cover of a long save did not come at once"
wait_for 'trace_has "^command backup_file|^main save-step serialised"' 10
shot during
[ "$(pixel during "$margin_x" "$margin_y")" != "$plain" ] || fail "no veil over the canvas during the save"
[ "$(box_pixels during)" -ge 200 ] || fail "no busy box at the window's centre during the save"
trace_has "^main save-step written" && fail "the save did not wait for the held backup"
# The view switch of the toolbar ("表示"), under the cover: the click must
# not reach it. The pointer then leaves the toolbar, whose tooltip would
# lie over the shots.
view_click() { xdotool mousemove --window "$main_win" 97 48 click 1 mousemove --window "$main_win" 700 600; }
view_click
sleep 0.5
exec 9>&-  # the lock goes with the descriptor
wait_for 'trace_has "^main save-step written"' 30 || fail "the save did not end once the backup could go on"
wait_for '[ "$(grep -c "^cover-hidden main" "$ZVX_TRACE")" -ge 2 ]' 10 || fail "the cover stayed after the save"
sleep 0.5
shot after
[ "$(pixel after "$margin_x" "$margin_y")" = "$plain" ] || fail "the canvas is still veiled after the save"
[ "$(box_pixels after)" -lt 200 ] || fail "the busy box is still up after the save"
[ "$(toolbar after)" = "$(toolbar before)" ] || fail "a click under the cover reached the toolbar"
# The same click without the cover does switch the view (and back).
view_click
sleep 1
shot switched
[ "$(toolbar switched)" != "$(toolbar before)" ] || fail "the click on the view switch does nothing even without the cover"
xdotool mousemove --window "$main_win" 40 48 click 1 mousemove --window "$main_win" 700 600
grep -q "段落 20000 の本文です" "$doc" || fail "the saved file lacks the document's end"
find "$store" -type f -name '*_long.html' | grep -q . || fail "no backup of the file before the save"

# 2. A save that fails (where the document's folder was, a file now): the
#    cover goes with it, and the error's dialog can be answered.
mv "$docs" "$work/moved"
: >"$docs"
xdotool key ctrl+s
wait_for '[ "$(grep -c "^cover-asked main now" "$ZVX_TRACE")" -ge 2 ]' 20 || fail "no cover for the second save"
wait_for dimmed 20 || fail "no error dialog after the failed save"
[ "$(grep -c "^cover-hidden main" "$ZVX_TRACE")" -ge 3 ] || fail "the cover stayed with the failed save's error"
shot failed
[ "$(box_pixels failed)" -lt 200 ] || fail "the busy box is up over the failed save's error"
xdotool key ctrl+Return
wait_for clear_screen 10 || fail "the failed save's error could not be answered"
shot answered
[ "$(pixel answered "$margin_x" "$margin_y")" = "$plain" ] || fail "the canvas is veiled after the failed save"

[ -n "${ZVX_SMOKE_SHOTS:-}" ] && cp "$work"/*.png "$ZVX_SMOKE_SHOTS/" 2>/dev/null
[ "$failures" = 0 ] && echo "save cover smoke: ok"
exit "$failures"
