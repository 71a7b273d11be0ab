#!/bin/bash
# The test driver's plain command road loads no library that only the page
# host (libsoup, GIO), a window (GTK, WebKit) or the image commands (the
# codecs' module and its libraries) need, neither at start nor by dlopen
# during a call; an image command loads the codec module and answers, also
# from a copy of the driver in another folder, and one whose module cannot
# be loaded fails with the loader's text; --serve loads the host module and
# serves, also from a copy of the driver.
#
#   invoke_libraries_test.sh ZVX_INVOKE
set -u
exe=$1
work=$(mktemp -d)
host=
trap '[ -n "$host" ] && kill "$host" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
unwanted='(lib(soup|gio|gobject|glib|gmodule|gtk|gdk|webkit|javascriptcoregtk|png|jpeg|tiff|webp|gif|Lerc|jbig)[-.0-9]|zvx-image-codecs)'

linked=$(ldd "$exe") || fail "ldd: $linked"
hits=$(printf '%s\n' "$linked" | grep -E "$unwanted")
[ -z "$hits" ] || fail "linked: $hits"

# LD_DEBUG=files names every object the loader opens, dlopen included.
out=$(LD_DEBUG=files LD_DEBUG_OUTPUT="$work/files" "$exe" md_to_html '{"text":"*a*"}')
[ "$out" = 'OK "<p><em>a</em></p>\n"' ] || fail "md_to_html answered: $out"
hits=$(cat "$work"/files.* | grep -E "file=[^ ]*$unwanted" | head -3)
[ -z "$hits" ] || fail "loaded during a call: $hits"

# An image command: a 1 x 1 grey TIFF, uncompressed, comes back as PNG.
printf '%b' \
  '\x49\x49\x2a\x00\x08\x00\x00\x00\x09\x00\x00\x01\x03\x00\x01\x00' \
  '\x00\x00\x01\x00\x00\x00\x01\x01\x03\x00\x01\x00\x00\x00\x01\x00' \
  '\x00\x00\x02\x01\x03\x00\x01\x00\x00\x00\x08\x00\x00\x00\x03\x01' \
  '\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00\x06\x01\x03\x00\x01\x00' \
  '\x00\x00\x01\x00\x00\x00\x11\x01\x04\x00\x01\x00\x00\x00\x7a\x00' \
  '\x00\x00\x15\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00\x16\x01' \
  '\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00\x17\x01\x04\x00\x01\x00' \
  '\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x80' >"$work/grey.tif"
tiff_png='OK "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVQIW2NoaGj4DwAFhAKAEgUrPQAAAABJRU5ErkJggg=="'
tiff_call() { "$1" read_image_data_url "{\"path\":\"$work/grey.tif\"}"; }
out=$(LD_DEBUG=files LD_DEBUG_OUTPUT="$work/image" tiff_call "$exe")
[ "$out" = "$tiff_png" ] || fail "read_image_data_url answered: ${out:0:200}"
grep -q 'file=[^ ]*zvx-image-codecs.so' "$work"/image.* || fail "the codec module was not loaded"
mkdir -p "$work/elsewhere"
cp "$exe" "$work/elsewhere/zvx-invoke"
out=$(tiff_call "$work/elsewhere/zvx-invoke")
[ "$out" = "$tiff_png" ] || fail "a copy of the driver answered: ${out:0:200}"
# A module that is not one: the image call fails and says why.
mkdir -p "$work/broken"
cp "$exe" "$work/broken/zvx-invoke"
: >"$work/broken/zvx-image-codecs.so"
out=$(tiff_call "$work/broken/zvx-invoke")
case "$out" in
  "ERR $work/grey.tif: TIFF 画像を読み込めません（画像の処理部品を読み込めません: "*) ;;
  *) fail "with a broken module: ${out:0:200}" ;;
esac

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
serve "$work/elsewhere/zvx-invoke" "a copy of the driver"

[ "$failures" -eq 0 ] && echo "all passed"
exit "$failures"
