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

/// Name parts of a source path for the copy: file name ("document.html"),
/// stem ("document") and extension ("bak") with their fallbacks, in the
/// page's form of the name (path_to_page).
struct SourceName {
  std::string name, stem, ext;
};
SourceName source_name(std::string_view path);

/// What the hash thread read of the file being backed up: its bytes (or
/// why they could not be read) and their content_hash.
struct SourceReading {
  IoStatus read;
  std::string bytes;
  std::string hash;
};

/// The file being backed up: open for reading, its state when opened, and
/// its reading (made on a thread of its own while the copy is made, and
/// waited for when first asked).
struct BackupSource {
  int fd = -1;
  struct stat opened {};
  std::function<const SourceReading&()> reading;
};

/// Writes one copy of the source into the store and appends its index
/// line; answers the BackupIndexEntry. The copy is made in the kernel
/// while the hash is made; the entry's hash and size are always those of
/// the copy's own bytes. With `newest` (the hash of the store's newest copy
/// of this file), a content of that hash is no new copy: the answer is
/// null and nothing stays in the store. A failed reading of the source
/// fails the copy (backup_document names the path then).
Result<Json> write_backup_copy(Fs& fs, const std::string& store_dir, const std::string& src,
                               const BackupSource& source, const std::string& reason,
                               const std::optional<std::string>& newest = std::nullopt);

/// The backup step before an overwrite (reply BackupFileResult).
Result<Json> backup_document(Fs& fs, const std::string& path, const std::string& reason);

}  // namespace zvx::backup
