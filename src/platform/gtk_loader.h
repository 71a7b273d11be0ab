// Opens the GTK + WebKitGTK shell from its own shared object.
//
// The GUI libraries (about 170 shared objects) are linked only into the
// module "zvx-gtk-shell.so" (see kGtkShellModule); the executable itself
// does not depend on them, so the toolbox switches and every headless start
// pay nothing for them. The module is loaded when the first window is about
// to be made (or the clipboard self-test opens the desktop clipboard), and
// stays loaded for the life of the process.
#pragma once
#include <memory>

#include "platform/shell.h"

namespace zvx {

/// File name of the module, looked for in the executable's folder (the
/// build layout), else in the installed layout's (program_module_path).
inline constexpr const char* kGtkShellModule = "zvx-gtk-shell.so";

/// The module's entry point, found by this name (C linkage, no mangling).
inline constexpr const char* kGtkShellEntry = "zvx_make_gtk_shell";
using MakeGtkShellFn = Result<std::unique_ptr<Shell>> (*)(AppConfig config, int* argc, char*** argv);

/// Loads the module and makes the shell (make_gtk_shell inside it); fails
/// when the module cannot be loaded or no display can be opened.
Result<std::unique_ptr<Shell>> load_gtk_shell(AppConfig config, int* argc, char*** argv);

}  // namespace zvx
