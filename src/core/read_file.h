// Reading a whole file into memory, the one way every native reader does it.
#pragma once
#include <cstdint>
#include <string>

#include "core/os_error.h"

namespace zvx {

/// The largest file a command reads whole into memory. A document or an EPS
/// file above this is refused rather than read until memory runs out.
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t(256) << 20;

/// The texts of the refusals of read_regular_file.
inline constexpr const char* kNotRegularFile = "通常のファイルではありません（パイプやデバイスは読み書きできません）";
std::string file_too_large_text(std::uint64_t max_bytes);

/// Reads a whole file from an open descriptor into `out` (cleared first).
/// 0 or an errno value; EINTR is retried. A folder opens but fails to read
/// with EISDIR, which is the error callers then report.
int read_whole_fd(int fd, std::string& out);

/// Opens `path` (following links) and reads it whole. 0 or an errno value.
/// For files the program keeps itself; paths from the page use
/// read_regular_file.
int read_whole_file(const std::string& path, std::string& out);

/// Reads a file the user named: it is opened without blocking (a FIFO with
/// no writer must not hang the program), must be a regular file (a folder
/// gives EISDIR, anything else kNotRegularFile) and at most `max_bytes` long
/// (file_too_large_text), also when it grows while being read.
IoStatus read_regular_file(const std::string& path, std::string& out, std::uint64_t max_bytes = kMaxReadBytes);

}  // namespace zvx
