// Copies in a store's day folders that no index line names.
//
// A copy is written first and named in the index after; a process killed in
// between leaves a complete copy that no command lists, restores or deletes.
// Pruning sweeps those up once they are older than the retention, so an
// interrupted backup cannot fill the disk over the months.
#pragma once
#include <cstdint>
#include <string>

#include "core/fs.h"

namespace zvx::backup {

/// Removes the regular files in the store's day folders ("YYYYMMDD") that
/// no index line names (as "YYYYMMDD\\name") and whose modification time
/// lies before `cutoff_ms` (ms since 1970). Runs under the store lock, so a
/// copy being written right now is never taken for an orphan. Never follows
/// links; failures are ignored. Answers the bytes freed.
std::uint64_t remove_orphan_copies(Fs& fs, const std::string& store_dir, std::int64_t cutoff_ms);

}  // namespace zvx::backup
