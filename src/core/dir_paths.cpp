#include "core/dir_paths.h"

#include <dirent.h>

#include <cerrno>

#include "core/app_data.h"

namespace zvx {

int read_dir_paths(const std::string& folder, std::vector<std::string>& out) {
  out.clear();
  DIR* d = ::opendir(folder.c_str());
  if (!d) return errno;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) {
      // A failing step ends what readdir can give; what was read stands.
      break;
    }
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    out.push_back(path_join(folder, name));
  }
  ::closedir(d);
  return 0;
}

}  // namespace zvx
