#!/bin/bash
# The install tree and the Debian package: `cmake --install` into a
# temporary DESTDIR holds the editor, its window module, the resources,
# the desktop entry, the theme icons and the AppStream file, and no test
# driver; the installed editor finds its resources and opens its window;
# the package built by CPack holds the same files and names its library
# dependencies.
#
#   install_test.sh BUILD_DIR SOURCE_DIR CPACK
set -u
build=$(realpath "$1")
source=$(realpath "$2")
cpack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
source "$source/tests/smoke/smoke_kit.sh"  # fail, first_window

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || {
  cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
usr="$root/usr"

for f in bin/zentrivox lib/zentrivox/modules/zvx-gtk-shell.so lib/zentrivox/modules/webext/zvx-web-extension.so \
         lib/zentrivox/modules/zvx-image-codecs.so \
         share/zentrivox/illust/icon-sprites.html share/zentrivox/manual/00_index.html \
         share/zentrivox/zentrivo/SKILL.md share/zentrivox/zentrivo_compact/SKILL.md \
         share/applications/zentrivox.desktop share/metainfo/com.quarnelbury.Zentrivox.metainfo.xml \
         share/doc/zentrivox/copyright share/doc/zentrivox/changelog.gz share/man/man1/zentrivox.1.gz \
         share/icons/hicolor/scalable/apps/zentrivox.svg; do
  [ -f "$usr/$f" ] || fail "missing $f"
done
[ -x "$usr/bin/zentrivox" ] || fail "the editor is not executable"
ls "$usr"/share/zentrivox/templates/*/_manifest.json >/dev/null 2>&1 || fail "no template category"
# Every file of the five source folders, links resolved to their content.
for folder in templates illust zentrivo zentrivo_compact manual; do
  (cd "$source/$folder" && find . \( -type f -o -type l \) | sort) >"$work/want"
  (cd "$usr/share/zentrivox/$folder" && find . \( -type f -o -type l \) | sort) >"$work/got"
  cmp -s "$work/want" "$work/got" || fail "$folder differs: $(diff "$work/want" "$work/got" | head -5)"
done
[ -z "$(find "$root" -type l)" ] || fail "links in the tree: $(find "$root" -type l | head -3)"
[ -z "$(find "$root" -name 'zvx-invoke*')" ] || fail "the test driver is installed"
cmp -s "$usr/share/zentrivox/zentrivo/assets/core.css" "$source/frontend/assets/core.css" ||
  fail "a linked stylesheet was not copied with its content"

desktop="$usr/share/applications/zentrivox.desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"
grep -qx 'Categories=Office;WordProcessor;' "$desktop" || fail "categories"
grep -qx 'Icon=zentrivox' "$desktop" || fail "icon name"
grep -q '^NoDisplay' "$desktop" && fail "the application entry is hidden"
for size in 32 48 64 128 256; do
  png="$usr/share/icons/hicolor/${size}x${size}/apps/zentrivox.png"
  file -b "$png" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" || fail "icon $size: $(file -b "$png")"
done
# The manual page renders without a complaint of the formatter.
out=$(zcat "$usr/share/man/man1/zentrivox.1.gz" | LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 - 2>&1 >/dev/null)
[ -z "$out" ] || fail "manual page: $out"
if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate --no-net "$usr/share/metainfo/com.quarnelbury.Zentrivox.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $out"
fi

# The installed editor finds its resources (icons, templates, manual, skill).
ids=$("$usr/bin/zentrivox" --tool icons --list 2>&1) || fail "--tool icons --list: $ids"
echo "$ids" | grep -q '^svg_' || fail "no icon ids listed: $(echo "$ids" | head -3)"
# The editor's commands through the test driver placed beside it (the
# package never holds it): the same lookup from P/bin.
cp "$build/bin/zvx-invoke" "$usr/bin/zvx-invoke"
export APPDATA="$work/appdata" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
out=$("$usr/bin/zvx-invoke" list_templates '{}') || fail "list_templates: $out"
echo "$out" | grep -q "$usr/bin/../share/zentrivox/templates/" || fail "no installed template listed: ${out:0:300}"
out=$("$usr/bin/zvx-invoke" load_icon_sprites '{}') || fail "load_icon_sprites: ${out:0:300}"
out=$("$usr/bin/zvx-invoke" zentrivo_skill_path '{}') || fail "zentrivo_skill_path: $out"
echo "$out" | grep -q "share/zentrivox/zentrivo" || fail "skill path: $out"
# The installed manual opens as a file of the installation (saved elsewhere).
out=$("$usr/bin/zvx-invoke" file_stamp "{\"path\":\"$usr/share/zentrivox/manual/00_index.html\"}") || fail "file_stamp: $out"
echo "$out" | grep -q '"installed":true' || fail "the installed manual is not marked: $out"
# An image command decodes through the installed codec module (the icon
# is a PNG), loaded from the package's module folder.
icon=$(base64 -w0 "$usr/share/icons/hicolor/32x32/apps/zentrivox.png")
out=$(LD_DEBUG=files LD_DEBUG_OUTPUT="$work/codecs" "$usr/bin/zvx-invoke" remove_bg_to_png \
      "{\"imageBase64\":\"$icon\",\"tolerance\":10,\"feather\":false,\"grayscale\":false}")
case "$out" in 'OK "data:image/png;base64,'*) ;; *) fail "remove_bg_to_png: ${out:0:300}" ;; esac
grep -q "file=$usr/bin/../lib/zentrivox/modules/zvx-image-codecs.so" "$work"/codecs.* ||
  fail "the codec module was not loaded from the package: $(grep -o 'file=[^ ]*zvx-image-codecs[^ ]*' "$work"/codecs.* | head -1)"
rm "$usr/bin/zvx-invoke"

# The verb's self-test of the installed editor, in the temporary data folder.
"$usr/bin/zentrivox" --shellmenu-selftest "$work/selftest.txt" || fail "--shellmenu-selftest: $(cat "$work/selftest.txt")"
grep -qx "EXE $usr/bin/zentrivox" "$work/selftest.txt" || fail "self-test executable: $(head -1 "$work/selftest.txt")"

# The installed editor loads its window module from P/lib/zentrivox/modules and
# registers the file-manager verb with its own path at the first start.
if command -v xvfb-run >/dev/null; then
  export ZVX_TRACE="$work/trace.txt"
  first_window "$usr/bin/zentrivox" "$work/editor.log" || fail "no window: $(head -5 "$work/editor.log")"
  entry="$XDG_DATA_HOME/applications/zentrivox-open.desktop"
  grep -qx "Exec=$usr/bin/zentrivox %f" "$entry" 2>/dev/null || fail "first-run entry: $(cat "$entry" 2>&1)"
  grep -qx "TryExec=$usr/bin/zentrivox" "$entry" 2>/dev/null || fail "first-run entry lacks TryExec: $(cat "$entry" 2>&1)"
fi

# The package: the same files, and the libraries' packages as dependencies.
(cd "$root" && find . \( -type f -o -type l \) | sort) >"$work/tree"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || {
  tail -20 "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "FAIL: no package"; exit 1; }
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort >"$work/package"
cmp -s "$work/tree" "$work/package" || fail "package and install differ: $(diff "$work/tree" "$work/package" | head -10)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libwebkit2gtk-4.1-0 libgtk-3-0 fonts-noto-cjk desktop-file-utils; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done

[ "$failures" = 0 ] || exit 1
echo "install tree and package OK"
