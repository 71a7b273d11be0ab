#include "icons/resources.h"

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

}  // namespace zvx
