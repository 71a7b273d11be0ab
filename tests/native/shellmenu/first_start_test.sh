#!/bin/bash
# The real editor's first start in a fresh profile, seen by the desktop's
# own tools: the file-manager verb appears among the applications of web
# pages and Markdown, and the default application of every one of its
# types stays what `gio mime` and `xdg-mime query default` said before.
# Then the user makes the verb the default for web pages, and xdg-open in
# its generic mode (no desktop detected), like GIO, starts the editor with
# the file.
#
#   first_start_test.sh BUILD_DIR
set -u
editor=$(realpath "$1/bin/zentrivox")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
source "$(dirname "$0")/../../smoke/smoke_kit.sh"  # fail, first_window
for tool in gio xdg-mime xdg-open xvfb-run update-desktop-database; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

# A new user with nothing of their own, in a plain window-manager session.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" ZVX_TRACE="$work/trace.txt"
unset APPDATA XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID \
  MATE_DESKTOP_SESSION_ID XDG_MENU_PREFIX BROWSER
mkdir -p "$HOME"
# The system's applications: a browser for web pages and a text editor for
# Markdown, ahead of whatever this machine has installed.
sys="$work/sys/applications"
mkdir -p "$sys"
printf '[Desktop Entry]\nType=Application\nName=Browser\nExec=/bin/true %%U\nMimeType=text/html;application/xhtml+xml;\n' \
  >"$sys/test-browser.desktop"
printf '[Desktop Entry]\nType=Application\nName=Text\nExec=/bin/true %%F\nMimeType=text/markdown;text/plain;\n' \
  >"$sys/test-text.desktop"
update-desktop-database -q "$sys"
export XDG_DATA_DIRS="$work/sys:/usr/local/share:/usr/share"

types=(text/html application/xhtml+xml text/markdown)
defaults() {
  for t in "${types[@]}"; do
    echo "$t gio=$(gio mime "$t" 2>&1 | head -1 | sed 's/.*: //') xdg=$(xdg-mime query default "$t")"
  done
}
before=$(defaults)
echo "$before" | grep -q "text/html gio=test-browser.desktop xdg=test-browser.desktop" || fail "fixture: $before"

# The first start registers the verb during its setup step.
first_window "$editor" "$work/editor.log" || fail "no window: $(head -5 "$work/editor.log")"
entry="$XDG_DATA_HOME/applications/zentrivox-open.desktop"
[ -f "$entry" ] || { echo "FAIL: no entry after the first start"; exit 1; }

after=$(defaults)
[ "$after" = "$before" ] || fail "defaults changed: before
$before
after
$after"
for t in text/html text/markdown; do
  gio mime "$t" | grep -q "zentrivox-open.desktop" || fail "GIO does not offer the verb for $t: $(gio mime "$t")"
done

# The user chooses the verb for web pages; xdg-open's generic mode runs it.
xdg-mime default zentrivox-open.desktop text/html
[ "$(xdg-mime query default text/html)" = zentrivox-open.desktop ] || fail "xdg-mime default did not take"
printf '<!doctype html><html><head><title>p</title></head><body><p>from xdg-open</p></body></html>' >"$work/page.html"
for opener in "xdg-open" "gio open"; do
  : >"$ZVX_TRACE"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    $1 "$2/page.html" >"$2/open.log" 2>&1 & opener=$!
    for _ in $(seq 300); do grep -q "^command read_text_file ok" "$ZVX_TRACE" 2>/dev/null && break; sleep 0.1; done
    pgrep -f -x "$3 $2/page.html" >"$2/started.txt"
    for pid in $(cat "$2/started.txt"); do kill "$pid"; done
    wait "$opener" 2>/dev/null; true' _ "$opener" "$work" "$editor"
  [ -s "$work/started.txt" ] || fail "$opener did not start the editor with the file: $(cat "$work/open.log")"
  grep -q "^command read_text_file ok" "$ZVX_TRACE" || fail "$opener: the editor did not read the file"
done

[ "$failures" = 0 ] || exit 1
echo "first start keeps the defaults; xdg-open and gio open run the verb"
