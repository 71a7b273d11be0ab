// Reading a whole file into memory, the one way every native reader does it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/os_error.h"

struct stat;

namespace zvx {

/// The largest file a command reads whole into memory. A document or an EPS
/// file above this is refused rather than read until memory runs out.
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t(256) << 20;

/// The texts of the refusals of read_regular_file.
inline constexpr const char* kNotRegularFile = "通常のファイルではありません（パイプやデバイスは読み書きできません）";
std::string file_too_large_text(std::uint64_t max_bytes);

/// The one way to read a whole file, whether the user named it or it lies in
/// one of the program's own folders (icons, templates, backups, recovery
/// copies, the manual, the resource folders): those folders can be shared
/// or filled by hand, so they may hold a FIFO, a device or a huge sparse
/// file as well. The file is opened without blocking (a FIFO with no
/// writer must not hang the program), must be a regular file (a folder
/// gives EISDIR, anything else kNotRegularFile) and at most `max_bytes`
/// long (file_too_large_text), also when it grows while being read.
IoStatus read_regular_file(const std::string& path, std::string& out, std::uint64_t max_bytes = kMaxReadBytes);

/// The opening of read_regular_file alone, for a reader that reads the file
/// its own way: the same checks, refusals and limit (on the size when
/// opened); `fd` receives the descriptor (the caller closes it) and
/// `opened`, when given, the file's state when opened.
IoStatus open_regular_file(const std::string& path, int& fd, std::uint64_t max_bytes = kMaxReadBytes,
                           struct stat* opened = nullptr);

/// The same checks and limit for a descriptor already opened (with
/// O_NONBLOCK, so that opening it could not block either).
IoStatus read_regular_fd(int fd, std::string& out, std::uint64_t max_bytes = kMaxReadBytes);

/// Tells that a listing left out a file it could not read: one line on
/// standard error and in the maintenance log, "<what>: 読めないファイルを
/// 飛ばしました <path>: <error>". The listing itself goes on without it.
void report_skipped_file(std::string_view what, std::string_view path, const IoError& err);

}  // namespace zvx
