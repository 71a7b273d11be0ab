# What every smoke script of the real editor starts with; sourced, not run.
#
#   source "$(dirname "$0")/smoke_kit.sh"
#   smoke_under_xvfb 1920x1080x24   # once: the script again, inside Xvfb
#   smoke_workspace                 # $work, $pid, fail, clean-up at exit
#   wait_for COND SECONDS           # true once the shell condition holds
#   first_window EXE LOG            # one start to its main window, in Xvfb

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
