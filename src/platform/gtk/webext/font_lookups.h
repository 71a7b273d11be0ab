// Short font look-ups, in the web process, for the families that the
// page's stylesheets name and this machine does not have.
//
// The web engine looks a family up once for every size and weight the page
// uses. Its font manager asks fontconfig for the name, takes the whole list
// of substitutes that the system's rules add to it (over a hundred families
// on a common desktop) and matches the pattern once for each of them, to
// tell the names asked for from the defaults; for a family that is not
// installed it then refuses the font found, and the look-up has cost about
// a millisecond for nothing. The editor's stylesheets name Windows and
// macOS families first (Yu Gothic, Meiryo, Hiragino, Segoe UI), and a start
// on Linux made about a hundred such look-ups: a fifth of the page's work
// before its first document.
//
// For each named family that no rule binds strongly to another family and
// for which neither it nor a family that the system's rules prefer before
// it has a font here, a rule placed after all of the system's makes a
// pattern that asks for that family ask for it alone. The look-up ends as
// before, without a font and without the list. The generic name system-ui
// is such a family wherever none of the families preferred for it
// (Cantarell, Noto Sans UI, Segoe UI) is installed: the document styles
// name it before sans-serif, and once the Windows families were short its
// look-ups (one for every size and weight) took the largest part of the
// time the document frame spent on fonts. A family
// that has a font, prefers one that has, or has a strong alias is left as
// it is, and so is every other pattern (the fallback for a character names
// no family).
#pragma once
#include <string>
#include <vector>

namespace zvx::webext {

/// The rules for `families` on this machine, as a fontconfig document;
/// empty when no family needs one. `covered`, when given, gets how many
/// families they cover. The shell makes them on a thread of its own at its
/// start, where they cost the web process's start nothing: both processes
/// read the same configuration and fonts.
std::string missing_family_rules(const std::vector<std::string>& families, int* covered = nullptr);

/// Adds rules made by missing_family_rules to this process's fontconfig
/// configuration; false when there were none or they did not load.
bool add_font_rules(const std::string& rules);

/// Both in one process; returns how many families the rules cover.
int shorten_missing_family_lookups(const std::vector<std::string>& families);

}  // namespace zvx::webext
