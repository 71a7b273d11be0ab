#include "icons/icon_sprites.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "core/app_data.h"
#include "core/maintenance_log.h"
#include "core/utf8.h"

namespace zvx {
namespace {

// The whole file as bytes, or nothing when it is not a readable regular file.
std::optional<std::string> read_regular_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

Result<Json> load_icon_sprites(const std::vector<std::string>& illust_folders) {
  std::string tried;
  for (const std::string& folder : illust_folders) {
    const std::string path = path_join(folder, kIconSpritesFile);
    if (std::optional<std::string> text = read_regular_file(path); text && is_valid_utf8(*text)) {
      return Json(std::move(*text));
    }
    if (!tried.empty()) tried += " / ";
    tried += path;
  }
  std::string message = std::string(kIconSpritesFile) + " が見つかりません（探索: " + tried + "）";
  append_maintenance_log("ICONS ERR " + message);
  return fail(std::move(message));
}

}  // namespace zvx
