// Where the program's modules are (see module_path.h).
#include "core/module_path.h"

#include <unistd.h>

#include "core/self_exe.h"

namespace zvx {

std::string program_module_path(const std::string& exe_folder, const std::string& file,
                                bool (*exists)(const std::string&)) {
  const std::string beside = exe_folder + "/" + file;
  if (exists(beside)) return beside;
  return exe_folder + "/" + kInstalledModuleFolder + "/" + file;
}

namespace {
bool is_file(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
}  // namespace

std::string running_program_module(const std::string& file, const char* build_path) {
  std::string path = program_module_path(self_exe_dir(), file, is_file);
  // Both candidates are ruled out before `build_path` is taken, and it is not checked itself.
  if (build_path && !is_file(path)) path = build_path;
  return path;
}

}  // namespace zvx
