// Further windows: every editor window is a process of its own.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "shell/placement.h"

namespace zvx {

class Shell;

/// The new process's arguments after the executable: the path (when given
/// and not empty), "--spawned-at X Y" (when the main window's outer
/// position is known), and always "--cascade n" (n = cascade when > 0, else
/// 0). A path that begins with "-" is passed as "./<path>" so that it can
/// never read as a switch.
std::vector<std::string> spawn_arguments(const std::optional<std::string>& path, const std::optional<Point>& main_pos,
                                         const std::optional<int>& cascade);

/// Starts `exe` with the arguments (an argument vector, no shell) without
/// waiting for it; the child is reaped in the background.
Status start_process(const std::string& exe, const std::vector<std::string>& args);

/// Command spawn_new_window.
Result<Json> spawn_new_window(Shell& shell, const std::optional<std::string>& path, const std::optional<int>& cascade);

}  // namespace zvx
