// Building the resource pack: `--pack-resources [out]`.
//
// Packs templates, illust, zentrivo, zentrivo_compact and manual from the
// source tree into one zip archive, after the PC-information check of the
// two skill folders has found nothing. The archive is deterministic: entries
// in a fixed order, every time stamp 1980-01-01 00:00:00, mode 0644, deflate
// level 6, so packing the same tree twice gives the same bytes. It is built
// in memory and written over out atomically, so a failed run leaves any
// earlier archive whole.
//
// Reports go to the maintenance log and to the report file out + ".txt".
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "core/result.h"

namespace zvx::resources {

inline constexpr int kPackOk = 0;
inline constexpr int kPackFailed = 1;
inline constexpr int kPackPcInfo = 2;

/// The pack run with its inputs given: the source root, the archive path
/// and the lowercased user name of the check.
int pack_resources_from(const std::string& root, const std::string& out, const std::string& user);

/// The switch's task.
int pack_resources(const std::vector<std::string>& args, std::size_t pos);

}  // namespace zvx::resources
