// The running program's own file (see self_exe.h).
#include "core/self_exe.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/os_error.h"

namespace zvx {

namespace {

// Linux adds this to the text of /proc/self/exe once the running file has been unlinked, as when
// an update replaces it.
constexpr char kDeletedMark[] = " (deleted)";

bool is_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string undeleted_exe_path(const std::string& link_text,
                               const std::function<bool(const std::string&)>& exists) {
  const std::string mark = kDeletedMark;
  // The size test comes first because the subtraction would wrap around for a shorter text. A text
  // that is only the mark is kept, so the stripped path is never empty.
  if (link_text.size() <= mark.size() || link_text.compare(link_text.size() - mark.size(), mark.size(), mark) != 0)
    return link_text;
  if (exists(link_text)) return link_text;  // a file really named so
  const std::string path = link_text.substr(0, link_text.size() - mark.size());
  // With a new file in place, "/opt/x/app (deleted)" becomes "/opt/x/app"; otherwise the marked
  // text stays, and its folder is the same.
  return exists(path) ? path : link_text;
}

Result<std::string> self_exe_path() {
  std::vector<char> buf(4096);
  while (true) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return fail(os_error_text(errno));
    // readlink cuts a long target without an error and adds no terminator, so a completely filled
    // buffer counts as possibly cut and is retried at twice the size, up to 1 MiB.
    if (static_cast<size_t>(n) < buf.size())
      return undeleted_exe_path(std::string(buf.data(), static_cast<size_t>(n)), is_file);
    if (buf.size() >= (1u << 20)) return fail(os_error_text(ENAMETOOLONG));
    buf.resize(buf.size() * 2);
  }
}

std::string self_exe_dir() {
  auto exe = self_exe_path();
  if (!exe || exe->empty()) return ".";
  const auto slash = exe->rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/app" the part before the slash would be empty, so the root is named outright.
  return slash == 0 ? "/" : exe->substr(0, slash);
}

}  // namespace zvx
