// The plain file commands (see file_commands.h).
#include "files/file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/atomic_write.h"
#include "core/file_names.h"
#include "core/json_file.h"
#include "core/os_error.h"
#include "core/utf8.h"

namespace zvx {
namespace {

// Reads a whole file; 0 or an errno value. A folder opens but fails to read
// (EISDIR), which is the error the page then sees.
int read_all(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

Result<Json> written(const std::string& path, IoStatus st) {
  if (!st) return fail(io_error_message(path, st.error()));
  return Json(nullptr);
}

}  // namespace

Result<Json> read_text_file(const std::string& path) {
  std::string bytes;
  if (int e = read_all(path, bytes)) return fail(io_error_message(path, os_error(e)));
  if (!is_valid_utf8(bytes)) return fail(io_error_message(path, custom_error(kNotUtf8)));
  return Json(std::move(bytes));
}

Result<Json> write_text_file(const std::string& path, const std::string& contents, Fs& fs) {
  return written(path, write_file_atomic(path, contents, fs));
}

Result<Json> write_bytes_file(const std::string& path, const std::vector<std::uint8_t>& bytes, Fs& fs) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return written(path, write_file_atomic(path, view, fs));
}

Json file_stamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return nullptr;
  std::int64_t mtime = 0;
  if (st.st_mtim.tv_sec >= 0) {
    mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  }
  return Json{{"mtime", mtime}, {"size", static_cast<std::uint64_t>(st.st_size)}};
}

Json unique_path(const std::string& path) { return unique_path_for(path); }

Json load_app_json(const std::string& name) { return read_json_file(app_json_path(name)); }

Result<Json> save_app_json(const std::string& name, const Json& data, Fs& fs) {
  Status st = save_app_json_file(name, data, fs);
  if (!st) return st.failure();
  return Json(nullptr);
}

}  // namespace zvx
