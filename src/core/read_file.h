// Reading a whole file into memory, the one way every native reader does it.
#pragma once
#include <string>

namespace zvx {

/// Reads a whole file from an open descriptor into `out` (cleared first).
/// 0 or an errno value; EINTR is retried. A folder opens but fails to read
/// with EISDIR, which is the error callers then report.
int read_whole_fd(int fd, std::string& out);

/// Opens `path` (following links) and reads it whole. 0 or an errno value.
int read_whole_file(const std::string& path, std::string& out);

}  // namespace zvx
