// The setup step: runs once on the main thread after the main window has
// been created hidden and before the event loop turns.
#pragma once
#include <string>
#include <vector>

#include "core/result.h"

namespace zvx {

class Shell;

/// Installs the menu and the window handlers, places the main window and
/// shows it. A failure ends the process (exit code 101).
Status setup_app(Shell& shell, const std::vector<std::string>& args);

}  // namespace zvx
