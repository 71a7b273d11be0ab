// Finding svg elements in HTML or SVG text without a parser: the icon
// toolbox cuts definitions out of the icon definition file with it, and the
// user-icon store checks that what it is asked to save holds an SVG at all.
//
// A plain text scanner, read the way an HTML parser reads the same text:
// comments, script and style elements are stepped over, attribute names
// match in any letter case, values may be quoted either way or bare.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zvx {

/// One icon definition found by the scanner: its id (with "svg_") and its
/// element text exactly as written in the file.
struct IconDefinition {
  std::string id;
  std::string text;
};

/// The `svg` elements whose id begins with "svg_", in file order
/// (duplicates kept). An outer svg element takes its nested ones with it.
std::vector<IconDefinition> scan_icon_definitions(std::string_view text);

/// Whether the text holds a complete svg start tag outside comments,
/// script and style: what the page's icon list finds an icon in.
bool holds_svg_element(std::string_view text);

}  // namespace zvx
