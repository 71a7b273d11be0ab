#!/usr/bin/env bash
# End-to-end conversion of a generated 100,000-stroke EPS: the editor's
# --eps-selftest (read, interpret, SVG, data URI, write) against Ghostscript
# rendering the same file with -sDEVICE=png16m -r72. Prints wall time (best
# of RUNS) and peak resident memory of each, and the ratios.
#   bench/eps/strokes_vs_gs.sh [path/to/zentrivox] [RUNS] [STROKES]
set -euo pipefail
editor="${1:-build/bin/zentrivox}"
runs="${2:-3}"
strokes="${3:-100000}"
command -v gs >/dev/null || { echo "gs is not installed" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed to measure memory" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
eps="$work/strokes.eps"

# Lines of varying colour, width, cap and dash over a 1000 x 1000 page; a
# fixed linear congruential generator keeps the file the same every run.
awk -v n="$strokes" 'BEGIN {
  print "%!PS-Adobe-3.0 EPSF-3.0"
  print "%%BoundingBox: 0 0 1000 1000"
  print "%%EndComments"
  print "/s { moveto lineto stroke } bind def"
  seed = 12345
  for (i = 0; i < n; i++) {
    if (i % 100 == 0) {
      seed = (seed * 1103515245 + 12345) % 2147483648; r = (seed % 1000) / 1000
      seed = (seed * 1103515245 + 12345) % 2147483648; g = (seed % 1000) / 1000
      seed = (seed * 1103515245 + 12345) % 2147483648; b = (seed % 1000) / 1000
      printf "%.3f %.3f %.3f setrgbcolor %.2f setlinewidth %d setlinecap\n", r, g, b, 0.25 + (i % 700) / 200, (i / 100) % 3
    }
    if (i % 1000 == 500) print "[" (i % 7 + 1) " 2] 0 setdash"
    if (i % 1000 == 0) print "[] 0 setdash"
    seed = (seed * 1103515245 + 12345) % 2147483648; x1 = seed % 100000 / 100
    seed = (seed * 1103515245 + 12345) % 2147483648; y1 = seed % 100000 / 100
    seed = (seed * 1103515245 + 12345) % 2147483648; x2 = x1 + (seed % 6000) / 100 - 30
    seed = (seed * 1103515245 + 12345) % 2147483648; y2 = y1 + (seed % 6000) / 100 - 30
    printf "%.2f %.2f %.2f %.2f s\n", x2, y2, x1, y1
  }
  print "showpage"
  print "%%EOF"
}' > "$eps"

# Best wall time and the largest peak RSS (KiB) over the runs of a command.
measure() {
  python3 - "$runs" "$@" <<'PY'
import os, sys, time
runs = int(sys.argv[1]); cmd = sys.argv[2:]
best, peak = None, 0
for _ in range(runs):
    t = time.monotonic()
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1); os.dup2(fd, 2)
        os.execvp(cmd[0], cmd)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.monotonic() - t
    if os.waitstatus_to_exitcode(status) not in (0,):
        sys.exit("command failed: " + " ".join(cmd))
    best = elapsed if best is None else min(best, elapsed)
    peak = max(peak, usage.ru_maxrss)
print(f"{best:.3f} {peak}")
PY
}

read -r t_ours m_ours < <(measure env -u DISPLAY "$editor" --eps-selftest "$eps" --out "$work/out")
grep -q '^SELFTEST OK' "$work/out/eps-selftest.txt" || { cat "$work/out/eps-selftest.txt" >&2; exit 1; }
svg_bytes=$(stat -c %s "$work/out/strokes.svg")
# The editor's own start (its libraries) with nothing to convert, for scale.
read -r t_base m_base < <(measure env -u DISPLAY "$editor" --eps-selftest --out "$work/none")
read -r t_gs m_gs < <(measure gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -dEPSCrop \
  -sOutputFile="$work/gs.png" "$eps")

printf 'input: %d strokes, %d bytes; our SVG %d bytes\n' "$strokes" "$(stat -c %s "$eps")" "$svg_bytes"
printf 'zentrivox --eps-selftest : %7.3f s  peak %7d KiB\n' "$t_ours" "$m_ours"
printf '  (of which start-up      : %7.3f s  peak %7d KiB with no input)\n' "$t_base" "$m_base"
printf 'gs png16m -r72           : %7.3f s  peak %7d KiB\n' "$t_gs" "$m_gs"
awk -v a="$t_ours" -v b="$t_gs" -v c="$m_ours" -v d="$m_gs" \
  'BEGIN { printf "ratio ours / gs: time %.2f, memory %.2f\n", a / b, c / d }'
