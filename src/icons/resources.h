// Where the read-only resources (skill folders, templates, the icon
// definition file, the manual) are looked for.
//
// Three places, in this order, each only when it can be formed:
//   1. source_root/<name>: exe_dir + "/../.." (the development layout, where
//      the executable lies in build/bin below the repository root; the path
//      is used as joined, so messages show the two ".." components);
//   2. the shell's resource folder/<name>: on this platform the installed
//      layout's shared-data folder, exe_dir + "/../share/zentrivox";
//   3. exe_dir/<name>: the resource pack extracted beside the executable.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace zvx {

/// ORDER RESOURCE FOLDERS: the five folders of the resource pack, in the
/// order in which extraction, removal and packing go through them.
inline constexpr std::array<const char*, 5> kResourceFolders = {"templates", "illust", "zentrivo",
                                                                 "zentrivo_compact", "manual"};

/// exe_dir + "/../..": the repository root in the development layout. Used
/// as joined, never normalised.
std::string source_root_for(const std::string& exe_folder);
std::string source_root();

/// The shell's resource folder for an executable folder: the installed
/// layout's exe_dir + "/../share/zentrivox".
std::string shell_resource_folder_for(const std::string& exe_folder);

/// The candidates for one resource folder name, given the executable's
/// folder ("" or "." when it is not known: then only the shell's folder
/// could be formed, and it too builds on the executable, so the list is
/// empty).
std::vector<std::string> resource_candidates_for(const std::string& name, const std::string& exe_folder);

/// The same for the running executable.
std::vector<std::string> resource_candidates(const std::string& name);

/// Whether an existing file lies inside the program's installed resources:
/// the shell's resource folder, or one of the five folders of a pack
/// extracted beside the executable (links and ".." resolved on both sides).
/// An update replaces those files, so a document opened from them must be
/// saved elsewhere. The development tree's folders are the developer's own
/// sources and do not count.
bool is_installed_resource_for(const std::string& path, const std::string& exe_folder);
bool is_installed_resource(const std::string& path);

}  // namespace zvx
