// The plain file commands: read and write text and bytes, file stamps,
// free numbered names, the version, and the settings and state files.
//
// Each command is one function named like it; bind.cpp hands the router's
// decoded arguments to them. File errors read "<path as given>: <system
// text> (os error N)"; every write goes through write_file_atomic.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/atomic_write.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/result.h"

namespace zvx {

/// The text of an invalid UTF-8 file.
inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

// The commands that take a path refuse one that is not absolute
// (not_absolute_message): it would be resolved against whatever folder the
// process runs in.

/// The whole file as text; it must be valid UTF-8 (a byte-order mark stays).
Result<Json> read_text_file(const std::string& path);
/// Writes the text's UTF-8 bytes atomically; null. `staged`, when given,
/// already holds those bytes written for the file (the text as it was
/// handed over): where it was staged for the very file the path ends at, it
/// is put in place instead of writing the bytes again.
Result<Json> write_text_file(const std::string& path, std::string_view contents, Fs& fs = real_fs(),
                             StagedWrite* staged = nullptr);
/// Writes the bytes atomically; null.
Result<Json> write_bytes_file(const std::string& path, const std::vector<std::uint8_t>& bytes,
                              Fs& fs = real_fs());
/// {"mtime": ms since 1970 (0 before), "size": bytes}, with "installed":
/// true for a file of the program's own installed resources; null when the
/// path cannot be examined.
Result<Json> file_stamp(const std::string& path);
/// A free numbered name beside an existing path, or the path itself.
Result<Json> unique_path(const std::string& path);
/// The settings ("settings") or state (any other name) file's value, or {}.
Json load_app_json(const std::string& name);
/// Shallow-merges data into the settings or state file; null. The failure
/// text has no path.
Result<Json> save_app_json(const std::string& name, const Json& data, Fs& fs = real_fs());

}  // namespace zvx
