#!/bin/bash
# Smoke test of the save road with the real editor under a virtual X server:
# an edit through the page marks the title, the recovery copy follows 5 s
# later, a change made outside brings the reload question, Ctrl+S writes
# the file with a backup of its previous content and no temporary file,
# printing to a PDF file yields the document's pages, after kill -9 a
# new start offers the recovery copy and restores it, and FIFOs planted
# where the editor reads its own data neither hang it nor lose an edit.
#
#   saveroad_smoke.sh path/to/zentrivox
#
# A dialog of the page is recognised by its dimmed backdrop (the page tests
# check the dialogs' texts); its primary button is pressed with Ctrl+Enter.
set -u
exe=$(realpath "$1")
source "$(dirname "$0")/smoke_kit.sh"
smoke_under_xvfb 1920x1080x24

smoke_workspace
app="$APPDATA/Quarnelbury/Zentrivox"
docs="$work/docs"
mkdir -p "$docs"
a="$docs/a.html"
note() { echo "-- $*"; }

# A document long enough for more than one printed page.
{
  printf '<!DOCTYPE html>\n<html lang="ja">\n<head>\n<meta charset="UTF-8">\n<title>a</title>\n</head>\n<body>\n'
  printf '<div class="page">\n<h1>見出し</h1>\n<p>最初の段落です。</p>\n'
  for i in $(seq 2 90); do printf '<p>段落 %d の本文です。印刷すると複数のページになります。</p>\n' "$i"; done
  printf '</div>\n</body>\n</html>\n'
} >"$a"

# Polls a condition (a shell command) every 0.1 s for up to $2 seconds.

trace_has() { grep -qE "$1" "$ZVX_TRACE" 2>/dev/null; }
title() { xdotool getwindowname "$main_win" 2>/dev/null; }
expect_title() {
  want=$1
  wait_for '[ "$(title)" = "$want" ]' 10 || fail "title \"$(title)\", expected \"$want\""
}


# Starts the editor and waits for the trace line that ends its start-up.
start() { start_editor "$@"; }

# Types text at the end of the first paragraph (double-click edits in
# place) and ends the edit with Ctrl+Enter. The web view hands key events
# to the page one at a time and mouse events on their own, so a click can
# overtake keys a busy page has not taken yet and end the edit without
# them; a key that ends the edit comes after every key typed. The pause
# leaves a busy machine time to open the field.
edit() {
  xdotool mousemove --window "$main_win" 200 207 click --repeat 2 --delay 80 1
  sleep 2.5
  xdotool key End
  xdotool type --delay 40 "$1"
  xdotool key ctrl+Return
}

copy_of() { echo "$app/recovery/$1.html"; }

cd "$docs" || exit 1

# 1. Open, edit: the title marks the document; 5 s later the recovery copy.
start first '^command backup_prune' "$a"
expect_title "a.html - Zentrivox"
edit "abc"
expect_title "*a.html - Zentrivox"
wait_for '[ -f "$(copy_of "$pid")" ]' 15
if [ -f "$(copy_of "$pid")" ]; then
  if ! wait_for 'grep -q abc "$(copy_of "$pid")"' 10; then
    fail "the recovery copy lacks the edit"
    grep -o '<p>最初の段落[^<]*' "$(copy_of "$pid")" | head -1
  fi
else
  fail "no recovery copy 15 s after the edit"
fi

# 2. A change made outside: the reload question within about 6 s; reloading
#    makes the document clean and its copy goes.
printf '<!-- appended outside -->\n' >>"$a"
t0=$(date +%s.%N)
if wait_for dimmed 8; then
  note "reload question after $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
  xdotool key ctrl+Return
  expect_title "a.html - Zentrivox"
  wait_for '[ ! -f "$(copy_of "$pid")" ]' 5 || fail "the recovery copy stayed after the reload"
else
  fail "no reload question within 8 s of the outside change"
fi
wait_for clear_screen 5 || fail "a dialog stayed open"

# 3. Ctrl+S right after the typing: the "*" goes, the file holds every key
#    typed before it, the previous content is a backup, and no temporary
#    file is left.
edit "def"
expect_title "*a.html - Zentrivox"
cp "$a" "$work/previous.html"
xdotool key ctrl+s
expect_title "a.html - Zentrivox"
grep -q 'def' "$a" || { fail "the saved file lacks the edit"; import -window root /tmp/dbg-step3.png; grep -o '<p>最初の段落[^<]*' "$a"; }
leftovers=$(find "$docs" -name '*.tmp' | wc -l)
[ "$leftovers" = 0 ] || fail "$leftovers temporary files left"
found=""
while IFS= read -r f; do cmp -s "$f" "$work/previous.html" && found=$f; done < <(find "$app/backup" -type f ! -name '*.jsonl' ! -name '*.json' 2>/dev/null)
[ -n "$found" ] || fail "no backup holds the content before the save"

# 4. Ctrl+P, "Print to File" in the print dialog: the document's pages,
#    without the application around them.
if command -v pdftoppm >/dev/null && command -v pdftotext >/dev/null; then
  xdotool key ctrl+p
  print_win=""
  wait_for 'print_win=$(xdotool search --all --pid "$pid" --onlyvisible --name "^Print$" 2>/dev/null | head -1); [ -n "$print_win" ]' 10
  if [ -n "$print_win" ]; then
    # The printer row, then the Print button, at their places in the dialog.
    xdotool mousemove --window "$print_win" 82 86 click 1
    sleep 0.5
    xdotool mousemove --window "$print_win" 579 486 click 1
    if wait_for '[ -s "$docs/output.pdf" ] && pdfinfo "$docs/output.pdf" >/dev/null 2>&1' 20; then
      pages=$(pdfinfo "$docs/output.pdf" | awk '/^Pages:/ { print $2 }')
      [ "${pages:-0}" -ge 2 ] || fail "the PDF has ${pages:-no} pages"
      pdftoppm -r 30 -png "$docs/output.pdf" "$work/page"
      [ "$(ls "$work"/page-*.png 2>/dev/null | wc -l)" = "${pages:-x}" ] || fail "pdftoppm did not render every page"
      text=$(pdftotext "$docs/output.pdf" - 2>/dev/null)
      # (The extracted text may carry CJK radicals for some kanji; these words come through.)
      grep -aq "段落 90 の" <<<"$text" || fail "the PDF lacks the document's last paragraph: $(head -c 300 <<<"$text")"
      grep -aq 'パーツを追加' <<<"$text" && fail "the PDF shows the toolbar"
      note "printed $pages pages"
    else
      fail "no PDF written"
    fi
    wait_for '[ "$(grep -c "^command set_printing ok" "$ZVX_TRACE")" -ge 2 ]' 5 || fail "printing flag not set and cleared"
  else
    fail "no print dialog"
  fi
else
  note "pdftoppm or pdftotext missing: printing not checked"
fi

# 5. An unsaved edit, its copy, then kill -9.
xdotool windowfocus --sync "$main_win" 2>/dev/null
edit "ghi"
expect_title "*a.html - Zentrivox"
# The copy follows the edit after a quiet while; on a busy machine it can
# take longer than that, so the kill waits for the copy to hold the edit.
wait_for 'grep -q ghi "$(copy_of "$pid")" 2>/dev/null' 30 || fail "no recovery copy with the last edit before the kill"
kill -9 "$pid"
wait "$pid" 2>/dev/null
kill -9 -- -"$pid" 2>/dev/null
old=$pid

# 6. A new start offers the copy; "復元する" restores it as this process's own.
start second '^command list_recoveries ok'
if wait_for dimmed 10; then
  xdotool key ctrl+Return
  wait_for 'trace_has "^command adopt_recovery ok"' 5 || fail "the copy was not adopted"
  expect_title "*a.html - Zentrivox"
  [ -f "$(copy_of "$old")" ] && fail "the old process's copy is still there"
  grep -q 'ghi' "$(copy_of "$pid")" 2>/dev/null || fail "the adopted copy lacks the last edit"
else
  fail "no recovery offer after the restart"
fi
kill -9 -- -"$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=""

# 7. A FIFO (which a blocking open would wait on for ever) in each of the
#    editor's own folders: icons, templates, recovery copies and the backup
#    index. The editor starts, says which files it left out, and Ctrl+S
#    writes the edit; the backup that cannot be made is reported at once.
rm -rf "$app/recovery" "$app/backup"
mkdir -p "$app/icons" "$app/Templates/cat" "$app/recovery" "$app/backup"
for f in icons/x.svg Templates/cat/x.html recovery/99999.json recovery/99999.lock backup/index.jsonl; do
  mkfifo "$app/$f"
done
start third '^command backup_prune' "$a"
expect_title "a.html - Zentrivox"
wait_for 'grep -q "ICONS: 読めないファイルを飛ばしました .*icons/x.svg" "$work/out.txt"' 5 ||
  fail "the FIFO among the icons was not reported"
edit "jkl"
expect_title "*a.html - Zentrivox"
xdotool key ctrl+s
expect_title "a.html - Zentrivox"
grep -q 'jkl' "$a" || fail "the save beside a FIFO backup index lacks the edit"
wait_for 'trace_has "^command backup_file err .*index.jsonl"' 5 || fail "the failed backup was not reported"
[ -p "$app/backup/index.jsonl" ] || fail "the FIFO index was replaced"
kill -9 -- -"$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=""

if [ "$failures" -ne 0 ]; then
  echo "--- trace"; cat "$ZVX_TRACE"; echo "--- output"; cat "$work/out.txt"
  exit 1
fi
echo "save road smoke test passed"
