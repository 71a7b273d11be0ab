// The path family of the shell's built-in commands, as pure functions of
// text (no file system access except where a folder is resolved), so that
// they can be tested by table.
//
// Paths are POSIX paths: "/" separates, a leading "/" makes a path absolute.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zvx::builtin_path {

/// The last component; `ext`, when it ends the name, is cut off.
std::string basename(const std::string& path, const std::string& ext = "");
/// Everything before the last component ("." for a bare name, "/" for the root).
std::string dirname(const std::string& path);
/// The extension without its dot, or "" (a leading dot does not start one).
std::string extname(const std::string& path);
bool is_absolute(const std::string& path);
/// "." and ".." resolved textually, repeated and trailing separators folded.
std::string normalize(const std::string& path);
/// The parts joined with "/" and normalised; an absolute part restarts.
std::string join(const std::vector<std::string>& parts);
/// Like join, from `cwd` when no part is absolute.
std::string resolve(const std::vector<std::string>& parts, const std::string& cwd);

/// Reads one environment value (tests pass their own).
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
/// Reads the text of a file (tests pass their own).
using FileLookup = std::function<std::optional<std::string>(const std::string&)>;

/// A well-known folder by name ("home", "config", "data", "cache",
/// "document", "download", "desktop", "picture", "audio", "video",
/// "public", "template", "temp", "runtime", "font", "appConfig", "appData",
/// "appLocalData", "appCache", "appLog", "executable", "resource") by the
/// XDG base-directory and user-dirs rules; nullopt for an unknown name or
/// a folder this machine does not define. `app` is the application's
/// identifier, `exe_dir` the executable's folder.
std::optional<std::string> well_known_folder(const std::string& name, const std::string& app,
                                             const std::string& exe_dir, const EnvLookup& env,
                                             const FileLookup& read_file);

/// The folder names in the numbering the page interface uses for them
/// (1 = audio … 24), so a caller may pass either.
std::optional<std::string> folder_name_of_number(int n);

}  // namespace zvx::builtin_path
