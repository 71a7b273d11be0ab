// A script's text without its comments and its lines' indentation.
//
// A third of the editor's joined script is comments and the spaces that
// indent its lines. The web engine copies, scans and parses every byte of
// it before the page's first line runs, so the joined file is stored
// without them. Line breaks stay where they were: a comment that held some
// keeps them, so every line of the result is the same line of the original
// (the joined file's line map still holds, and a comment that ended a
// statement by its line break still does). A comment inside a line becomes
// one space, so that the tokens on both sides stay apart.
//
// The scan knows strings, template literals (with their substitutions,
// nested to any depth) and regular expression literals, whose text is kept
// as it is, including the indentation of a template's later lines. A slash
// starts a regular expression where an expression may begin: after an
// operator, an opening bracket, a comma or semicolon, one of the keywords
// that take an expression (return, typeof, …), or at the start; after a
// name, a number, a literal or a closing bracket it divides.
#pragma once
#include <string>

namespace zvx::embed {

/// The script without comments and leading whitespace, line for line.
/// Throws std::runtime_error naming the line for a string, template,
/// regular expression or comment that never ends.
std::string compact_script(const std::string& text);

}  // namespace zvx::embed
