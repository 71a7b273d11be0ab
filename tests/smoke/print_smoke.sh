#!/bin/bash
# Smoke test of printing with the real editor under a virtual X server:
# Ctrl+P, "Print to File" in the print dialog, and the PDF's pages. The
# landscape template prints on landscape A4 with its text at the size of a
# portrait print, the portrait template on portrait A4, and Landscape chosen
# on the dialog's Page Setup tab prints the content on landscape pages. No
# page of any of them is blank.
#
#   print_smoke.sh path/to/zentrivox
#
# The dialog's rows and buttons are clicked at their places in it.
set -u
exe=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/smoke_kit.sh"
smoke_under_xvfb 1920x1080x24
for tool in pdfinfo pdftoppm pdftotext; do
  command -v "$tool" >/dev/null || { echo "$tool missing: printing not checked"; exit 0; }
done

smoke_workspace
export GDK_BACKEND=x11
docs="$work/docs"
mkdir -p "$docs"
cp "$root/templates/企画・計画/schedule-landscape.html" "$docs/landscape.html"
cp "$root/templates/ビジネス文書/report.html" "$docs/portrait.html"
note() { echo "-- $*"; }

# Starts the editor on a file, prints it through the dialog (after the
# steps in $2, run with the dialog's window in $print_win) and leaves the
# PDF as $work/$1.pdf.
print_doc() {
  local name=$1 steps=$2
  export ZVX_TRACE="$work/trace-$name.txt"
  rm -f "$docs/output.pdf"
  (cd "$docs" && exec setsid "$exe" "$docs/$name.html" >>"$work/out.txt" 2>&1) &
  pid=$!
  wait_for 'grep -q "^command backup_prune" "$ZVX_TRACE" 2>/dev/null' 20 || fail "$name: start-up did not end"
  local main_win=""
  wait_for 'main_win=$(xdotool search --all --pid "$pid" --onlyvisible --name "Zentrivox" 2>/dev/null | head -1); [ -n "$main_win" ]' 5 ||
    fail "$name: no main window"
  xdotool windowfocus --sync "$main_win" 2>/dev/null
  xdotool key ctrl+p
  print_win=""
  wait_for 'print_win=$(xdotool search --all --pid "$pid" --onlyvisible --name "^Print$" 2>/dev/null | head -1); [ -n "$print_win" ]' 10
  if [ -z "$print_win" ]; then
    fail "$name: no print dialog"
  else
    # The printer row ("Print to File"), the extra steps, the Print button.
    xdotool mousemove --window "$print_win" 82 86 click 1
    sleep 0.5
    eval "$steps"
    xdotool mousemove --window "$print_win" 579 486 click 1
    if wait_for '[ -s "$docs/output.pdf" ] && pdfinfo "$docs/output.pdf" >/dev/null 2>&1' 30; then
      mv "$docs/output.pdf" "$work/$name.pdf"
    else
      fail "$name: no PDF written"
    fi
  fi
  kill -9 -- -"$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
}

# Checks a PDF: every page of the size given (points, width x height) and
# none blank (each has pixels darker than the paper).
check_pages() {
  local name=$1 want=$2 pdf="$work/$1.pdf"
  [ -f "$pdf" ] || return
  local pages sizes
  pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
  sizes=$(pdfinfo -f 1 -l "$pages" "$pdf" | awk '/^Page +[0-9]+ size:/ { printf "%d x %d\n", $4 + 0.5, $6 + 0.5 }' | sort -u)
  [ "$sizes" = "$want" ] || fail "$name: page sizes \"$sizes\", expected \"$want\""
  pdftoppm -r 30 -gray "$pdf" "$work/$name-page"
  local n=0
  for f in "$work/$name"-page-*.pgm; do
    n=$((n + 1))
    local darkest
    darkest=$(convert "$f" -format '%[fx:minima]' info:)
    awk -v d="$darkest" 'BEGIN { exit !(d < 0.6) }' || fail "$name: page $n is blank"
  done
  [ "$n" = "$pages" ] || fail "$name: $n of $pages pages rendered"
  note "$name: $pages pages of $want pt"
}

# The median height of the words on the first page, in points.
word_height() {
  pdftotext -f 1 -l 1 -bbox "$work/$1.pdf" - 2>/dev/null |
    sed -n 's/.*yMin="\([0-9.]*\)".*yMax="\([0-9.]*\)".*/\1 \2/p' |
    awk '{ print $2 - $1 }' | sort -n | awk '{ a[NR] = $1 } END { if (NR) print a[int((NR + 1) / 2)]; else print 0 }'
}

# 1. The landscape template: landscape A4, chosen in the dialog already.
print_doc landscape ""
check_pages landscape "842 x 595"
# 2. The portrait template: portrait A4.
print_doc portrait ""
check_pages portrait "595 x 842"
# 3. The portrait template with Landscape chosen on the Page Setup tab (the
#    tab, the orientation list, the item after Portrait).
print_doc turned 'xdotool mousemove --window "$print_win" 139 18 click 1; sleep 0.7
  xdotool mousemove --window "$print_win" 517 248 click 1; sleep 0.7; xdotool key Down Return; sleep 0.7'
check_pages turned "842 x 595"

# The landscape layout is not shrunk onto the page: its words are as tall
# as a portrait print's (a 1420 px layout squeezed onto portrait paper has
# them at two thirds of that).
if [ -f "$work/landscape.pdf" ] && [ -f "$work/portrait.pdf" ]; then
  hl=$(word_height landscape) hp=$(word_height portrait)
  awk -v l="$hl" -v p="$hp" 'BEGIN { exit !(p > 0 && l >= 0.85 * p) }' ||
    fail "landscape words are $hl pt tall, portrait ones $hp pt"
  note "word height: landscape $hl pt, portrait $hp pt"
fi

if [ "$failures" -ne 0 ]; then
  echo "--- output"; cat "$work/out.txt"
  exit 1
fi
echo "print smoke test passed"
