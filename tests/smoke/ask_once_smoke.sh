#!/bin/bash
# Questions asked once, with the real editor under a virtual X server:
#   - Save in ツール → 設定… with nothing changed leaves the document as it
#     was: its title gets no "*", and closing it asks nothing;
#   - a file that is already open, dropped on its window, is asked about
#     there; the new window that then opens it asks nothing more;
#   - a backup of the open file written back (ファイル → バックアップの管理…,
#     元へ戻す) is reloaded as its confirmation said, without the question
#     about a file changed by another program.
# A dialog of the page is recognised by its dimmed backdrop; its primary
# button is pressed with Ctrl+Enter. The menus are walked with F10 and the
# arrow keys.
#
#   ask_once_smoke.sh path/to/zentrivox
set -u
exe=$(realpath "$1")
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3  # the system's, with python3-gi
source "$(dirname "$0")/smoke_kit.sh"
smoke_under_xvfb 1600x1000x24

smoke_workspace
export GDK_BACKEND=x11
docs="$work/docs"
mkdir -p "$docs"
a="$docs/a.html"
printf '%s' '<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8"><title>a</title></head><body>' \
  '<div class="page"><h1>見出し</h1><p>最初の段落です。</p></div></body></html>' >"$a"
uri() { "$python" -c 'import sys, urllib.parse; print("file://" + urllib.parse.quote(sys.argv[1]))' "$1"; }

trace_has() { grep -qE "$1" "$ZVX_TRACE" 2>/dev/null; }
title_of() { xdotool getwindowname "$1" 2>/dev/null; }
expect_title() {
  local win=$1 want=$2
  wait_for '[ "$(title_of "$win")" = "$want" ]' 10 || fail "title \"$(title_of "$win")\", expected \"$want\""
}
shot() { [ -n "${ZVX_SMOKE_SHOTS:-}" ] && import -window root "$ZVX_SMOKE_SHOTS/$1.png" 2>/dev/null; }

# Starts the editor for one part of the test, with its own app-data: one
# part's recovery copy asks nothing in the next.
start() {
  export APPDATA="$work/appdata-$1"
  start_editor "$1" '^command backup_prune' "${@:2}"
  activate "$main_win"
}
stop() {
  kill -9 -- -"$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
}
activate() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null; }
# Opens the item of a native menu: the menu's place from the left, then the
# item's among its entries (separators not counted).
menu_item() {
  xdotool key F10
  sleep 0.3
  for _ in $(seq 2 "$1"); do xdotool key Right; done
  for _ in $(seq "$2"); do xdotool key Down; done
  xdotool key Return
}

# 1. Settings saved with nothing changed: the new document stays clean, and
#    the window closes without a question.
start settings
expect_title "$main_win" "無題 - Zentrivox"
menu_item 3 1  # ツール → 設定…
wait_for 'dimmed "$main_win"' 10 || fail "the settings dialog did not open"
xdotool key ctrl+Return
wait_for 'clear_screen "$main_win"' 10 || fail "the settings dialog did not close"
sleep 0.5
expect_title "$main_win" "無題 - Zentrivox"
xdotool key ctrl+q
wait_for '! kill -0 "$pid" 2>/dev/null' 10 || { fail "closing asked about changes that were never made"; shot settings-close; stop; }
pid=""

# 2. The open file dropped on its own window: asked there once; the new
#    window opens it without asking again.
start drop "$a"
one=$main_win
expect_title "$one" "a.html - Zentrivox"
xdotool windowmove --sync "$one" 300 100 2>/dev/null
read -r mx my mw mh < <(xwininfo -id "$one" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                          /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x, y, w, h}')
tx=$((mx + mw / 2)); ty=$((my + mh / 2))
asked=""
for _ in 1 2 3 4; do
  drag_onto "$tx" "$ty" files "$(uri "$a")"
  if wait_for 'dimmed "$one"' 5; then asked=1; break; fi
done
if [ -n "$asked" ]; then
  shot drop-question
  xdotool key ctrl+Return  # 開く
  two=""
  wait_for 'two=$(xdotool search --all --onlyvisible --name " - Zentrivox$" 2>/dev/null | grep -vx "$one" | head -1); [ -n "$two" ]' 20 ||
    fail "no new window for the dropped file"
  if [ -n "$two" ]; then
    # Without a second question the new window shows the file by itself.
    expect_title "$two" "a.html - Zentrivox"
    sleep 1
    shot drop-new-window
    clear_screen "$two" || fail "the new window shows a dialog"
    trace_has '^command spawn_new_window ok' || fail "the drop did not start a window"
  fi
else
  fail "dropping the open file asked nothing in its window"
fi
stop

# 3. A backup of the open file written back: reloaded once, nothing asked.
#    A long file, so that reading it back takes a while, and the window
#    loses and regains the focus meanwhile (the watch looks at the file each
#    time): the watch must not take the restore's own write for an outside
#    change.
{
  printf '%s' '<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8"><title>a</title></head><body><div class="page"><h1>見出し</h1><p>最初の段落です。</p>'
  for i in $(seq 1 20000); do printf '<p>段落 %d の本文です。書き戻しのあとで読み込み直す長さの文書です。</p>\n' "$i"; done
  printf '%s' '</div></body></html>'
} >"$a"
start restore "$a"
expect_title "$main_win" "a.html - Zentrivox"
# An edit saved: the previous content becomes a backup.
xdotool mousemove --window "$main_win" 200 207 click --repeat 2 --delay 80 1
sleep 2.5
xdotool key End
xdotool type --delay 40 "abc"
xdotool key ctrl+Return
expect_title "$main_win" "*a.html - Zentrivox"
xdotool key ctrl+s
expect_title "$main_win" "a.html - Zentrivox"
grep -q abc "$a" || fail "the edit was not saved"
menu_item 1 14  # ファイル → バックアップの管理…
wait_for 'trace_has "^command backup_list ok"' 10 || fail "the backup dialog did not open"
sleep 1
shot backup-dialog
# The row's 元へ戻す, at its place in the dialog of a window of this size.
read -r bx by < <(xwininfo -id "$main_win" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')
n=$(grep -c '^command backup_restore' "$ZVX_TRACE")
xdotool mousemove $((bx + 1142)) $((by + 295)) click 1
sleep 1
shot restore-question
xdotool key ctrl+Return  # 書き戻す
wait_for '[ "$(grep -c "^command backup_restore ok" "$ZVX_TRACE")" -gt "$n" ]' 10 || fail "the backup was not written back"
"$python" "$smoke_dir/drag_source.py" text other >"$work/other.txt" 2>&1 &
other=$!
for _ in $(seq 50); do grep -q ready "$work/other.txt" && break; sleep 0.1; done
other_win=$(xdotool search --all --pid "$other" --onlyvisible 2>/dev/null | head -1)
for _ in $(seq 12); do
  [ -n "$other_win" ] && activate "$other_win"
  sleep 0.1
  activate "$main_win"
  sleep 0.15
done
kill "$other" 2>/dev/null
wait_for '! grep -q abc "$a"' 5 || fail "the file still holds the edit"
# Two turns of the outside-change watch; then Escape closes the backup
# dialog, unless a question stands over it.
sleep 7
shot after-restore
xdotool key Escape
wait_for 'clear_screen "$main_win"' 5 || { fail "a question stayed open after the restore"; shot restore-asked; }
expect_title "$main_win" "a.html - Zentrivox"

if [ "$failures" -ne 0 ]; then
  for t in "$work"/trace-*.txt; do echo "--- $t"; grep -vE '^(main key-latency|call filedrop)' "$t" | tail -n 30; done
  echo "--- output"; tail -20 "$work/out.txt"
  exit 1
fi
echo "ask-once smoke test passed"
