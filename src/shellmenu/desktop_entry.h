// Reading and writing the freedesktop desktop entry that carries the
// file-manager verb: the two escaping layers of its Exec key (the string
// escapes of the file format, then the argument quoting of the launcher)
// and a reader for the keys of its [Desktop Entry] group.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvx::shellmenu {

/// One argument of an Exec line, always quoted: the text in double quotes
/// with `"`, backquote, `$` and backslash preceded by a backslash, and `%`
/// doubled (a literal percent sign on that line). The result still needs
/// escape_string_value before it goes into the file.
std::string exec_quote(std::string_view arg);

/// A value of type string as the file stores it: backslash, line feed, tab
/// and carriage return as `\\`, `\n`, `\t`, `\r`; a leading blank as `\s`.
std::string escape_string_value(std::string_view value);

/// The reverse of escape_string_value (`\s`, `\n`, `\t`, `\r`, `\\`; any
/// other backslash stays as it is).
std::string unescape_string_value(std::string_view value);

/// The items of a list value ("a;b;c;"): split at unescaped `;`, `\;`
/// read as `;`, empty items dropped.
std::vector<std::string> split_list_value(std::string_view value);

/// The keys of the first group of that name in a key file (without locale
/// variants, values still escaped), or nothing when the text has no such
/// group. Blank lines and `#` comments are skipped; a repeated key keeps
/// its first value.
std::optional<std::map<std::string, std::string>> key_file_group(std::string_view text, std::string_view group);

/// The keys of the first [Desktop Entry] group.
std::optional<std::map<std::string, std::string>> desktop_entry_keys(std::string_view text);

/// An argument of an Exec line as launchers read it: a path without the
/// characters the format reserves stands as it is (with `%` doubled), so
/// that simple launchers which split the line at blanks run it too;
/// anything else is quoted with exec_quote.
std::string exec_arg(std::string_view arg);

}  // namespace zvx::shellmenu
