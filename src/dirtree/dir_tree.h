// Folder trees: `read_dir_tree` reads a real folder into a tree of
// DirTreeNode objects, `create_dir_tree` creates relative folder paths below
// a base folder. The folder-tree editor imports and builds structures with
// them.
//
// Invariants:
// - A read lists at most kEntryBudget entries below the root, shared by the
//   whole tree, and folders down to depth kMaxDepth − 1 (the root is depth
//   0); either limit marks the reply `truncated`. Links are followed, but a
//   folder already on the way down from the root (a link back up) is listed
//   without being entered again.
// - Both take absolute paths only, and quote a path in an error cut to a
//   readable length.
// - A created folder never lies outside the base: a path with "..", a drive
//   or stream name (":"), a leading separator or nothing left after
//   trimming is refused before anything is made for it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace zvx {

/// Entries one read may list below the root.
inline constexpr std::size_t kEntryBudget = 5000;
/// Folders at depth kMaxDepth are returned without children.
inline constexpr int kMaxDepth = 16;

/// {name, isDir: true, children, truncated} of the folder, or
/// "フォルダではありません: <path>".
Result<Json> read_dir_tree(const std::string& path, std::size_t budget = kEntryBudget);

/// {created, existed, errors} for the requested paths below base, or
/// "フォルダではありません: <base>".
Result<Json> create_dir_tree(const std::string& base, const std::vector<std::string>& paths);

/// The segments of a requested path below the base, or false when the path
/// is refused (see the invariants above).
bool split_relative_path(const std::string& path, std::vector<std::string>& segments);

}  // namespace zvx
