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

/// The switch of a window started for a file whose already-open question
/// the starting window has asked and the user answered: the new window
/// opens it without asking again.
inline constexpr const char* kAlreadyAskedSwitch = "--already-asked";

/// The new process's arguments after the executable: the path (when given
/// and not empty), "--spawned-at X Y" (when the main window's outer
/// position is known), always "--cascade n" (n = cascade when > 0, else
/// 0), and the already-asked switch when `asked` holds and a path is given.
/// A path that begins with "-" is passed as "./<path>" so that it can never
/// read as a switch.
std::vector<std::string> spawn_arguments(const std::optional<std::string>& path, const std::optional<Point>& main_pos,
                                         const std::optional<int>& cascade, bool asked = false);

/// Starts `exe` with the arguments (an argument vector, no shell) without
/// waiting for it; the child is reaped in the background.
Status start_process(const std::string& exe, const std::vector<std::string>& args);

/// Command spawn_new_window.
Result<Json> spawn_new_window(Shell& shell, const std::optional<std::string>& path, const std::optional<int>& cascade,
                              bool asked = false);

}  // namespace zvx
