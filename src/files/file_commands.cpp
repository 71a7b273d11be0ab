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
#include "core/read_file.h"
#include "core/utf8.h"

namespace zvx {
namespace {

Result<Json> written(const std::string& path, IoStatus st) {
  if (!st) return fail(io_error_message(path, st.error()));
  return Json(nullptr);
}

// A file with every write permission bit off is read-only, as the read-only
// attribute marks a file elsewhere. The rename of an atomic write would
// replace it all the same (and root ignores the bits), so it is refused
// before anything is written.
bool read_only_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

Result<Json> refused_read_only(const std::string& path) { return fail(io_error_message(path, os_error(EACCES))); }

}  // namespace

Result<Json> read_text_file(const std::string& path) {
  std::string bytes;
  if (int e = read_whole_file(path, bytes)) return fail(io_error_message(path, os_error(e)));
  if (!is_valid_utf8(bytes)) return fail(io_error_message(path, custom_error(kNotUtf8)));
  return Json(std::move(bytes));
}

Result<Json> write_text_file(const std::string& path, const std::string& contents, Fs& fs) {
  if (read_only_file(path)) return refused_read_only(path);
  return written(path, write_file_atomic(path, contents, fs));
}

Result<Json> write_bytes_file(const std::string& path, const std::vector<std::uint8_t>& bytes, Fs& fs) {
  if (read_only_file(path)) return refused_read_only(path);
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
