# What every smoke script of the real editor starts with; sourced, not run.
#
#   source "$(dirname "$0")/smoke_kit.sh"
#   smoke_under_xvfb 1920x1080x24   # once: the script again, inside Xvfb
#   smoke_workspace                 # $work, $pid, fail, clean-up at exit
#   wait_for COND SECONDS           # true once the shell condition holds
#   first_window EXE LOG            # one start to its main window, in Xvfb
#   start_editor NAME READY ARGS... # the editor started: $pid, $main_win
#   paragraphs_doc FILE COUNT TEXT  # a document of COUNT numbered paragraphs
#   open_document DOC               # the editor on DOC, ready for keys
#   dimmed [WIN], clear_screen [WIN] # a page dialog's backdrop is up / gone
#   drag_onto X Y KIND ITEM...      # a drag from drag_source.py to a point

# Runs the calling script again inside a virtual X server of the given
# screen, once; the inner run goes on past this call. Needs $exe.
smoke_under_xvfb() {
  if [ -z "${ZVX_SMOKE_INNER:-}" ]; then
    export ZVX_SMOKE_INNER=1
    exec xvfb-run -a -s "-screen 0 $1" bash "$0" "$exe"
  fi
}

# A temporary folder for the run ($work) holding the editor's app-data and
# desktop data folders, so nothing reaches the real home (the first start
# writes the file manager's entry); the editor started last, as a process
# group in $pid, is killed at exit with the folder removed. fail counts a
# failure in $failures.
smoke_workspace() {
  work=$(mktemp -d)
  pid=""
  trap 'smoke_cleanup' EXIT
  export APPDATA="$work/appdata" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
  failures=0
}
smoke_cleanup() {
  [ -n "$pid" ] && kill -9 -- -"$pid" 2>/dev/null
  rm -rf "$work"
}
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Polls a shell condition every tenth of a second; false when it has not
# held within the given seconds.
wait_for() {
  local cond=$1 secs=$2
  for _ in $(seq $((secs * 10))); do
    eval "$cond" && return 0
    sleep 0.1
  done
  return 1
}

# Starts the editor EXE under a virtual X server of its own, waits until
# its main window is shown (read from $ZVX_TRACE) and ends it: a first
# start and nothing more, its output in LOG. False when no window came.
first_window() {
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$1" >"$2" 2>&1 & pid=$!
    for _ in $(seq 300); do grep -q "^window-shown main " "$ZVX_TRACE" 2>/dev/null && break; sleep 0.1; done
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; true' _ "$1" "$2"
  grep -q "^window-shown main " "$ZVX_TRACE" 2>/dev/null
}

# Starts the editor ($exe) with the arguments in a process group of its own
# (windows it starts join the group), its trace in $work/trace-NAME.txt, and
# waits for the trace line READY (grep -E) that ends its start-up; sets pid
# and main_win.
start_editor() {
  export ZVX_TRACE="$work/trace-$1.txt"
  local ready=$2
  shift 2
  setsid "$exe" "$@" >>"$work/out.txt" 2>&1 &
  pid=$!
  wait_for 'grep -qE "$ready" "$ZVX_TRACE" 2>/dev/null' 30 || fail "start-up did not reach /$ready/"
  main_win=""
  wait_for 'main_win=$(xdotool search --all --pid "$pid" --onlyvisible --name "Zentrivox" 2>/dev/null | head -1); [ -n "$main_win" ]' 10 ||
    fail "no main window"
  xdotool windowfocus --sync "$main_win" 2>/dev/null
}

# Writes a document of COUNT paragraphs to FILE, the paragraph N reading
# "段落 N " followed by TEXT.
paragraphs_doc() {
  local py=python3
  [ -x /usr/bin/python3 ] && py=/usr/bin/python3
  "$py" - "$@" <<'EOF'
import sys
path, count, text = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(path, "w", encoding="utf-8") as f:
    f.write('<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8"><title>doc</title></head>'
            '<body class="tc-slate td-comfort"><div class="page"><div class="page-body">\n')
    for i in range(1, count + 1):
        f.write("<p>段落 %d %s</p>\n" % (i, text))
    f.write("</div></div></body></html>\n")
EOF
}

# Starts the editor ($exe) on the document DOC (its trace in $ZVX_TRACE),
# waits for the end of its start-up and for its window, named by the
# document, and clicks the canvas beside the page, so that the page has
# the keys; sets pid and main_win. False when it did not get so far.
open_document() {
  setsid "$exe" "$1" >"$work/out.txt" 2>&1 &
  pid=$!
  wait_for 'grep -q "^command backup_prune" "$ZVX_TRACE" 2>/dev/null' 60 ||
    { fail "start-up did not end"; cat "$work/out.txt"; return 1; }
  main_win=""
  local name
  name=$(basename "$1")
  wait_for 'main_win=$(xdotool search --all --pid "$pid" --onlyvisible --name "$name" 2>/dev/null | head -1); [ -n "$main_win" ]' 30 ||
    { fail "the document did not open"; return 1; }
  xdotool windowactivate --sync "$main_win" 2>/dev/null || xdotool windowfocus --sync "$main_win" 2>/dev/null
  xdotool mousemove --window "$main_win" 40 500 click 1
}

# Mean brightness (0..1) of a patch of the canvas's left margin of the
# window (default $main_win): a page dialog's dimmed backdrop halves it.
margin_brightness() {
  import -window "${1:-$main_win}" -crop 30x30+15+600 +repage -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null
}
dimmed() { awk -v b="$(margin_brightness "$@")" 'BEGIN { exit !(b != "" && b < 0.6) }'; }
clear_screen() { awk -v b="$(margin_brightness "$@")" 'BEGIN { exit !(b != "" && b > 0.8) }'; }

# Drags from a source window at the top left of the screen (drag_source.py
# KIND ITEM..., as a file manager or a browser offers a drag) to the point
# X Y, and waits for the source to end. Needs $work.
smoke_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
drag_onto() {
  local tx=$1 ty=$2
  shift 2
  local py=python3
  [ -x /usr/bin/python3 ] && py=/usr/bin/python3  # the system's, with python3-gi
  "$py" "$smoke_dir/drag_source.py" "$@" >"$work/source.txt" 2>&1 &
  local src=$!
  for _ in $(seq 100); do grep -q ready "$work/source.txt" && break; sleep 0.1; done
  sleep 0.3
  xdotool mousemove --sync 80 80
  xdotool mousedown 1
  local x y
  for i in $(seq 1 20); do
    x=$((80 + (tx - 80) * i / 20)); y=$((80 + (ty - 80) * i / 20))
    xdotool mousemove "$x" "$y"
    sleep 0.05
  done
  # A few small moves over the window: the answer to each comes back.
  for i in 1 2 3 4 5 6; do xdotool mousemove $((tx + i)) $((ty + i)); sleep 0.1; done
  xdotool mouseup 1
  for _ in $(seq 100); do kill -0 "$src" 2>/dev/null || break; sleep 0.1; done
  kill "$src" 2>/dev/null
  wait "$src" 2>/dev/null
}
