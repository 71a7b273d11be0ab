// The backup index and safe access to the copies (see index.h).
#include "backup/index.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "core/atomic_write.h"
#include "core/json_text.h"
#include "core/os_error.h"
#include "core/read_file.h"
#include "core/utf8.h"

namespace zvx::backup {
namespace {

// Index lines come from shared folders: a line nested deeper than this is
// treated as unparsable, so no later dump() of it can exhaust the stack.
constexpr int kMaxLineDepth = 256;

bool ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Scans bytes first and decodes only if a non-ASCII byte turns up before any visible ASCII
// character. An empty line counts as blank.
bool blank_line(std::string_view line) {
  bool ascii_only = true;
  for (unsigned char c : line) {
    if (c >= 0x80) {
      ascii_only = false;
      break;
    }
    if (!ascii_space(c)) return false;
  }
  if (ascii_only) return true;
  for (char32_t c : utf8_decode(line))
    if (!is_unicode_space(c)) return false;
  return true;
}

}  // namespace

std::string unreadable_index_text(const std::string& store_dir, const IoError& why) {
  return "バックアップの索引を読めません: " + io_error_message(join_path(store_dir, kIndexFile), why);
}

std::vector<IndexLine> read_backup_index_lines(const std::string& store_dir, std::string* unreadable) {
  std::vector<IndexLine> out;
  std::string text;
  const std::string path = join_path(store_dir, kIndexFile);
  // A missing index is an empty store; anything else there that cannot be
  // read (a FIFO, a device, a file too large to hold, bytes that are not
  // UTF-8) is said once and read as empty, and told to the caller, whose
  // list would otherwise look like a store without backups.
  auto refused = [&](const IoError& why) {
    // Runs only before the first line is added, so the `out` it returns is still empty.
    report_skipped_file("BACKUP", path, why);
    if (unreadable) *unreadable = unreadable_index_text(store_dir, why);
    return out;
  };
  if (IoStatus st = read_regular_file(path, text); !st) {
    if (st.error().code == ENOENT) return out;
    return refused(st.error());
  }
  if (!valid_utf8_lines(text)) return refused(custom_error(kIndexNotUtf8));
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find('\n', i);
    // The last line may lack its newline; it then ends at the end of the text, and `i = j + 1`
    // ends the loop.
    if (j == std::string::npos) j = text.size();
    std::string_view line(text.data() + i, j - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    i = j + 1;
    if (blank_line(line)) continue;
    // The value starts out as discarded, which is also what the parser gives for bad text when
    // exceptions are off. A line nested too deeply therefore looks just like a malformed one, and
    // its raw text is kept for a later rewrite.
    IndexLine l{std::string(line), Json(Json::value_t::discarded)};
    if (!json_nests_deeper(line, kMaxLineDepth)) l.value = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    out.push_back(std::move(l));
  }
  return out;
}

// Lines that do not parse are left out here. Code that rewrites an index must start from
// read_backup_index_lines instead, or those lines would be lost.
std::vector<Json> read_backup_index(const std::string& store_dir, std::string* unreadable) {
  std::vector<Json> out;
  for (auto& l : read_backup_index_lines(store_dir, unreadable))
    if (l.parsed()) out.push_back(std::move(l.value));
  return out;
}

Status check_index_appendable(const std::string& store_dir, std::uint64_t more_bytes) {
  struct stat st{};
  if (::stat(join_path(store_dir, kIndexFile).c_str(), &st) != 0) {
    if (errno == ENOENT) return ok_status();
    return fail(unreadable_index_text(store_dir, os_error(errno)));
  }
  if (S_ISDIR(st.st_mode)) return fail(unreadable_index_text(store_dir, os_error(EISDIR)));
  if (!S_ISREG(st.st_mode)) return fail(unreadable_index_text(store_dir, custom_error(kNotRegularFile)));
  // Counts the size after the append, so the index cannot grow past the read limit by this line;
  // reaching the limit exactly is still allowed.
  if (static_cast<std::uint64_t>(st.st_size) + more_bytes > kMaxReadBytes)
    return fail(unreadable_index_text(store_dir, custom_error(file_too_large_text(kMaxReadBytes))));
  return ok_status();
}

std::string index_line(const Json& value) {
  // Without indentation, and with line breaks inside strings escaped, one value is always one
  // line. Bytes that are not UTF-8 are replaced instead of making dump() throw.
  std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  s += '\n';
  return s;
}

Status append_index_line(Fs& fs, const std::string& store_dir, const Json& entry) {
  const std::string path = join_path(store_dir, kIndexFile);
  struct stat before{};
  // Must come before the open, whose O_CREAT would make the name exist in either case.
  const bool existed = ::lstat(path.c_str(), &before) == 0;
  int fd = -1;
  // O_NOFOLLOW: appending through a planted link would write outside the store.
  // O_NONBLOCK: a FIFO planted under the index's name must not hang a save.
  if (int e = fs.open(path, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666, fd))
    return fail(io_error_message(path, os_error(e)));
  struct stat st{};
  // Examines the opened descriptor rather than the path, so the file checked is the very one
  // written to.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const IoError why = S_ISDIR(st.st_mode) ? os_error(EISDIR) : custom_error(kNotRegularFile);
    (void)fs.close(fd);
    return fail(io_error_message(path, why));
  }
  // Also the point to cut back to on failure. Another writer's line added after this would be cut
  // off with ours, so the caller must keep others from appending meanwhile.
  off_t size = st.st_size;
  std::string line;
  if (size > 0) {
    char last = '\n';
    // If the index ends in `{"t":1}` without a newline, the new text starts with one; otherwise
    // both entries would share a line and neither would parse. Reading the byte is why the file is
    // opened O_RDWR.
    if (::pread(fd, &last, 1, size - 1) == 1 && last != '\n') line += '\n';
  }
  line += index_line(entry);
  int e = fs.write(fd, line.data(), line.size());
  if (!e) e = fs.fsync(fd);
  // A new index's name must be on disk too before the line counts.
  if (!e && !existed) e = fs.fsync_dir(store_dir);
  if (e) {
    // Cut off whatever part of the line reached the file: the index must
    // stay exactly as it was.
    if (::ftruncate(fd, size) == 0) (void)::fsync(fd);
    (void)fs.close(fd);
    return fail(os_error_text(e));
  }
  // The line is on disk: a failing close cannot take it back.
  (void)fs.close(fd);
  return ok_status();
}

Status write_backup_index(Fs& fs, const std::string& store_dir, const std::vector<Json>& values) {
  std::string text;
  for (const auto& v : values) text += index_line(v);
  IoStatus st = write_file_atomic(join_path(store_dir, kIndexFile), text, fs);
  if (!st) return fail(error_to_string(st.error()));
  return ok_status();
}

Status write_backup_index(Fs& fs, const std::string& store_dir, const std::vector<IndexLine>& lines) {
  std::string text;
  for (const auto& l : lines) {
    if (l.parsed()) {
      text += index_line(l.value);
    } else {
      // `raw` was stored without its line end, so the newline is added again; a CRLF line comes
      // back with a plain newline.
      text += l.raw;
      text += '\n';
    }
  }
  IoStatus st = write_file_atomic(join_path(store_dir, kIndexFile), text, fs);
  if (!st) return fail(error_to_string(st.error()));
  return ok_status();
}

// Turns a stored name into components below the store, accepting both kinds of slash. "a\b//./c"
// gives a, b, c, and a leading slash is dropped, so "/x" means x inside the store. Any ".." or
// colon fails the whole name. An empty name succeeds with no components, which stands for the
// store folder itself.
Result<std::vector<std::string>> split_under(std::string_view name) {
  std::vector<std::string> comps;
  std::size_t i = 0;
  while (i <= name.size()) {
    std::size_t j = name.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = name.size();
    // Trimmed before the checks, so " .. " is refused just like "..".
    std::string c = trim_unicode(name.substr(i, j - i));
    i = j + 1;
    if (c.empty() || c == ".") continue;
    if (c == ".." || c.find(':') != std::string::npos)
      return fail("不正なパス: " + quoted_path(name));
    comps.push_back(std::move(c));
  }
  return comps;
}

// Works on the text alone and does not look at the disk; links are StoreWalker's concern.
Result<std::string> join_under(const std::string& folder, std::string_view name) {
  auto comps = split_under(name);
  if (!comps) return comps.failure();
  std::string out = folder;
  for (const auto& c : *comps) out = join_path(out, c);
  return out;
}

// Newest first. A `t` that is missing, not an integer or beyond the signed range counts as 0, and
// equal keys keep their order: 5, none, 9, 5 becomes 9, 5, 5, none.
void sort_by_t_desc(std::vector<Json>& items) {
  auto key = [](const Json& v) -> std::int64_t {
    if (!v.is_object()) return 0;
    auto it = v.find("t");
    if (it == v.end()) return 0;
    if (it->is_number_unsigned()) {
      auto u = it->get<std::uint64_t>();
      return u > std::uint64_t(INT64_MAX) ? 0 : static_cast<std::int64_t>(u);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return 0;
  };
  std::vector<std::pair<std::int64_t, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(key(items[i]), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Json> sorted;
  sorted.reserve(items.size());
  // Each index occurs once in `keys`, so no item is moved from twice.
  for (const auto& k : keys) sorted.push_back(std::move(items[k.second]));
  items = std::move(sorted);
}

// Removes empty folders directly below the store, not deeper ones and not the store itself.
// Failures are passed over silently.
void remove_empty_dirs(const std::string& store_dir) {
  UniqueFd root(::open(store_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return;
  // closedir also closes the descriptor given to fdopendir; the duplicate keeps `root` open for
  // the calls relative to it below.
  int dup = ::dup(root.get());
  if (dup < 0) return;
  DIR* d = ::fdopendir(dup);
  if (!d) {
    ::close(dup);
    return;
  }
  // Names are collected first, so that no folder is removed while the listing is still being read.
  std::vector<std::string> dirs;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (e->d_type == DT_DIR) {
      dirs.emplace_back(n);
    } else if (e->d_type == DT_UNKNOWN) {
      // Some file systems do not report the entry type, so it has to be asked for.
      struct stat st{};
      if (::fstatat(root.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        dirs.emplace_back(n);
    }
  }
  ::closedir(d);
  for (const auto& name : dirs) {
    int fd = ::openat(root.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    DIR* sub = ::fdopendir(fd);
    if (!sub) {
      ::close(fd);
      continue;
    }
    bool empty = true;
    // readdir returns null both at the end and on an error, and only errno tells them apart. A
    // folder that could not be read through counts as not empty.
    errno = 0;
    while (dirent* e = ::readdir(sub)) {
      std::string_view n = e->d_name;
      if (n != "." && n != "..") {
        empty = false;
        break;
      }
    }
    if (errno != 0) empty = false;
    ::closedir(sub);
    // rmdir never follows a link and refuses a folder that filled meanwhile.
    if (empty) (void)::unlinkat(root.get(), name.c_str(), AT_REMOVEDIR);
  }
}

// ---- StoreWalker --------------------------------------------------------

int StoreWalker::parent(const std::vector<std::string>& comps, int& dirfd, std::string& leaf) {
  // The store folder is opened on first use and then kept. It may itself be reached through a
  // link; the folders below it may not.
  if (!root_.valid()) {
    root_.reset(::open(root_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_.valid()) return errno;
  }
  dirfd = root_.get();
  // No components means the store itself, which callers recognise by the empty leaf.
  if (comps.empty()) {
    leaf.clear();
    return 0;
  }
  // Each folder on the way is opened relative to the one before and cached under its joined path:
  // for a, b, c.txt the keys are "a" and "a/b", and the leaf is "c.txt". `dirfd` stays owned by
  // the walker, so callers must not close it.
  std::string key;
  for (std::size_t i = 0; i + 1 < comps.size(); ++i) {
    if (!key.empty()) key += '/';
    key += comps[i];
    auto it = dirs_.find(key);
    if (it == dirs_.end()) {
      int fd = ::openat(dirfd, comps[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        int e = errno;
        // A link where a folder should be reads as ENOTDIR on some kernels.
        struct stat st{};
        if (::fstatat(dirfd, comps[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
          return ELOOP;
        return e;
      }
      it = dirs_.emplace(key, UniqueFd(fd)).first;
    }
    dirfd = it->second.get();
  }
  leaf = comps.back();
  return 0;
}

int StoreWalker::stat(const std::vector<std::string>& comps, struct stat& st) {
  int dirfd;
  std::string leaf;
  if (int e = parent(comps, dirfd, leaf)) return e;
  if (leaf.empty()) return ::fstat(dirfd, &st) == 0 ? 0 : errno;
  if (::fstatat(dirfd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  // A link is reported as ELOOP although fstatat succeeded; backup_restore_with relies on this
  // code to refuse the path.
  return S_ISLNK(st.st_mode) ? ELOOP : 0;
}

int StoreWalker::unlink(const std::vector<std::string>& comps) {
  struct stat st{};
  // Turns away links and, with the next line, folders. An empty list names the store folder and so
  // ends in EISDIR, which means the leaf is not empty at unlinkat.
  if (int e = stat(comps, st)) return e;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  int dirfd;
  std::string leaf;
  if (int e = parent(comps, dirfd, leaf)) return e;
  return ::unlinkat(dirfd, leaf.c_str(), 0) == 0 ? 0 : errno;
}

int StoreWalker::open_read(const std::vector<std::string>& comps, UniqueFd& out) {
  int dirfd;
  std::string leaf;
  if (int e = parent(comps, dirfd, leaf)) return e;
  // An empty leaf opens the store folder itself. O_NONBLOCK keeps a FIFO from blocking the open;
  // the file type is not checked here, so the caller has to do that, as restore does through
  // read_regular_fd.
  int fd = ::openat(dirfd, leaf.empty() ? "." : leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  out.reset(fd);
  return 0;
}

}  // namespace zvx::backup
