// The font families that the page's stylesheets name, and the same
// stylesheets without the families that this machine has no font for.
//
// The GTK shell hands the names to the web extension, which makes the web
// process's look-ups of those that are not installed short (see
// gtk/webext/font_lookups.h). A name without a font still costs a look-up
// for every size and weight that a font list naming it is used at, and
// the editor's lists name four to six Windows and macOS families before
// the first one a Linux desktop has; the stylesheets that the editor only
// shows (its own, and the frame's copy of the style library) are served
// without them, which the engine draws alike. The saved documents keep
// their lists whole.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zvx {

/// The family names of a stylesheet's font declarations (font-family, the
/// font shorthand and custom properties whose name holds "font") and of
/// its @font-face local() sources, without CSS keywords and the generic
/// families that take any font (serif, sans-serif, monospace, cursive,
/// fantasy), in order of first appearance, each once. The generic names
/// looked up like a family (system-ui, ui-serif, emoji, …) are kept.
std::vector<std::string> stylesheet_font_families(std::string_view css);

/// The families of the stylesheet's @font-face rules whose every source is
/// the local font of a family that `missing` names: no text ever gets a font
/// from them.
std::vector<std::string> faces_without_fonts(std::string_view css, const std::function<bool(std::string_view)>& missing);

/// The stylesheet without its comments, and with the names that `gone`
/// accepts taken out of its font lists (font-family, the font shorthand's
/// families, custom properties whose name holds "font"). A list keeps at
/// least one name, and the shorthand its first item.
std::string without_font_families(std::string_view css, const std::function<bool(std::string_view)>& gone);

/// The stylesheets (path and text) as the editor shows them where the
/// families in `missing` have no font: without those names, and without the
/// faces that they leave with no font, whichever stylesheet declares them.
/// Only the stylesheets that change, by path.
std::map<std::string, std::string> shown_stylesheets(const std::vector<std::pair<std::string, std::string>>& sheets,
                                                    const std::vector<std::string>& missing);

}  // namespace zvx
