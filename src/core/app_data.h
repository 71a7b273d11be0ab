// Where per-user files live, who is running, and the temporary folder.
//
// Nothing here is cached: each call reads the environment afresh, so tests
// (and a changed environment) take effect at once. Nothing here creates a
// folder; whoever writes below one creates it.
#pragma once
#include <string>

namespace zvx {

/// The app-data folder: "$APPDATA" when set (an empty value gives the
/// relative "Quarnelbury/Zentrivox"), else "$XDG_CONFIG_HOME" or "~/.config",
/// else the executable's folder, else "."; then "Quarnelbury/Zentrivox".
std::string app_data_dir();

/// The folder of the running executable, or "." when it cannot be found.
std::string exe_dir();

/// The temporary folder: "$TMPDIR" when set and not empty, else "/tmp".
std::string temp_dir();

/// The computer's name: $COMPUTERNAME, else $HOSTNAME, else gethostname();
/// empty when none is known.
std::string computer_name();

/// The user's name: $USERNAME, else $USER, else the account name of the
/// process's user; empty when none is known.
std::string user_name();

/// Joins two path components with "/" unless the left one is empty or
/// already ends in a separator.
std::string path_join(const std::string& left, const std::string& right);

}  // namespace zvx
