// Document file search for the shared-container replacement: the files with
// given extensions in a folder, optionally in its subfolders, read from
// folder listings and metadata only (no file is opened).
//
// Invariants:
// - The walk is depth first: a folder's own files in listing order, then
//   its subfolders in ascending order of their lower-cased paths. Folders
//   more than kFindMaxDepth below "dir" are not read and mark the reply
//   truncated.
// - Links are followed, but every folder (device and inode) is walked once,
//   so a link back up the tree costs one skipped entry, not a walk 16 deep.
// - The walk ends at the first matching file beyond the limit (the reply is
//   then truncated); the reply is sorted by lower-cased path.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace zvx {

inline constexpr std::uint32_t kFindMaxDepth = 16;
inline constexpr std::uint64_t kFindDefaultLimit = 2000;

struct FindFilesArgs {
  std::string dir;
  bool recursive = false;
  std::optional<std::vector<std::string>> exts;   // nullopt: html and htm
  std::optional<std::uint64_t> limit;             // nullopt: 2000; 0 counts as 1
};

/// FoundFiles {"files": [{name, path, size}], "truncated"} or
/// "フォルダではありません: <dir>".
Result<Json> find_files(const FindFilesArgs& args);

}  // namespace zvx
