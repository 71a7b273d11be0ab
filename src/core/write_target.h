// Where a write to a path the user named really goes.
//
// The atomic writer renames a new file over its target. Over a symbolic
// link that would replace the link and leave the document it points at
// unchanged; over a FIFO, a socket or a device it would silently turn it into
// a plain file. A document is the file a link ends at, and only a regular
// file (or nothing yet) is replaced.
#pragma once
#include <string>

#include "core/os_error.h"

namespace zvx {

/// Links followed at most before a path counts as a link loop (ELOOP).
inline constexpr int kMaxLinkHops = 40;

/// The text of a write refused because the target is no regular file.
inline constexpr const char* kNotRegularWrite = "通常のファイルではないため書き込めません";

struct WriteTarget {
  std::string path;  // the file to replace: `path` itself or where its links end
  IoError error;     // set when the write must not happen
  bool ok() const { return error.code == 0 && error.message.empty(); }
};

/// Follows links from `path` to the file they end at (relative link texts
/// count from the link's folder) and checks what is there: nothing, or a
/// regular file, may be written; a folder is EISDIR, a link loop ELOOP, any
/// other kind of file kNotRegularWrite.
WriteTarget resolve_write_target(const std::string& path);

}  // namespace zvx
