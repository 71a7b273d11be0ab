#!/usr/bin/env bash
# Times a 20,000,000-step loop: eps-run runs `{1 pop} loop` until the step
# limit ends it; Ghostscript runs `0 1 20000000 {pop} for`. Prints both
# times (best of RUNS) and the ratio eps-run / gs.
#   bench/eps/loop_vs_gs.sh [path/to/eps-run] [RUNS]
set -euo pipefail
eps_run="${1:-build/bin/eps-run}"
runs="${2:-3}"
command -v gs >/dev/null || { echo "gs is not installed" >&2; exit 1; }

best() {  # best wall time in seconds of "$@" over $runs runs
  local b=""
  for _ in $(seq "$runs"); do
    local s e t
    s=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    e=$(date +%s.%N)
    t=$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.6f", e - s }')
    if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
  done
  echo "$b"
}

out=$("$eps_run" -e '{1 pop} loop' || true)
case "$out" in
  *20000000*) ;;
  *) echo "unexpected eps-run result: $out" >&2; exit 1 ;;
esac
t_eps=$(best "$eps_run" -e '{1 pop} loop')
t_gs=$(best gs -q -dNODISPLAY -dBATCH -dNOPAUSE -c '0 1 20000000 {pop} for')
printf 'eps-run  {1 pop} loop (20000000 steps): %.3f s\n' "$t_eps"
printf 'gs       0 1 20000000 {pop} for:        %.3f s\n' "$t_gs"
awk -v a="$t_eps" -v b="$t_gs" 'BEGIN { printf "ratio eps-run / gs: %.2f\n", a / b }'
