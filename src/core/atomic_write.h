// Atomic replacement of files, and the pretty JSON writer built on it.
//
// Invariant: the target path only ever holds its old content or the complete
// new content. New bytes go into a temporary file in the target's folder,
// are flushed to disk and then renamed over the target in one step.
//
// The temporary file is named ".<name>.<pid>.<seq>.tmp" (seq: a per-process
// counter starting at 0; "f" stands for a name that is missing or not UTF-8).
// Where the file system allows it, the bytes are first written into an
// unnamed file that only gets that name right before the rename, so a
// process killed while writing leaves nothing behind. Every failure removes
// the temporary file; the target is then unchanged.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/fs.h"
#include "core/json.h"
#include "core/os_error.h"
#include "core/result.h"

namespace zvx {

/// Replaces `target` with `bytes` atomically, creating missing parent folders.
IoStatus write_file_atomic(const std::string& target, std::string_view bytes, Fs& fs = real_fs());

/// The temporary path that write_file_atomic uses for `target` with the
/// given process id and sequence number.
std::string atomic_temp_path(const std::string& target, long pid, std::uint64_t seq);

/// The next write sequence number of this process (the counter is shared
/// by every caller of write_file_atomic).
std::uint64_t next_write_sequence();

/// The JSON text that write_json_pretty writes: two-space indentation, keys
/// in code-point order at every level, non-ASCII text as UTF-8, no final
/// line break. Invalid UTF-8 inside strings becomes U+FFFD.
std::string json_pretty_text(const Json& value);

/// Writes json_pretty_text(value) with write_file_atomic. The failure text
/// is the error's text alone ("... (os error N)"), without the path.
Status write_json_pretty(const std::string& target, const Json& value, Fs& fs = real_fs());

}  // namespace zvx
