// Crash-recovery copies: one per window process, in app-data/recovery.
//
//   {pid}.html  the document as the page exported it
//   {pid}.json  RecoveryMeta {at, name, path, pid}, compact, one line
//   {pid}.lock  empty; its process holds an exclusive flock on it from the
//               first write (or adoption) until it clears its copy or ends
//
// Liveness is the flock alone: a lock file that can be locked belongs to a
// process that has ended (the kernel drops the lock with the process, kill
// -9 and power cuts included). So no lock file is ever deleted unless this
// process holds its flock at that moment: deleting a living process's lock
// would make its copy look orphaned to every other window.
//
// Process ids are reused. A copy left under this process's own id by an
// ended process is never ours: before this process takes its lock, and
// before it lists, it moves such a copy to a free name above the system's
// highest process id, where no living process can hold it, so that it is
// offered like any other orphan instead of being overwritten or skipped.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/fs.h"
#include "core/json.h"
#include "core/result.h"

namespace zvx::backup {

/// app-data/recovery.
std::string recovery_dir();

/// Names above this can never be a process id (Linux PID_MAX_LIMIT), so a
/// copy moved there is never held.
constexpr std::uint32_t kMaxSystemPid = 4194304;

Status write_recovery_copy(Fs& fs, const std::string& html, const std::string& name,
                           const std::optional<std::string>& path);
void clear_recovery_copy();
Json list_recovery_copies();
Result<std::string> read_recovery_copy(std::uint32_t pid);
Status adopt_recovery_copy(std::uint32_t pid);
void discard_recovery_copy(std::uint32_t pid);

/// True while this process holds its recovery lock (tests).
bool holds_recovery_lock();

}  // namespace zvx::backup
