// A script's text with every character beyond ASCII written as a \u escape.
//
// The web engine keeps a script's source in one byte per character only when
// all of it is Latin-1; the editor's joined script is two megabytes of code
// with a few tens of thousands of Japanese characters in its strings and
// comments, and those alone made the engine widen and scan all of it at two
// bytes per character before the page's first line ran (about 70 ms of the
// start on an ordinary machine). Written as escapes, the same strings reach
// the page, and the source stays narrow.
//
// An escape means the same character in a string, a template's value, a
// regular expression and an identifier, and is only text in a comment. Two
// places differ: the raw text of a template (String.raw), which the page does
// not use, and a line comment holding U+2028 or U+2029, which ends there as
// code sees it; those two characters are refused. A non-ASCII space between
// tokens would turn into an escape that does not parse, which makes the whole
// script fail to load: the page's tests show it at once.
#pragma once
#include <string>

namespace zvx::embed {

/// The script with every non-ASCII character as \uXXXX (characters beyond
/// U+FFFF as their surrogate pair, which strings and regular expressions
/// read as the one character). A character right after an odd run of
/// backslashes (an identity escape such as "\あ") takes that backslash as its
/// own. Throws std::runtime_error naming the line for text that is not UTF-8
/// and for U+2028 and U+2029, which must be written as escapes.
std::string ascii_script(const std::string& utf8);

}  // namespace zvx::embed
