// Backing up a file before it is overwritten.
//
// Order of a copy (ORDER STORE-LOCK, see sys.h): store folder, store lock,
// copy created exclusively and flushed, its folders flushed, then the index
// line appended and flushed, then the lock released. A reply of success
// therefore means the copy and its line are on disk; a crash at any point
// leaves either nothing, or a finished copy without a line, never a line
// without its copy.
#pragma once
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "backup/siphash.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/os_error.h"
#include "core/result.h"

namespace zvx::backup {

/// The content hash of a file's bytes: SipHash-1-3 over the 8-byte
/// little-endian length and the bytes, after the first `"savedAt":"` value
/// has been emptied (so a re-save that only changes the save time is
/// recognised as unchanged). 16 lowercase hex digits.
std::string content_hash(std::string_view bytes);

/// content_hash of bytes that come in pieces (a file read a step at a
/// time), for a content whose whole length is known ahead. The length of
/// the normalised bytes comes first in the hash, so pieces are held back
/// until the first savedAt value is seen to end (a document carries it in
/// its head) or the content ends without one; later pieces are hashed as
/// they come.
class ContentHasher {
 public:
  explicit ContentHasher(std::uint64_t total) : total_(total) {}
  void feed(std::string_view piece);
  /// The hash; nothing when the pieces fed were not `total` bytes long.
  std::optional<std::string> finish();

 private:
  // Hashes the length of the normalised content, `cut` bytes shorter than
  // the whole.
  void start(std::uint64_t cut);
  std::uint64_t total_ = 0, fed_ = 0;
  std::string held_;
  std::size_t searched_ = 0;                   // held_ bytes already searched
  std::size_t value_ = std::string::npos;      // where the savedAt value starts in held_
  bool started_ = false;
  SipHasher13 hash_;
};

/// Name parts of a source path for the copy: file name ("document.html"),
/// stem ("document") and extension ("bak") with their fallbacks, in the
/// page's form of the name (path_to_page).
struct SourceName {
  std::string name, stem, ext;
};
SourceName source_name(std::string_view path);

/// What the hash thread made of the file being backed up: how many bytes
/// it read and their content hash (nothing when the file's length changed
/// while it was read), or why it could not read them.
struct SourceReading {
  IoStatus read;
  std::uint64_t size = 0;
  std::optional<std::string> hash;
};

/// The file being backed up: open for reading, its state when opened, and
/// its reading (made on a thread of its own while the copy is made, and
/// waited for when first asked). `unreadable` is set when the file could
/// not be read, by the reading or by a copy made again from memory.
struct BackupSource {
  int fd = -1;
  struct stat opened {};
  std::function<const SourceReading&()> reading;
  std::optional<IoError> unreadable;
};

/// Writes one copy of the source into the store and appends its index
/// line; answers the BackupIndexEntry. The copy is made in the kernel
/// while the hash is made; the entry's hash and size are always those of
/// the copy's own bytes. With `newest` (the hash of the store's newest copy
/// of this file), a content of that hash is no new copy: the answer is
/// null and nothing stays in the store. A source that cannot be read fails
/// the copy and sets `source.unreadable`.
Result<Json> write_backup_copy(Fs& fs, const std::string& store_dir, const std::string& src,
                               BackupSource& source, const std::string& reason,
                               const std::optional<std::string>& newest = std::nullopt);

/// The backup step before an overwrite (reply BackupFileResult).
Result<Json> backup_document(Fs& fs, const std::string& path, const std::string& reason);

}  // namespace zvx::backup
