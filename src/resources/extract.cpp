#include "resources/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "core/app_data.h"
#include "core/maintenance_log.h"
#include "core/os_error.h"
#include "icons/resources.h"
#include "resources/zip_handle.h"
#include "toolbox/switch_args.h"

namespace zvx::resources {
namespace {

namespace fs = std::filesystem;

struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

std::string zip_error_text(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A link stored by a Unix archiver: its file type in the upper half of the
// external attributes. Writing it as a file would be harmless, but the pack
// never holds links, so such an entry is no resource.
bool is_link_entry(zip_t* z, zip_uint64_t i) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(z, i, 0, &opsys, &attr) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attr >> 16) & S_IFMT) == S_IFLNK;
}

int create_dirs(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  return ec ? ec.value() : 0;
}

// Copies the entry's bytes into target; the failure is the step's message.
Result<Unit> write_entry(zip_file_t* entry, const std::string& target) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail("書込失敗 " + target + ": " + os_error_text(errno));
  char buf[8192];
  for (;;) {
    const zip_int64_t n = zip_fread(entry, buf, sizeof buf);
    if (n < 0) {
      const std::string why = zip_file_strerror(entry);
      ::close(fd);
      return fail("展開失敗 " + target + ": " + why);
    }
    if (n == 0) break;
    const char* p = buf;
    std::size_t left = static_cast<std::size_t>(n);
    while (left > 0) {
      const ssize_t w = ::write(fd, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        const int e = w < 0 ? errno : EIO;
        ::close(fd);
        return fail("展開失敗 " + target + ": " + os_error_text(e));
      }
      p += w;
      left -= static_cast<std::size_t>(w);
    }
  }
  if (::close(fd) != 0) return fail("展開失敗 " + target + ": " + os_error_text(errno));
  return Unit{};
}

// Opens the archive and reads its central directory.
Result<ZipPtr> open_archive(const std::string& zip) {
  const int fd = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("zip を開けません " + zip + ": " + os_error_text(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return fail("zip を開けません " + zip + ": " + os_error_text(e));
  }
  int code = 0;
  zip_t* z = zip_fdopen(fd, ZIP_RDONLY, &code);
  if (!z) {
    ::close(fd);
    return fail("zip を読めません: " + zip_error_text(code));
  }
  return ZipPtr(z);
}

Result<std::size_t> unpack(zip_t* z, const std::string& dest) {
  if (int e = create_dirs(dest)) return fail("展開先を作成できません " + dest + ": " + os_error_text(e));
  std::size_t count = 0;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const auto idx = static_cast<zip_uint64_t>(i);
    EntryPtr entry(zip_fopen_index(z, idx, 0));
    if (!entry) return fail("エントリ" + std::to_string(i) + "を読めません: " + zip_strerror(z));
    const char* stored = zip_get_name(z, idx, ZIP_FL_ENC_GUESS);
    if (!stored || is_link_entry(z, idx)) continue;
    const auto safe = safe_entry_name(stored);
    if (!safe) continue;
    const bool folder = safe->empty() || safe->back() == '/';
    const std::string rel = folder && !safe->empty() ? safe->substr(0, safe->size() - 1) : *safe;
    const std::string target = rel.empty() ? dest : path_join(dest, rel);
    if (folder) {
      if (int e = create_dirs(target)) return fail("mkdir 失敗 " + target + ": " + os_error_text(e));
      continue;
    }
    const std::string parent = fs::path(target).parent_path().string();
    if (int e = create_dirs(parent)) return fail("mkdir 失敗 " + parent + ": " + os_error_text(e));
    if (auto st = write_entry(entry.get(), target); !st) return st.failure();
    ++count;
  }
  return count;
}

}  // namespace

std::optional<std::string> safe_entry_name(std::string_view stored) {
  if (stored.find('\0') != std::string_view::npos) return std::nullopt;
  if (stored.empty()) return std::string();
  if (stored[0] == '/' || stored[0] == '\\') return std::nullopt;  // absolute, UNC share
  if (stored.size() >= 2 && is_ascii_letter(stored[0]) && stored[1] == ':') return std::nullopt;  // drive
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= stored.size(); ++i) {
    if (i < stored.size() && stored[i] != '/' && stored[i] != '\\') continue;
    const std::string_view part = stored.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;  // would climb above the target
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  const char last = stored.back();
  if ((last == '/' || last == '\\') && !out.empty()) out += '/';
  return out;
}

Result<std::size_t> extract_resources_zip(const std::string& zip, const std::string& dest) {
  auto archive = open_archive(zip);
  if (!archive) return archive.failure();
  return unpack(archive->get(), dest);
}

int extract_resources(const std::vector<std::string>& args, std::size_t pos) {
  const std::string zip = value_at(args, pos + 1).value_or(path_join(exe_dir(), "resources.zip"));
  const std::string dest = value_at(args, pos + 2).value_or(exe_dir());
  auto report_failure = [&](const std::string& message) {
    append_maintenance_log("EXTRACT ERR " + message + " (zip=" + zip + " dest=" + dest + ")");
    return 1;
  };

  // Read the archive before the installed folders go: a pack that cannot
  // be read must not leave the program without its resources.
  auto archive = open_archive(zip);
  if (!archive) return report_failure(archive.error());

  for (const char* name : kResourceFolders) {
    const std::string path = path_join(dest, name);
    std::error_code ec;
    // A link standing for the folder counts as the folder; remove_all then
    // deletes the link itself, never what it points at, and the entries
    // below it land in a fresh folder inside dest.
    if (fs::is_directory(fs::status(path, ec))) {
      fs::remove_all(path, ec);
      if (ec) {
        append_maintenance_log(std::string("CLEAN WARN 既存") + name + "削除失敗（上書き展開で継続） " + path + ": " +
                               os_error_text(ec.value()));
      } else {
        append_maintenance_log("CLEAN OK removed " + path);
      }
    } else {
      append_maintenance_log("CLEAN SKIP (no existing) " + path);
    }
  }

  auto written = unpack(archive->get(), dest);
  if (!written) return report_failure(written.error());
  append_maintenance_log("EXTRACT OK files=" + std::to_string(*written) + " zip=" + zip + " dest=" + dest);
  return 0;
}

}  // namespace zvx::resources
