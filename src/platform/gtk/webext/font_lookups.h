// Short font look-ups, in the web process, for the families that the
// page's stylesheets name and for the generic ones.
//
// The web engine looks a family up once for every size and weight the page
// uses. Its font manager asks fontconfig for the name, takes the whole list
// of substitutes that the system's rules add to it (over a hundred families
// on a common desktop) and matches the pattern once for each of them, each
// time on a copy of the list, to tell the names asked for from the
// defaults. A look-up of sans-serif cost 1 to 2 ms that way, and the
// editor's first screen made over twenty of them (every font list of its
// stylesheets ends on a generic name); for a family that is not installed
// the engine then refuses the font found, and the look-up has cost about a
// millisecond for nothing. The editor's stylesheets name Windows and macOS
// families first (Yu Gothic, Meiryo, Hiragino, Segoe UI).
//
// Rules placed after all of the system's make the list short where that
// cannot change the answer:
// - A family that no rule binds strongly to another family, and for which
//   neither it nor a family that the system's rules prefer before it has a
//   font here, asks for itself alone. The look-up ends as before, without a
//   font. The generic name system-ui is such a family wherever none of the
//   families preferred for it (Cantarell, Noto Sans UI, Segoe UI) is
//   installed.
// - A generic name (sans-serif, serif, monospace) keeps its list up to the
//   family of the font fontconfig matches, then itself: the same font,
//   taken as before.
// A family with a strong alias or a font of its own is left as it is, and
// so is the pattern of the engine's fallback for characters a font lacks:
// it asks for scalable fonts, and its whole list orders the fonts that
// have them (which CJK font draws Japanese).
#pragma once
#include <string>
#include <vector>

namespace zvx::webext {

/// The rules for `families` and the generic names on this machine, as a
/// fontconfig document; empty when no family needs one. `covered`, when
/// given, gets how many families they cover, and `missing`, the families
/// whose look-up finds no font (those the first kind of rule is for). The
/// shell makes them on a thread of its own at its start, where they cost
/// the web process's start nothing: both processes read the same
/// configuration and fonts.
std::string family_lookup_rules(const std::vector<std::string>& families, int* covered = nullptr,
                                std::vector<std::string>* missing = nullptr);

/// Adds rules made by family_lookup_rules to this process's fontconfig
/// configuration; false when there were none or they did not load.
bool add_font_rules(const std::string& rules);

/// Both in one process; returns how many families the rules cover.
int shorten_family_lookups(const std::vector<std::string>& families);

}  // namespace zvx::webext
