#include "icons/resources.h"

#include "core/app_data.h"

namespace zvx {

std::string source_root_for(const std::string& exe_folder) {
  return path_join(path_join(exe_folder, ".."), "..");
}

std::string source_root() { return source_root_for(exe_dir()); }

std::vector<std::string> resource_candidates_for(const std::string& name, const std::string& exe_folder) {
  // exe_dir() answers "." when the executable's path is unknown; nothing
  // that builds on it can be formed then.
  if (exe_folder.empty() || exe_folder == ".") return {};
  const std::string shell_resources = path_join(path_join(path_join(exe_folder, ".."), "share"), "zentrivox");
  return {path_join(source_root_for(exe_folder), name), path_join(shell_resources, name), path_join(exe_folder, name)};
}

std::vector<std::string> resource_candidates(const std::string& name) {
  return resource_candidates_for(name, exe_dir());
}

}  // namespace zvx
