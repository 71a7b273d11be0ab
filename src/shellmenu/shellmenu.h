// The Explorer verb "Zentrivox で開く" for .html, .htm and .md files.
//
// The verb lives in the current user's registry stand-in under
//   Software\Classes\SystemFileAssociations\<ext>\shell\Zentrivox.Open
// (caption as the default value, "Icon", and a "command" subkey whose
// default value starts this executable with the file). The first-run record
// "ShellMenuInit" sits under Software\Quarnelbury\Zentrivox: its presence,
// not its text, says that the first start registered (or tried to).
//
// Every read goes to the store; nothing is cached. No file manager reads the
// stand-in, so there is no association change to announce.
#pragma once
#include <array>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "registry/registry.h"

namespace zvx::shellmenu {

inline constexpr const char* kVerbName = "Zentrivox.Open";
inline constexpr const char* kVerbLabel = "Zentrivox で開く";
inline constexpr std::array<const char*, 3> kExts = {".html", ".htm", ".md"};  // ORDER EXTS
inline constexpr const char* kAppKey = "Software\\Quarnelbury\\Zentrivox";
inline constexpr const char* kInitValue = "ShellMenuInit";

/// "Software\Classes\SystemFileAssociations\<ext>\shell\Zentrivox.Open".
std::string verb_key(const std::string& ext);

/// The running executable's full path; the failure is the system's error text.
Result<std::string> exe_path_string();

/// "\"<exe>\" \"%1\"", or "\"\" \"%1\"" when the path is unknown.
std::string expected_command(const Result<std::string>& exe);

/// True when two command texts have the same length and the same bytes after
/// folding ASCII capitals.
bool command_matches(const std::string& a, const std::string& b);

/// A command value as text: REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ (lines
/// joined by "\n") are read, trailing NULs cut; any other type is none.
bool command_text(const reg::Value& v, std::string& out);

/// The ShellMenuStatus record: supported, exts, registered, partial,
/// registeredExts, stale, exePath, label. Never fails: an unreadable store
/// reads as nothing registered.
Json shell_menu_state(const reg::Hive& hive, const Result<std::string>& exe);
Json shell_menu_state();

/// Registers the verb for the three extensions in one transaction.
Status register_shell_verb(reg::Hive& hive, const Result<std::string>& exe);
Status register_shell_verb();

/// Removes the verb of each extension; a verb that is already gone counts as
/// removed. The failure is the last error met (all three are tried).
Status unregister_shell_verb(reg::Hive& hive);
Status unregister_shell_verb();

/// Removes every verb key and the first-run value from a hive, and the
/// program's key when nothing else is left in it. Returns the number of verb
/// keys deleted (0 to 3).
int remove_shell_menu_all(reg::Hive& hive);

/// The first-run registration of the setup step: registers and records
/// "ShellMenuInit" ("1" or "0") on the first start; on later starts
/// re-registers only a registration that points at another executable.
void shell_menu_first_run(reg::Hive& hive, const Result<std::string>& exe);
void shell_menu_first_run();

}  // namespace zvx::shellmenu
