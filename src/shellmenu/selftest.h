// The file-manager verb's self-test (--shellmenu-selftest): registers,
// checks, unregisters and checks again on the current user's applications
// folder, then puts the verb's entry back exactly as it was (or removes it
// when there was none), and writes a plain ASCII report.
#pragma once
#include <string>
#include <vector>

#include "core/json.h"
#include "registry/registry.h"

namespace zvx::shellmenu {

/// "<tag> registered=<b> partial=<b> stale=<b> exts=<json>" (a missing or
/// non-boolean member prints as false; missing exts print as null).
std::string shell_status_text(const Json& status, const std::string& tag);

/// Every character from U+0080 up becomes one "?".
std::string ascii_lossy(const std::string& text);

/// Runs the self-test on the entry in `folder` (the hive's file names the
/// lock that keeps two runs apart) and writes the report to `report`.
/// Returns 0 when it passed, 2 when it failed.
int shellmenu_selftest(reg::Hive& hive, const std::string& folder, const std::string& report);

/// The switch: the argument after "--shellmenu-selftest" names the report
/// ("shellmenu-selftest.txt" when there is none); runs on the current
/// user's applications folder (XDG_DATA_HOME can point elsewhere).
int shellmenu_selftest_switch(const std::vector<std::string>& args);

}  // namespace zvx::shellmenu
