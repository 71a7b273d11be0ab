// The running program's own file.
//
// Linux names it through /proc/self/exe, and once the file has been
// replaced (an upgrade, a rebuild while the editor runs) the link reads
// "PATH (deleted)". Everything that stores or starts the program (the file
// manager verb, further windows, modules and resources beside it) wants
// PATH, where the new program now is.
#pragma once
#include <functional>
#include <string>

#include "core/result.h"

namespace zvx {

/// The link text of a running program with the kernel's " (deleted)" mark
/// taken off when a file exists at the path without it (and none with it).
std::string undeleted_exe_path(const std::string& link_text,
                               const std::function<bool(const std::string&)>& exists);

/// The running program's path, or the system's error text.
Result<std::string> self_exe_path();

/// The folder of the running program (no trailing "/"), or "." when unknown.
std::string self_exe_dir();

}  // namespace zvx
