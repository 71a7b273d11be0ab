// Opens the test page host from its own shared object.
//
// libsoup and GIO (with some twenty further libraries of theirs) serve only
// `zvx-invoke --serve`; linked into the driver itself they would be loaded
// and relocated at the start of every `zvx-invoke NAME JSON` call, which
// then costs more than many commands' own work. So the host is the module
// "zvx-serve-shell.so" (see kServeShellModule), loaded only for --serve.
// Like the editor's window module, it binds to the driver's own copies of
// the program's code, which the driver exports.
#pragma once
#include <memory>
#include <string>

#include "platform/shell.h"

namespace zvx {

/// File name of the module, looked for beside the driver, else in the
/// installed layout's folder (program_module_path), else where the build
/// that made the driver put it (a copy of the driver in another folder).
inline constexpr const char* kServeShellModule = "zvx-serve-shell.so";

/// The module's entry point, found by this name (C linkage, no mangling):
/// make_serve_shell inside it.
inline constexpr const char* kServeShellEntry = "zvx_make_serve_shell";
using MakeServeShellFn = Result<std::unique_ptr<Shell>> (*)(AppConfig config, int port, std::string* url);

/// Loads the module and makes the host (see make_serve_shell); fails when
/// the module cannot be loaded or the port cannot be listened on.
Result<std::unique_ptr<Shell>> load_serve_shell(AppConfig config, int port, std::string* url);

}  // namespace zvx
