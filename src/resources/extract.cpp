#include "resources/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>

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

// Copies the entry's bytes into `path`; never more than `declared` bytes
// (a forged size in the directory must not let an entry inflate without
// bound). Failures name `shown`, the file's place once installed.
Result<Unit> write_entry(zip_file_t* entry, const std::string& path, const std::string& shown,
                         std::uint64_t declared) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail("書込失敗 " + shown + ": " + os_error_text(errno));
  char buf[8192];
  std::uint64_t written = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(entry, buf, sizeof buf);
    if (n < 0) {
      const std::string why = zip_file_strerror(entry);
      ::close(fd);
      return fail("展開失敗 " + shown + ": " + why);
    }
    if (n == 0) break;
    written += static_cast<std::uint64_t>(n);
    if (written > declared) {
      ::close(fd);
      return fail("展開失敗 " + shown + ": 中身が記録された大きさ（" + std::to_string(declared) +
                  " バイト）を超えています");
    }
    const char* p = buf;
    std::size_t left = static_cast<std::size_t>(n);
    while (left > 0) {
      const ssize_t w = ::write(fd, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        const int e = w < 0 ? errno : EIO;
        ::close(fd);
        return fail("展開失敗 " + shown + ": " + os_error_text(e));
      }
      p += w;
      left -= static_cast<std::size_t>(w);
    }
  }
  if (::close(fd) != 0) return fail("展開失敗 " + shown + ": " + os_error_text(errno));
  return Unit{};
}

// Opens the archive and reads its central directory.
Result<ZipPtr> open_archive(const std::string& zip) {
  // O_NONBLOCK: a FIFO named as the pack is refused, not waited on.
  const int fd = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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

bool is_resource_folder(std::string_view name) {
  for (const char* f : kResourceFolders)
    if (name == f) return true;
  return false;
}

// Whether something is at `path` (a link counts, also a dangling one).
bool lexists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A folder at `path`, following links: a link standing for a resource
// folder counts as the folder (the swap moves the link, never its target).
bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One entry that will be written, as checked before anything is.
struct Planned {
  zip_uint64_t index;
  std::string rel;  // below dest, "/" separated, no trailing "/"
  bool folder;
  std::uint64_t size;
};

struct Plan {
  std::vector<Planned> entries;
  std::set<std::string> folders;  // the resource folders the archive fills
};

// Checks every entry before anything is written: readable, name safe and
// inside a resource folder, sizes and ratio within the limits, no file in
// the way of a folder it fills.
Result<Plan> plan_entries(zip_t* z, const std::string& dest, const ExtractLimits& limits,
                          const std::function<void(const std::string&)>& note) {
  Plan plan;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  if (n < 0) return fail("zip を読めません: " + std::string(zip_strerror(z)));
  if (static_cast<std::uint64_t>(n) > limits.entries) {
    return fail("エントリが多すぎます: " + std::to_string(n) + " 件（" + std::to_string(limits.entries) + " 件まで）");
  }
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    const auto idx = static_cast<zip_uint64_t>(i);
    const std::string at = "エントリ" + std::to_string(i);
    // Opening the entry is what refuses an encrypted one or an unknown
    // compression method; it reads no data yet.
    EntryPtr probe(zip_fopen_index(z, idx, 0));
    if (!probe) return fail(at + "を読めません: " + zip_strerror(z));
    probe.reset();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, idx, 0, &st) != 0) return fail(at + "を読めません: " + zip_strerror(z));
    const char* stored = zip_get_name(z, idx, ZIP_FL_ENC_GUESS);
    if (!stored || is_link_entry(z, idx)) continue;
    const auto safe = safe_entry_name(stored);
    if (!safe) continue;
    const bool folder = safe->empty() || safe->back() == '/';
    const std::string rel = folder && !safe->empty() ? safe->substr(0, safe->size() - 1) : *safe;
    const std::string top = rel.substr(0, rel.find('/'));
    if (!is_resource_folder(top)) {
      // The pack writes the resource folders only: an entry named like the
      // executable or anything else in dest is no resource.
      if (!rel.empty()) note("EXTRACT SKIP (リソースフォルダの外) " + std::string(stored));
      continue;
    }
    const std::string live = path_join(dest, top);
    if (lexists(live) && !is_folder(live)) return fail("mkdir 失敗 " + live + ": " + os_error_text(ENOTDIR));
    std::uint64_t size = 0;
    if (!folder) {
      if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
        return fail(at + "を読めません: 大きさが分かりません");
      size = st.size;
      if (size > limits.entry_bytes) {
        return fail(at + "が大きすぎます " + std::string(stored) + ": " + std::to_string(size) + " バイト（1 ファイル " +
                    std::to_string(limits.entry_bytes) + " バイトまで）");
      }
      if (size > limits.ratio_floor && size / limits.ratio > st.comp_size) {
        return fail(at + "の圧縮率が高すぎます " + std::string(stored) + ": " + std::to_string(st.comp_size) + " バイトから " +
                    std::to_string(size) + " バイト（" + std::to_string(limits.ratio) + " 倍まで）");
      }
      total += size;
      if (total > limits.total_bytes) {
        return fail("展開後の合計が大きすぎます: " + std::to_string(total) + " バイト以上（" +
                    std::to_string(limits.total_bytes) + " バイトまで）");
      }
    }
    plan.folders.insert(top);
    plan.entries.push_back({idx, rel, folder, size});
  }
  return plan;
}

// Unpacks the planned entries below `stage`; the number of files written.
Result<std::size_t> unpack(zip_t* z, const Plan& plan, const std::string& stage, const std::string& dest) {
  std::size_t count = 0;
  for (const Planned& p : plan.entries) {
    const std::string target = path_join(stage, p.rel);
    const std::string shown = path_join(dest, p.rel);
    if (p.folder) {
      if (int e = create_dirs(target)) return fail("mkdir 失敗 " + shown + ": " + os_error_text(e));
      continue;
    }
    const std::string parent = fs::path(target).parent_path().string();
    if (int e = create_dirs(parent)) {
      return fail("mkdir 失敗 " + fs::path(shown).parent_path().string() + ": " + os_error_text(e));
    }
    EntryPtr entry(zip_fopen_index(z, p.index, 0));
    if (!entry) return fail("エントリ" + std::to_string(p.index) + "を読めません: " + zip_strerror(z));
    if (auto st = write_entry(entry.get(), target, shown, p.size); !st) return st.failure();
    ++count;
  }
  return count;
}

// Removes the staging folder; what cannot go is said in the log.
void remove_stage(const std::string& stage, const std::function<void(const std::string&)>& note) {
  std::error_code ec;
  fs::remove_all(stage, ec);
  if (ec) note("CLEAN WARN 作業フォルダ削除失敗 " + stage + ": " + os_error_text(ec.value()));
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

Result<std::size_t> extract_resources_zip(const std::string& zip, const std::string& dest,
                                          const std::function<void(const std::string&)>& note_fn,
                                          const ExtractLimits& limits) {
  const auto note = [&](const std::string& line) {
    if (note_fn) note_fn(line);
  };
  auto archive = open_archive(zip);
  if (!archive) return archive.failure();
  auto plan = plan_entries(archive->get(), dest, limits, note);
  if (!plan) return plan.failure();
  if (int e = create_dirs(dest)) return fail("展開先を作成できません " + dest + ": " + os_error_text(e));

  std::string stage = path_join(dest, ".zentrivox-extract-XXXXXX");
  if (!::mkdtemp(stage.data())) return fail("展開先を作成できません " + dest + ": " + os_error_text(errno));
  const std::string fresh = path_join(stage, "new");
  const std::string old = path_join(stage, "old");
  if (int e = create_dirs(fresh); e || (e = create_dirs(old))) {
    remove_stage(stage, note);
    return fail("展開先を作成できません " + stage + ": " + os_error_text(e));
  }
  auto written = unpack(archive->get(), *plan, fresh, dest);
  if (!written) {
    remove_stage(stage, note);
    return written.failure();
  }

  // Swap folder by folder; on a failure put back what was swapped so far.
  struct Swapped {
    std::string name;
    bool had_old;
  };
  std::vector<Swapped> swapped;
  auto put_back = [&] {
    for (auto it = swapped.rbegin(); it != swapped.rend(); ++it) {
      const std::string live = path_join(dest, it->name);
      (void)::rename(live.c_str(), path_join(fresh, it->name).c_str());
      if (it->had_old) (void)::rename(path_join(old, it->name).c_str(), live.c_str());
    }
  };
  for (const char* name : kResourceFolders) {
    if (!plan->folders.count(name)) continue;
    const std::string live = path_join(dest, name);
    const std::string incoming = path_join(fresh, name);
    const bool had_old = lexists(live);
    if (had_old && ::rename(live.c_str(), path_join(old, name).c_str()) != 0) {
      const int e = errno;
      put_back();
      remove_stage(stage, note);
      return fail(std::string("置換失敗 ") + live + ": " + os_error_text(e));
    }
    if (::rename(incoming.c_str(), live.c_str()) != 0) {
      const int e = errno;
      if (had_old) (void)::rename(path_join(old, name).c_str(), live.c_str());
      put_back();
      remove_stage(stage, note);
      return fail(std::string("置換失敗 ") + live + ": " + os_error_text(e));
    }
    swapped.push_back({name, had_old});
  }

  for (const char* name : kResourceFolders) {
    const std::string path = path_join(dest, name);
    const auto it = std::find_if(swapped.begin(), swapped.end(), [&](const Swapped& s) { return s.name == name; });
    if (it != swapped.end() && it->had_old) {
      note("CLEAN OK removed " + path);
    } else if (it == swapped.end() && is_folder(path)) {
      note("CLEAN SKIP (not in archive) " + path);
    } else {
      note("CLEAN SKIP (no existing) " + path);
    }
  }
  remove_stage(stage, note);
  return *written;
}

int extract_resources(const std::vector<std::string>& args, std::size_t pos) {
  const std::string zip = value_at(args, pos + 1).value_or(path_join(exe_dir(), "resources.zip"));
  const std::string dest = value_at(args, pos + 2).value_or(exe_dir());
  auto written = extract_resources_zip(zip, dest, [](const std::string& line) { append_maintenance_log(line); });
  if (!written) {
    append_maintenance_log("EXTRACT ERR " + written.error() + " (zip=" + zip + " dest=" + dest + ")");
    return 1;
  }
  append_maintenance_log("EXTRACT OK files=" + std::to_string(*written) + " zip=" + zip + " dest=" + dest);
  return 0;
}

}  // namespace zvx::resources
