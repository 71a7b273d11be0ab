// Atomic replacement of files, and the pretty JSON writer built on it.
//
// Invariant: the target path only ever holds its old content or the complete
// new content. New bytes go into a temporary file in the target's folder,
// are flushed to disk and then renamed over the target in one step.
//
// The temporary file is named ".<name>.<pid>.<seq>.tmp" (seq: a per-process
// counter starting at 0; "f" stands for a name that is missing or not UTF-8).
// Where the file system allows it, the bytes are first written into an
// unnamed file that only gets that name right before the rename, so a
// process killed while writing leaves nothing behind. Every failure removes
// the temporary file; the target is then unchanged.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/fs.h"
#include "core/json.h"
#include "core/os_error.h"
#include "core/result.h"

namespace zvx {

/// Replaces `target` with `bytes` atomically, creating missing parent folders.
IoStatus write_file_atomic(const std::string& target, std::string_view bytes, Fs& fs = real_fs());

/// The new content of one file written while it arrives, before the file is
/// replaced: the bytes go into an unnamed file in the target's folder (their
/// way to the disk starts as they come), and commit flushes that file and
/// puts it in place of the target in one step, as write_file_atomic does.
/// Nothing named exists before commit; one dropped uncommitted leaves
/// nothing behind. Used by one thread at a time.
class StagedWrite {
 public:
  /// Starts one for `target` (the file a document's links end at) in its
  /// existing folder, with the permission bits of the file it replaces.
  /// The errno when it cannot start; EOPNOTSUPP, EISDIR or EINVAL mean the
  /// file system makes no unnamed files.
  static int open(const std::string& target, Fs& fs, std::unique_ptr<StagedWrite>& out);

  StagedWrite(const StagedWrite&) = delete;
  StagedWrite& operator=(const StagedWrite&) = delete;
  ~StagedWrite();

  /// Appends bytes; the errno of a failed write (the write is then spoilt:
  /// every later append and the commit fail with it).
  int append(const void* data, std::size_t size);

  /// The descriptor (readable) of the unnamed file, -1 once committed.
  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }
  const std::string& target() const { return target_; }

  /// Flushes the bytes, gives the file its temporary name and renames it
  /// over the target; the folder is then flushed. Once: a second commit
  /// fails with EALREADY. On failure the target is unchanged and nothing is
  /// left behind.
  IoStatus commit();

  /// After a failed commit: true when only the naming failed (linking goes
  /// through /proc), so that the same bytes may still go the named way.
  bool unnamed_refused() const { return unnamed_refused_; }

 private:
  StagedWrite(Fs& fs, std::string target, std::string dir, int fd);
  Fs& fs_;
  std::string target_;
  std::string dir_;
  int fd_;
  std::uint64_t size_ = 0;
  std::uint64_t sent_ = 0;  // bytes whose way to the disk has been started
  int spoilt_ = 0;
  bool unnamed_refused_ = false;
};

/// The temporary path that write_file_atomic uses for `target` with the
/// given process id and sequence number.
std::string atomic_temp_path(const std::string& target, long pid, std::uint64_t seq);

/// The next write sequence number of this process (the counter is shared
/// by every caller of write_file_atomic).
std::uint64_t next_write_sequence();

/// The JSON text that write_json_pretty writes: two-space indentation, keys
/// in code-point order at every level, non-ASCII text as UTF-8, no final
/// line break. Invalid UTF-8 inside strings becomes U+FFFD.
std::string json_pretty_text(const Json& value);

/// Writes json_pretty_text(value) with write_file_atomic. The failure text
/// is the error's text alone ("... (os error N)"), without the path.
Status write_json_pretty(const std::string& target, const Json& value, Fs& fs = real_fs());

}  // namespace zvx
