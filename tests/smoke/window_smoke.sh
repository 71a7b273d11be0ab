#!/bin/bash
# Smoke test of the real editor under a virtual X server: the main window
# placed from the state file (and cascaded), the file-drop window off
# screen, the page loaded from the embedded table, a page-to-native round
# trip, a menu key reaching the page, and a clean exit with the geometry
# saved.
#
#   window_smoke.sh path/to/zentrivox
set -u
exe=$(realpath "$1")
if [ -z "${ZVX_SMOKE_INNER:-}" ]; then
  export ZVX_SMOKE_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$exe"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export APPDATA="$work/appdata" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
state="$APPDATA/Quarnelbury/Zentrivox/ZentrivoxState.json"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Waits until the trace holds a line matching the pattern (grep -E).
wait_trace() {
  for _ in $(seq 200); do
    grep -qE "$1" "$ZVX_TRACE" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no trace line /$1/"
  return 1
}

# "x y width height" of an X window, from xwininfo.
window_rect() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                          /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x, y, w, h}'
}

# Starts the editor in a process group of its own (further windows it
# spawns are ended with it); sets pid and main_win.
start() {
  export ZVX_TRACE="$work/trace-$1.txt"
  shift
  setsid "$exe" "$@" >"$work/out.txt" 2>&1 &
  pid=$!
  wait_trace '^window-shown main ' || return 1
  main_win=""
  for _ in $(seq 50); do
    main_win=$(xdotool search --all --pid "$pid" --onlyvisible --name '^Zentrivox$' 2>/dev/null | head -1)
    [ -n "$main_win" ] && break
    sleep 0.1
  done
  [ -n "$main_win" ] || fail "no main window"
}

# Ctrl+Q in the main window; the process must end with 0.
quit_with_keys() {
  xdotool windowfocus --sync "$main_win" 2>/dev/null
  xdotool key ctrl+q
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "still running after Ctrl+Q"
    kill -- -"$pid" 2>/dev/null
  fi
  wait "$pid"
  code=$?
  [ "$code" = 0 ] || fail "exit code $code"
  kill -- -"$pid" 2>/dev/null  # further windows started by the page
  return 0
}

# 1. First start: centred at the configured size; page, round trip, menu key.
start first
wait_trace '^main page-loaded /index\.html'
wait_trace '^filedrop page-loaded /drop\.html'
# The file-drop page shares the main page's web process: it loads only once
# the main page is ready.
ready_line=$(grep -n '^main page-ready ' "$ZVX_TRACE" | head -1 | cut -d: -f1)
drop_line=$(grep -n '^filedrop page-loaded ' "$ZVX_TRACE" | head -1 | cut -d: -f1)
[ -n "$ready_line" ] && [ "$ready_line" -lt "$drop_line" ] || fail "file-drop page loaded before the main page was ready"
grep -q '^window-shown main 1280x860$' "$ZVX_TRACE" || fail "main not shown at 1280x860"
# A call from a page through the native bridge and back.
wait_trace '^(command [a-z_]+ ok|call (main|filedrop) plugin:event\|listen ok)'
drop_win=$(xdotool search --all --pid "$pid" --name '^ファイルをドロップ$' | head -1)
if [ -n "$drop_win" ]; then
  read -r dx dy dw dh <<<"$(window_rect "$drop_win")"
  [ "$dx $dy" = "-20000 -20000" ] || fail "file-drop window at $dx,$dy"
else
  fail "no file-drop window"
fi
read -r mx my mw mh <<<"$(window_rect "$main_win")"
[ "$mw" = 1280 ] || fail "main window width $mw"
[ "$mx" = 320 ] || fail "main window not centred: x=$mx"
xdotool windowfocus --sync "$main_win" 2>/dev/null
# Ctrl+N reaches the page first, which opens a new window itself; before
# the page has its keys, the menu's accelerator takes it.
xdotool key ctrl+n
wait_trace '^(command spawn_new_window ok|event main menu "new")$'
# The switches the editor sets for its own start (the GL probes it has no
# use for) stay its own: the program it starts inherits none of them.
child=""
for _ in $(seq 50); do
  child=$(pgrep -g "$pid" -x zentrivox | grep -vx "$pid" | head -1)
  [ -n "$child" ] && break
  sleep 0.1
done
if [ -n "$child" ]; then
  inherited=$(tr '\0' '\n' <"/proc/$child/environ" | grep -E '^(GDK_GL|WEBKIT_DISABLE_DMABUF_RENDERER)=')
  [ -z "$inherited" ] || fail "the new window's process inherited: $inherited"
else
  fail "no process for the new window"
fi
quit_with_keys
grep -q '"width": 1280' "$state" 2>/dev/null || fail "geometry not saved: $(cat "$state" 2>/dev/null)"

# 2. Saved geometry is applied as saved.
printf '%s' '{"window":{"x":100,"y":100,"width":1200,"height":800,"maximized":false}}' >"$state"
start saved
grep -q '^window-shown main 1200x800$' "$ZVX_TRACE" || fail "saved size not applied"
read -r mx my mw mh <<<"$(window_rect "$main_win")"
[ "$mx $my $mw" = "100 100 1200" ] || fail "saved geometry: at $mx,$my width $mw"
quit_with_keys

# 3. --cascade 2 moves it by two steps of 36 px.
printf '%s' '{"window":{"x":100,"y":100,"width":1200,"height":800,"maximized":false}}' >"$state"
start cascade --cascade 2
read -r mx my mw mh <<<"$(window_rect "$main_win")"
[ "$mx $my" = "172 172" ] || fail "cascade: at $mx,$my"
quit_with_keys

if [ "$failures" -ne 0 ]; then
  echo "--- last trace"; cat "$ZVX_TRACE"; echo "--- output"; cat "$work/out.txt"
  exit 1
fi
echo "window smoke test passed"
