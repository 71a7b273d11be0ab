// The maintenance log: one result line per maintenance task, appended to
// "zentrivox_templates.log" in the temporary folder.
//
// The temporary folder is shared by every user, and the name is fixed, so
// the log is opened append-only, created 0600, without following a link
// planted under its name, and only when it is a regular file.
#pragma once
#include <string>
#include <string_view>

namespace zvx {

/// The log's path: temp_dir() joined with "zentrivox_templates.log".
std::string maintenance_log_path();

/// Appends the line and a line feed; every failure is ignored.
void append_maintenance_log(std::string_view line);

}  // namespace zvx
