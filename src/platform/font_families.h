// The font families that the page's stylesheets name.
//
// The GTK shell hands them to the web extension, which makes the web
// process's look-ups of those that are not installed short (see
// gtk/webext/font_lookups.h).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zvx {

/// The family names of a stylesheet's font declarations (font-family, the
/// font shorthand and custom properties whose name holds "font") and of
/// its @font-face local() sources, without CSS keywords and the generic
/// families that take any font (serif, sans-serif, monospace, cursive,
/// fantasy), in order of first appearance, each once. The generic names
/// looked up like a family (system-ui, ui-serif, emoji, …) are kept.
std::vector<std::string> stylesheet_font_families(std::string_view css);

}  // namespace zvx
