#!/usr/bin/env bash
# --clip-selftest against a real X clipboard (run under xvfb-run): an image
# offered as PNG and as BMP, a copied JPEG file, a copied text file.
set -euo pipefail
exe="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

fail() { echo "FAIL: $*" >&2; exit 1; }
pixels() { convert "$1" -depth 8 rgba:- | md5sum; }

convert -size 3x2 xc:'#e01010' -fill '#10e010' -draw 'point 0,0' red.png
convert red.png -type TrueColor BMP3:red.bmp

xclip -sel c -t image/png -i red.png
code=0; "$exe" --clip-selftest out.png || code=$?
[ "$code" = 0 ] || fail "png: exit $code: $(cat out.png.txt 2>/dev/null)"
grep -q '^CLIP OK png 3x2 png=[0-9]* bytes opaque=6/6 topleft=rgba(16,224,16,255)$' out.png.txt || fail "png report: $(cat out.png.txt)"
cmp -s out.png red.png || fail "png bytes differ"
[ "$(pixels out.png)" = "$(pixels red.png)" ] || fail "png pixels differ"

xclip -sel c -t image/bmp -i red.bmp
code=0; "$exe" --clip-selftest bmp.png || code=$?
[ "$code" = 0 ] || fail "bmp: exit $code: $(cat bmp.png.txt 2>/dev/null)"
[ "$(pixels bmp.png)" = "$(pixels red.png)" ] || fail "bmp pixels differ"

: > photo.jpg
printf 'file://%s/photo.jpg\r\n' "$dir" | xclip -sel c -t text/uri-list -i
code=0; "$exe" --clip-selftest p.png || code=$?
[ "$code" = 0 ] || fail "jpeg path: exit $code"
[ "$(cat p.png.txt)" = "CLIP OK path $dir/photo.jpg" ] || fail "path report: $(cat p.png.txt)"
[ ! -e p.png ] || fail "an image file was written for a path"

printf 'file://%s/notes.txt\r\n' "$dir" | xclip -sel c -t text/uri-list -i
code=0; "$exe" --clip-selftest t.png || code=$?
[ "$code" = 1 ] || fail "txt: exit $code"
[ "$(cat t.png.txt)" = "CLIP NONE" ] || fail "txt report: $(cat t.png.txt)"

# The default output name, in the current folder.
code=0; "$exe" --clip-selftest || code=$?
[ "$code" = 1 ] && [ "$(cat clip.png.txt)" = "CLIP NONE" ] || fail "default name"
echo "clipboard self-test under X: ok"
