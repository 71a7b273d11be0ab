// Where a write goes (see write_target.h).
#include "core/write_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace zvx {
namespace {

WriteTarget refused(const std::string& path, IoError err) { return WriteTarget{path, std::move(err)}; }

}  // namespace

WriteTarget resolve_write_target(const std::string& path) {
  std::string at = path;
  for (int hop = 0;; ++hop) {
    struct stat st{};
    if (::lstat(at.c_str(), &st) != 0) {
      // Nothing there yet: the writer creates it (or reports why it cannot).
      if (errno == ENOENT) return WriteTarget{at, {}};
      return refused(at, os_error(errno));
    }
    if (S_ISREG(st.st_mode)) return WriteTarget{at, {}};
    if (S_ISDIR(st.st_mode)) return refused(at, os_error(EISDIR));
    if (!S_ISLNK(st.st_mode)) return refused(at, custom_error(kNotRegularWrite));
    if (hop == kMaxLinkHops) return refused(at, os_error(ELOOP));
    std::string link(4097, '\0');  // PATH_MAX and one byte to see a longer text
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n < 0) return refused(at, os_error(errno));
    if (static_cast<std::size_t>(n) == link.size()) return refused(at, os_error(ENAMETOOLONG));
    link.resize(static_cast<std::size_t>(n));
    const std::filesystem::path target(link);
    at = target.is_absolute() ? link : (std::filesystem::path(at).parent_path() / target).string();
  }
}

}  // namespace zvx
