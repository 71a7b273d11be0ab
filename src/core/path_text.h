// File names as the page sees them.
//
// A Linux file name is bytes, the page's strings are Unicode. A name that is
// not UTF-8 (a Latin-1 "caf\xE9.html" from an old archive) must still reach
// the page as text and come back as the same bytes, or the file could be
// shown but neither opened nor saved. Each byte of an invalid sequence
// travels as one private-use character U+F780..U+F7FF (U+F700 + the byte);
// a name that really holds one of those characters has its UTF-8 bytes
// escaped the same way, so the mapping is one-to-one in both directions.
// Valid UTF-8 names without such characters pass unchanged.
#pragma once
#include <string>
#include <string_view>

namespace zvx {

/// The page's text for a path's bytes (always valid UTF-8).
std::string path_to_page(std::string_view bytes);

/// The bytes of a path the page sent; the inverse of path_to_page.
std::string path_from_page(std::string_view text);

/// True when the text holds an escaped byte (path_from_page would change it).
bool has_path_escapes(std::string_view text);

/// The refusal of a path that is not absolute.
inline constexpr const char* kNotAbsolutePath = "絶対パスではありません";
/// "<path>: 絶対パスではありません", the path quoted as every file error quotes it.
std::string not_absolute_message(std::string_view path);

/// Whether a file path the page sent is absolute. The page only ever sends
/// absolute paths; anything else ("plain.txt", "~/x.txt", "file:///x/y",
/// "sub\a.txt") would be resolved against whatever folder the process
/// happens to run in, so commands that write or read files refuse it.
inline bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace zvx
