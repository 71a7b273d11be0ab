// Where the program's modules are (see module_path.h).
#include "core/module_path.h"

namespace zvx {

std::string program_module_path(const std::string& exe_folder, const std::string& file,
                                bool (*exists)(const std::string&)) {
  const std::string beside = exe_folder + "/" + file;
  if (exists(beside)) return beside;
  return exe_folder + "/" + kInstalledModuleFolder + "/" + file;
}

}  // namespace zvx
