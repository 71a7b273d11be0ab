// Copying the bytes of one open file into another.
#pragma once
#include <cstdint>

#include "core/fs.h"

namespace zvx {

/// The step in which copy_file_data copies: each step is one call into the
/// kernel, and a long copy's finished steps go to the disk meanwhile.
inline constexpr std::size_t kCopyStep = std::size_t(4) << 20;

/// Copies all of `from`, from its start to its end (its file offset is not
/// used), into `to` at its file offset: inside the kernel where the file
/// system can (Fs::copy_range), else, and from where the kernel stopped,
/// by reading and writing. `copied` receives the count of bytes copied,
/// also on failure. 0 or the errno of the failed read, copy or write.
int copy_file_data(Fs& fs, int from, int to, std::uint64_t& copied);

}  // namespace zvx
