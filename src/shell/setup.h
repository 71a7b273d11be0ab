// The setup step: runs once on the main thread after the main window has
// been created hidden and before the event loop turns.
#pragma once
#include <string>
#include <vector>

#include "core/result.h"

namespace zvx {

class Shell;

/// In order: the native menu and its handler; the first-run registration
/// of the file-manager verb; the main window's close handler and session
/// guard; the file-drop window off screen; the end (exit code 1) when the
/// main window is missing; the main window's placement, then showing it.
/// Only a failure to install the menu is returned (the start fails).
Status setup_app(Shell& shell, const std::vector<std::string>& args);

/// Places the main window from the state file, the cascade arguments and
/// the monitors, then shows it.
void place_main_window(Shell& shell, const std::vector<std::string>& args);

}  // namespace zvx
