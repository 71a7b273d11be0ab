#!/bin/bash
# The test driver's plain command road loads no library that only the page
# host (libsoup, GIO) or a window (GTK, WebKit) needs, neither at start nor
# by dlopen during a call; --serve loads the host module and serves, also
# from a copy of the driver in another folder.
#
#   invoke_libraries_test.sh ZVX_INVOKE
set -u
exe=$1
work=$(mktemp -d)
host=
trap '[ -n "$host" ] && kill "$host" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
unwanted='lib(soup|gio|gobject|glib|gmodule|gtk|gdk|webkit|javascriptcoregtk)[-.]'

linked=$(ldd "$exe") || fail "ldd: $linked"
hits=$(printf '%s\n' "$linked" | grep -E "$unwanted")
[ -z "$hits" ] || fail "linked: $hits"

# LD_DEBUG=files names every object the loader opens, dlopen included.
out=$(LD_DEBUG=files LD_DEBUG_OUTPUT="$work/files" "$exe" md_to_html '{"text":"*a*"}')
[ "$out" = 'OK "<p><em>a</em></p>\n"' ] || fail "md_to_html answered: $out"
hits=$(cat "$work"/files.* | grep -E "file=[^ ]*$unwanted" | head -3)
[ -z "$hits" ] || fail "loaded during a call: $hits"

# Serves: the first line is the page URL, and the page is there.
serve() {
  rm -f "$work/url"
  "$1" --serve 0 >"$work/url" 2>"$work/serve.err" &
  host=$!
  for _ in $(seq 100); do [ -s "$work/url" ] && break; sleep 0.1; done
  url=$(head -1 "$work/url")
  case "$url" in
    http://127.0.0.1:*/index.html\?token=*)
      curl -sf -o /dev/null "$url" || fail "$2: the page is not served at $url" ;;
    *) fail "$2: no URL: $url $(cat "$work/serve.err")" ;;
  esac
  kill "$host"; wait "$host" 2>/dev/null; host=
}
serve "$exe" "the build's driver"
mkdir -p "$work/elsewhere"
cp "$exe" "$work/elsewhere/zvx-invoke"
serve "$work/elsewhere/zvx-invoke" "a copy of the driver"

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
