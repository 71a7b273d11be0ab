/*
 * Builds resource paths from the executable's folder and tells whether a file lies in an installed
 * copy. The functions ending in _for do the work on a folder passed in; their short forms supply
 * exe_dir(). Candidate paths are joined without looking at the disk, while the installed test
 * resolves both sides there first.
 */
#include "icons/resources.h"

#include <cstdlib>

#include "core/app_data.h"

namespace zvx {

std::string source_root_for(const std::string& exe_folder) {
  return path_join(path_join(exe_folder, ".."), "..");
}

std::string source_root() { return source_root_for(exe_dir()); }

std::string shell_resource_folder_for(const std::string& exe_folder) {
  return path_join(path_join(path_join(exe_folder, ".."), "share"), "zentrivox");
}

std::vector<std::string> resource_candidates_for(const std::string& name, const std::string& exe_folder) {
  // exe_dir() answers "." when the executable's path is unknown; nothing
  // that builds on it can be formed then.
  if (exe_folder.empty() || exe_folder == ".") return {};
  return {path_join(source_root_for(exe_folder), name), path_join(shell_resource_folder_for(exe_folder), name),
          path_join(exe_folder, name)};
}

std::vector<std::string> resource_candidates(const std::string& name) {
  return resource_candidates_for(name, exe_dir());
}

namespace {

// Returns an empty string when the path cannot be resolved, for instance because it does not
// exist. realpath allocates the result here, so it is copied and then freed.
std::string real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

}  // namespace

bool is_installed_resource_for(const std::string& path, const std::string& exe_folder) {
  if (exe_folder.empty() || exe_folder == ".") return false;
  const std::string file = real_path(path);
  if (file.empty()) return false;
  std::vector<std::string> roots = {shell_resource_folder_for(exe_folder)};
  for (const char* name : kResourceFolders) roots.push_back(path_join(exe_folder, name));
  for (const std::string& root : roots) {
    const std::string real_root = real_path(root);
    // The character after the prefix must be a slash: for the root /opt/share/zentrivox, the file
    // /opt/share/zentrivox2/a matches the prefix but is outside.
    if (!real_root.empty() && real_root != "/" && file.size() > real_root.size() &&
        file.compare(0, real_root.size(), real_root) == 0 && file[real_root.size()] == '/')
      return true;
  }
  return false;
}

bool is_installed_resource(const std::string& path) { return is_installed_resource_for(path, exe_dir()); }

}  // namespace zvx
