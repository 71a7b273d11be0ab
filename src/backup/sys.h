// Small POSIX helpers of the backup subsystem: owned descriptors, the
// per-store lock, the clock texts and path texts.
//
// Locking rule (ORDER STORE-LOCK): a store's index is only ever appended to
// or replaced while its store lock is held, and the index file is opened
// after the lock is taken. Without this a prune that reads the index, drops
// expired lines and renames a new index over it would silently lose every
// line another window appended in between (the copy would stay on disk,
// unlisted, forever).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/fs.h"
#include "core/read_file.h"
#include "core/result.h"

namespace zvx::backup {

/// A file descriptor closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

/// Exclusive lock on a store's index (flock on "index.jsonl.lock" in the
/// store folder), held until destruction. The lock file is created when
/// missing (the store folder must exist). File systems that cannot lock
/// (ENOLCK, EOPNOTSUPP) are used unlocked rather than refused: the store
/// stays usable, only the protection against a concurrent prune is lost.
class StoreLock {
 public:
  static constexpr const char* kFileName = "index.jsonl.lock";
  /// Takes the lock, waiting for another holder. Fails with the system's
  /// error text when the lock file cannot be opened.
  static Result<StoreLock> take(Fs& fs, const std::string& store_dir);

  StoreLock(StoreLock&& o) noexcept : fs_(o.fs_), fd_(o.fd_) { o.fd_ = -1; }
  StoreLock& operator=(StoreLock&&) = delete;
  StoreLock(const StoreLock&) = delete;
  ~StoreLock();

 private:
  StoreLock(Fs* fs, int fd) : fs_(fs), fd_(fd) {}
  Fs* fs_ = nullptr;
  int fd_ = -1;
};

/// One reading of the clock, in the forms the stored records use.
struct ClockReading {
  std::int64_t unix_ms = 0;    // milliseconds since 1970-01-01 UTC (0 before the epoch)
  std::int64_t unix_ns = 0;    // nanoseconds since the epoch (0 before it)
  std::string day;             // local "%Y%m%d"
  std::string hhmmss;          // local "%H%M%S"
  std::string rfc3339;         // local time, fraction of 0/3/6/9 digits, offset +HH:MM
};
ClockReading read_clock();

/// Removes Unicode white space (U+3000 included) at both ends of UTF-8 text.
std::string trim_unicode(std::string_view text);

/// A path as text: invalid UTF-8 sequences become U+FFFD.
std::string path_text(std::string_view path);

/// Component-wise path equality: doubled and trailing separators do not
/// matter, letter case does.
bool same_path(std::string_view a, std::string_view b);

/// path + "/" + name (no doubled separator).
std::string join_path(std::string_view dir, std::string_view name);

/// Last component of a path (after the last "/"), empty for "" or "x/".
std::string_view last_component(std::string_view path);

/// Parent folder of a path ("" when it has none).
std::string parent_path(std::string_view path);

/// is_valid_utf8 for large, mostly ASCII texts made of lines (the index):
/// ASCII is skipped a word at a time and only lines with other bytes are
/// decoded. A line feed never occurs inside a multi-byte sequence, so lines
/// can be checked one by one.
bool valid_utf8_lines(std::string_view text);

}  // namespace zvx::backup
