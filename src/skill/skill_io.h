// File access of the skill builders and commands: whole UTF-8 text files,
// the builders' plain overwrites, and paths made fit for messages.
#pragma once
#include <string>
#include <string_view>

#include "core/os_error.h"
#include "core/result.h"

namespace zvx::skill {

/// The failure text of a file that is not valid UTF-8.
inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

/// A whole text file, or the error that stopped reading it.
struct TextRead {
  bool ok = false;
  std::string text;
  IoError error;
};

/// Reads a regular file (links followed) as UTF-8 text; a folder, an
/// unreadable file and bytes that are not UTF-8 all fail.
TextRead read_text(const std::string& path);

/// Creates or truncates the file and writes the bytes (no temporary file).
IoStatus write_plain(const std::string& path, std::string_view bytes);

/// The path for a message: each byte of invalid UTF-8 becomes U+FFFD.
std::string display_path(std::string_view path);

/// True when the path names an existing regular file (links followed).
bool is_regular_file(const std::string& path);

}  // namespace zvx::skill
