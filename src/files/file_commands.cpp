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
#include "core/path_text.h"
#include "core/read_file.h"
#include "core/utf8.h"
#include "core/write_target.h"
#include "icons/resources.h"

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

// Writes a document: through its links to the file they end at, only over a
// regular file, never over a read-only one. Messages name the path as given.
Result<Json> write_document(const std::string& path, std::string_view bytes, Fs& fs,
                            StagedWrite* staged = nullptr) {
  if (!is_absolute_path(path)) return fail(not_absolute_message(path));
  const WriteTarget target = resolve_write_target(path);
  if (!target.ok()) return fail(io_error_message(path, target.error));
  if (read_only_file(target.path)) return refused_read_only(path);
  // Staged for another file (the links changed meanwhile), or cut short:
  // the bytes go the usual way.
  if (staged && staged->fd() >= 0 && staged->target() == target.path && staged->size() == bytes.size()) {
    IoStatus st = staged->commit();
    if (st || !staged->unnamed_refused()) return written(path, st);
  }
  return written(path, write_file_atomic(target.path, bytes, fs));
}

}  // namespace

Result<Json> read_text_file(const std::string& path) {
  if (!is_absolute_path(path)) return fail(not_absolute_message(path));
  std::string bytes;
  if (IoStatus st = read_regular_file(path, bytes); !st) return fail(io_error_message(path, st.error()));
  if (!is_valid_utf8(bytes)) return fail(io_error_message(path, custom_error(kNotUtf8)));
  return Json(std::move(bytes));
}

Result<Json> write_text_file(const std::string& path, std::string_view contents, Fs& fs, StagedWrite* staged) {
  return write_document(path, contents, fs, staged);
}

Result<Json> write_bytes_file(const std::string& path, const std::vector<std::uint8_t>& bytes, Fs& fs) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return write_document(path, view, fs);
}

Result<Json> file_stamp(const std::string& path) {
  if (!is_absolute_path(path)) return fail(not_absolute_message(path));
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Json(nullptr);
  std::int64_t mtime = 0;
  if (st.st_mtim.tv_sec >= 0) {
    mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  }
  Json stamp{{"mtime", mtime}, {"size", static_cast<std::uint64_t>(st.st_size)}};
  // A file of the program's own installation is opened to be saved elsewhere.
  if (S_ISREG(st.st_mode) && is_installed_resource(path)) stamp["installed"] = true;
  return stamp;
}

// The page gets the name in its own form, so a proposal beside a file whose
// name is not UTF-8 can be saved under.
Result<Json> unique_path(const std::string& path) {
  if (!is_absolute_path(path)) return fail(not_absolute_message(path));
  return Json(path_to_page(unique_path_for(path)));
}

Json load_app_json(const std::string& name) { return read_json_file(app_json_path(name)); }

Result<Json> save_app_json(const std::string& name, const Json& data, Fs& fs) {
  Status st = save_app_json_file(name, data, fs);
  if (!st) return st.failure();
  return Json(nullptr);
}

}  // namespace zvx
