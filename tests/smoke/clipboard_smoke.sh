#!/bin/bash
# Copying parts in the real editor under a virtual X server: what Ctrl+C,
# Ctrl+X and the context menu's コピー write must be what other programs
# read (xclip), not the web view's private pasteboard data, which its own
# copy would put over it after the key; and a second window's Ctrl+V
# pastes it.
#
#   clipboard_smoke.sh path/to/zentrivox
set -u
exe=$(realpath "$1")
source "$(dirname "$0")/smoke_kit.sh"
smoke_under_xvfb 1920x1080x24

smoke_workspace
# The second window is a process group of its own too.
trap '[ -n "${pid_two:-}" ] && kill -9 -- -"$pid_two" 2>/dev/null; smoke_cleanup' EXIT
docs="$work/docs"
mkdir -p "$docs"
a="$docs/a.html"
printf '%s' '<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8"><title>a</title></head><body>' \
  '<div class="page"><h1>見出し</h1><p>最初の段落です。</p><p>二つめの段落です。</p></div></body></html>' >"$a"

# Starts the editor as process group $1 (trace $work/trace-$1.txt); sets
# the window id in win_$1.
start() {
  local name=$1
  shift
  local trace="$work/trace-$name.txt"
  ZVX_TRACE="$trace" setsid "$exe" "$@" >>"$work/out.txt" 2>&1 &
  eval "pid_$name=$!"
  [ -z "$pid" ] && pid=$!
  wait_for "grep -q '^command backup_prune' '$trace' 2>/dev/null" 20 || fail "$name: start-up did not end"
  local w=""
  wait_for 'w=$(xdotool search --all --pid "$(eval echo \$pid_'"$name"')" --onlyvisible --name "Zentrivox" 2>/dev/null | head -1); [ -n "$w" ]' 5 ||
    fail "$name: no window"
  eval "win_$name=$w"
}
trace_count() { grep -c "$2" "$work/trace-$1.txt" 2>/dev/null; }
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
targets() { xclip -o -selection clipboard -t TARGETS 2>/dev/null | tr '\n' ' '; }
# Something else on the clipboard, so that a copy that does not arrive shows.
clear_clipboard() {
  printf 'unrelated text' | xclip -selection clipboard -i
  wait_for '[ "$(clipboard)" = "unrelated text" ]' 5 || fail "xclip could not set the clipboard"
}
activate() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null
}
# Selects the paragraph at the given window point with a single click.
select_at() {
  activate "$1"
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.8
}
shot() { [ -n "${ZVX_SMOKE_SHOTS:-}" ] && import -window "$1" "$ZVX_SMOKE_SHOTS/$2.png" 2>/dev/null; }

# The copy's text must arrive as the clipboard's text with the parts' markers.
expect_parts_on_clipboard() {
  local what=$1 text=$2
  if ! wait_for 'clipboard | grep -q "$text"' 5; then
    fail "$what: the clipboard does not hold the part (targets: $(targets); text: $(clipboard | head -c 200))"
    return
  fi
  clipboard | grep -q '<!--zvx-parts-->' || fail "$what: the parts' markers are missing"
  targets | grep -q 'UTF8_STRING' || fail "$what: no UTF8_STRING target ($(targets))"
}

start one "$a"
one=$win_one

# 1. Ctrl+C of the first paragraph.
clear_clipboard
select_at "$one" 200 207
n=$(trace_count one '^command clipboard_write_text ok')
xdotool key ctrl+c
wait_for '[ "$(trace_count one "^command clipboard_write_text ok")" -gt "$n" ]' 5 || fail "Ctrl+C: the page wrote nothing"
sleep 0.5  # the web view's own copy, had it run, comes right after the key
expect_parts_on_clipboard "Ctrl+C" "最初の段落です。"
shot "$one" copy

# 2. A second window pastes it with Ctrl+V.
start two
two=$win_two
select_at "$two" 200 207
n=$(trace_count two '^command clipboard_read_text ok')
xdotool key ctrl+v
wait_for '[ "$(trace_count two "^command clipboard_read_text ok")" -gt "$n" ]' 5 || fail "Ctrl+V: the second window read nothing"
wait_for '[ "$(xdotool getwindowname "$two" 2>/dev/null | cut -c1)" = "*" ]' 5 ||
  fail "Ctrl+V: the second window did not paste (title \"$(xdotool getwindowname "$two" 2>/dev/null)\")"
sleep 1
shot "$two" paste

# 3. Ctrl+X of the second paragraph of the first window.
clear_clipboard
select_at "$one" 200 207
xdotool key Down
sleep 0.3
xdotool key ctrl+x
sleep 0.5
expect_parts_on_clipboard "Ctrl+X" "二つめの段落です。"
wait_for '[ "$(xdotool getwindowname "$one" 2>/dev/null | cut -c1)" = "*" ]' 5 || fail "Ctrl+X: the part was not cut"

# 4. コピー from the part's context menu (Shift+F10; the seventh entry).
clear_clipboard
select_at "$one" 200 207
xdotool key shift+F10
sleep 0.5
for _ in 1 2 3 4 5 6; do xdotool key Down; done
xdotool key Return
expect_parts_on_clipboard "context menu" "最初の段落です。"

if [ "$failures" -ne 0 ]; then
  for t in "$work"/trace-*.txt; do echo "--- $t"; tail -n 40 "$t"; done
  echo "--- output"; cat "$work/out.txt"
  exit 1
fi
echo "clipboard smoke test passed"
