// What the user reads when the desktop could not open a file, a folder or
// a link for the program: the program's own words, with the path.
#pragma once
#include <string>

namespace zvx {

/// What was handed to the opener.
enum class OpenTarget { File, Folder, Link };

/// The text of a failed open. With `no_handler` (the desktop has no
/// application for that kind of target) it names the target and the path
/// only: the desktop's own text of that case is English and says nothing
/// more. Otherwise the desktop's detail follows in parentheses.
std::string open_failure_text(const std::string& path, OpenTarget target, bool no_handler,
                              const std::string& detail);

}  // namespace zvx
