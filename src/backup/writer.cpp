// Backup writing (see writer.h).
#include "backup/writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <optional>

#include "backup/index.h"
#include "backup/siphash.h"
#include "backup/store.h"
#include "backup/sys.h"
#include "core/copy_file.h"
#include "core/file_names.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "core/read_file.h"
#include "core/utf8.h"

namespace zvx::backup {
namespace {

constexpr std::string_view kSavedAt = "\"savedAt\":\"";

// Room left in the index for the line of one more copy: a line holds two
// paths and a name, each at most a few kilobytes.
constexpr std::uint64_t kLineRoom = 64 << 10;

// What the main index says about this file: the hash of its newest copy
// (none when it has none); or that the index cannot be read (`unreadable`
// holds the text), in which case a copy there would never be listed.
struct LastCopy {
  std::optional<std::string> hash;
  std::string unreadable;
};

// The last index line that names `src` is the newest copy. Lines are tried
// from the last one back, and only lines that can hold the path are parsed
// at all: our writer
// emits the one canonical JSON form of the string, and any other spelling
// of it needs a "\u" or "\/" escape, so a line with none of those and
// without the canonical form cannot match. This keeps a save with a
// 100,000-line index from parsing every line.
LastCopy look_up_last_copy(const std::string& store_dir, const std::string& src) {
  std::string text;
  if (IoStatus st = read_regular_file(join_path(store_dir, kIndexFile), text); !st) {
    if (st.error().code == ENOENT) return {};
    return {std::nullopt, unreadable_index_text(store_dir, st.error())};
  }
  if (!valid_utf8_lines(text)) return {std::nullopt, unreadable_index_text(store_dir, custom_error(kIndexNotUtf8))};
  const std::string needle = Json(src).dump();
  // Start offsets of the lines that can hold the path: those with the
  // needle's end (file name and closing quote; parsing checks the rest),
  // and those with a "\u" or "\/" escape.
  std::vector<std::size_t> starts;
  const char* base = text.data();
  const std::size_t size = text.size();
  auto line_start = [&](std::size_t at) {
    const void* nl = at ? ::memrchr(base, '\n', at) : nullptr;
    return nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base + 1) : std::size_t(0);
  };
  std::string_view tail(needle);
  if (tail.size() > 24) tail.remove_prefix(tail.size() - 24);
  for (std::size_t from = 0; from < size;) {
    const void* hit = ::memmem(base + from, size - from, tail.data(), tail.size());
    if (!hit) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    starts.push_back(line_start(at));
    from = at + 1;
  }
  for (std::size_t from = 0; from < size;) {
    const void* hit = ::memchr(base + from, '\\', size - from);
    if (!hit) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    if (at + 1 < size && (base[at + 1] == 'u' || base[at + 1] == '/')) starts.push_back(line_start(at));
    from = at + 2;  // an escape is two characters ("\\\\" included)
  }
  std::sort(starts.begin(), starts.end(), std::greater<>());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  for (std::size_t begin : starts) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Same rules as read_backup_index: blank and broken lines are skipped.
    Json v = Json::parse(line, nullptr, false);
    if (v.is_discarded() || !v.is_object()) continue;
    auto s = v.find("src");
    if (s == v.end() || !s->is_string() || s->get<std::string>() != src) continue;
    auto h = v.find("h");
    // A line without a hash matches no content.
    return {h != v.end() && h->is_string() ? std::optional<std::string>(h->get<std::string>()) : std::string(), {}};
  }
  return {};
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether the source is still as it was opened: no program wrote to it
// since (a write changes its times, a truncation its size).
bool unchanged(const BackupSource& source) {
  struct stat now{};
  if (::fstat(source.fd, &now) != 0) return false;
  return now.st_size == source.opened.st_size && same_time(now.st_mtim, source.opened.st_mtim) &&
         same_time(now.st_ctim, source.opened.st_ctim);
}

// The hash of the copy just made of `copied` bytes, from the reading the
// hash thread made beside it; nothing when the two may have seen different
// bytes (another program wrote to the file meanwhile) or the reading
// failed (then noted in `source.unreadable`).
const std::string* hash_beside(BackupSource& source, std::uint64_t copied) {
  const SourceReading& r = source.reading();
  if (!r.read) {
    source.unreadable = r.read.error();
    return nullptr;
  }
  if (!r.hash || r.size != copied || !unchanged(source)) return nullptr;
  return &*r.hash;
}

// The hash thread's work: the file read from its start a step at a time and
// hashed as it comes.
SourceReading read_and_hash(int fd, std::uint64_t size) {
  constexpr std::size_t kStep = std::size_t(256) << 10;  // stays in the core's cache for the hash
  SourceReading out;
  ContentHasher hasher(size);
  std::vector<char> buf(kStep);
  for (;;) {
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(out.size));
    if (n < 0) {
      if (errno == EINTR) continue;
      out.read = os_error(errno);
      return out;
    }
    if (n == 0) break;
    out.size += static_cast<std::uint64_t>(n);
    if (out.size > kMaxReadBytes) {
      out.read = custom_error(file_too_large_text(kMaxReadBytes));
      return out;
    }
    hasher.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
  out.hash = hasher.finish();
  return out;
}

}  // namespace

std::string content_hash(std::string_view bytes) {
  ContentHasher h(bytes.size());
  h.feed(bytes);
  return *h.finish();
}

void ContentHasher::start(std::uint64_t cut) {
  const std::uint64_t len = total_ - cut;
  unsigned char le[8];
  for (int i = 0; i < 8; ++i) le[i] = static_cast<unsigned char>(len >> (8 * i));
  hash_.write(le, 8);
  started_ = true;
}

void ContentHasher::feed(std::string_view piece) {
  fed_ += piece.size();
  if (started_) {
    hash_.write(piece);
    return;
  }
  // Only the first savedAt value is emptied, up to the first quote after it
  // (escapes are not looked at).
  held_.append(piece);
  if (value_ == std::string::npos) {
    // A sequence may begin in the bytes searched before.
    const std::size_t from = searched_ >= kSavedAt.size() ? searched_ - (kSavedAt.size() - 1) : 0;
    const std::size_t at = held_.find(kSavedAt, from);
    searched_ = held_.size();
    if (at == std::string::npos) return;
    value_ = at + kSavedAt.size();
    searched_ = value_;
  }
  const std::size_t close = held_.find('"', searched_);
  searched_ = held_.size();
  if (close == std::string::npos) return;
  start(close - value_);
  hash_.write(std::string_view(held_).substr(0, value_));
  hash_.write(std::string_view(held_).substr(close));
  std::string().swap(held_);
}

std::optional<std::string> ContentHasher::finish() {
  if (fed_ != total_) return std::nullopt;
  // No value, or one without its closing quote: the content is hashed whole.
  if (!started_) {
    start(0);
    hash_.write(held_);
  }
  return hex16(hash_.finish());
}

SourceName source_name(std::string_view path) {
  SourceName out{"document.html", "document", "bak"};
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  // A name that is not UTF-8 (a Latin-1 "caf\xE9.md") is still the file's
  // name: it is listed, and names its copy, in the page's form, the form in
  // which `src` travels too.
  const std::string page_file = path_to_page(last_component(p));
  const std::string_view file = page_file;
  // "." and ".." name no file (a path ending in them is a folder).
  if (file.empty() || file == "." || file == "..") return out;
  out.name = std::string(file);
  std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    out.stem = std::string(file);
    return out;
  }
  out.stem = std::string(file.substr(0, dot));
  out.ext = std::string(file.substr(dot + 1));
  return out;
}

Result<Json> write_backup_copy(Fs& fs, const std::string& store_dir, const std::string& src,
                               BackupSource& source, const std::string& reason,
                               const std::optional<std::string>& newest) {
  const ClockReading now = read_clock();
  const SourceName sn = source_name(src);
  // A backslash is an ordinary character of a file name here (only "/"
  // separates), but safe_file_name takes it for a separator and would cut
  // the time prefix off with everything before it: drop it first, as it
  // would drop any character a file name may not hold.
  std::string stem = sn.stem;
  std::erase(stem, '\\');
  const std::string base = safe_file_name(now.hhmmss + "_" + stem);

  if (int e = fs.create_dirs(store_dir)) return fail(os_error_text(e));
  auto lock = StoreLock::take(fs, store_dir);
  if (!lock) return lock.failure();
  // A copy whose line no reader would see is never listed, restored or
  // pruned: it is not made at all.
  if (auto st = check_index_appendable(store_dir, kLineRoom); !st) return st.failure();

  const std::string day_dir = join_path(store_dir, now.day);
  struct stat st{};
  const bool day_existed = ::lstat(day_dir.c_str(), &st) == 0;
  // A day folder replaced by a link would put the copy outside the store.
  if (day_existed && S_ISLNK(st.st_mode)) return fail(os_error_text(ELOOP));
  // The hash is asked for once the bytes are copied, before they are
  // flushed, and only when there is a newest copy to compare with: a
  // content that copy already holds costs no flush.
  std::uint64_t size = 0;
  auto copy = write_unique_file_by(
      day_dir, base, sn.ext, [&](int fd) { return copy_file_data(fs, source.fd, fd, size); }, fs, [&] {
        const std::string* h = newest ? hash_beside(source, size) : nullptr;
        return !h || *h != *newest;
      });
  if (!copy) return copy.failure();
  if (copy->empty()) return Json(nullptr);
  std::string hash;
  if (const std::string* h = hash_beside(source, size)) {
    hash = *h;
  } else {
    // The file changed while it was copied, or could not be read beside:
    // the copy is made again from one reading of it in memory, which the
    // hash is then made of too.
    (void)fs.remove(*copy);
    std::string bytes;
    IoStatus read = ::lseek(source.fd, 0, SEEK_SET) == 0 ? read_regular_fd(source.fd, bytes) : os_error(errno);
    if (!read) {
      source.unreadable = read.error();
      return fail(error_to_string(read.error()));
    }
    source.unreadable.reset();  // read now, whatever the reading beside met
    hash = content_hash(bytes);
    if (newest && hash == *newest) return Json(nullptr);
    copy = write_unique_file(day_dir, base, sn.ext, bytes, fs);
    if (!copy) return copy.failure();
    size = bytes.size();
  }
  // The copy's name must reach the disk before the index names it.
  if (int e = fs.fsync_dir(day_dir)) return fail(os_error_text(e));
  if (!day_existed) {
    if (int e = fs.fsync_dir(store_dir)) return fail(os_error_text(e));
  }

  Json entry = {
      {"file", now.day + "\\" + std::string(last_component(*copy))},
      {"h", hash},
      {"name", sn.name},
      {"reason", reason},
      {"size", size},
      {"src", path_to_page(src)},
      {"t", now.unix_ms},
  };
  if (auto st2 = append_index_line(fs, store_dir, entry); !st2) return st2.failure();
  return entry;
}

Result<Json> backup_document(Fs& fs, const std::string& path, const std::string& reason) {
  if (!is_absolute_path(path)) return fail(not_absolute_message(path));
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return Json{{"reason", "missing"}, {"saved", false}};
  BackupSource source;
  int opened = -1;
  if (IoStatus op = open_regular_file(path, opened, kMaxReadBytes, &source.opened); !op)
    return fail(io_error_message(path, op.error()));
  const UniqueFd file(opened);
  source.fd = file.get();
  // The copy is made in the kernel, without the bytes passing through this
  // process; the hash needs them and takes a pass over them (tens of
  // milliseconds for 50 MB): a thread of its own reads and hashes them
  // meanwhile. (Declared after the descriptor: the thread is done before
  // it closes.)
  std::future<SourceReading> hashing =
      std::async(std::launch::async, read_and_hash, source.fd, static_cast<std::uint64_t>(source.opened.st_size));
  std::optional<SourceReading> reading;
  source.reading = [&]() -> const SourceReading& {
    if (!reading) reading = hashing.get();
    return *reading;
  };

  const std::string main = main_backup_dir();
  const LastCopy last = look_up_last_copy(main, path_to_page(path));

  // A main store whose index cannot be read fails like an unreachable one.
  auto first = last.unreadable.empty() ? write_backup_copy(fs, main, path, source, reason, last.hash)
                                       : Result<Json>(fail(last.unreadable));
  const Json same{{"reason", "same"}, {"saved", false}};
  if (first && first->is_null()) return same;
  if (first) return Json{{"entry", *first}, {"saved", true}, {"store", "main"}};
  // A file that cannot be read is no store's fault.
  const std::string* hash = hash_beside(source, static_cast<std::uint64_t>(source.opened.st_size));
  if (source.unreadable) return fail(io_error_message(path, *source.unreadable));
  // A main store that failed before it could tell still holds this content
  // as its newest copy: that is no reason for a copy elsewhere.
  if (last.hash && hash && *hash == *last.hash) return same;
  const std::string local = local_backup_dir();
  if (same_path(main, local)) return first.failure();
  auto second = write_backup_copy(fs, local, path, source, reason);
  if (source.unreadable) return fail(io_error_message(path, *source.unreadable));
  if (!second) return fail(first.error() + " ／ 退避も失敗: " + second.error());
  return Json{{"entry", *second}, {"offline", true}, {"saved", true}, {"store", "local"}, {"warn", first.error()}};
}

}  // namespace zvx::backup
