// The backup index (index.jsonl) of a store, and safe access to the copies
// it names.
//
// One compact JSON object per line, appended in the order the copies were
// made. Lines that are blank or do not parse are skipped by every reader and
// are never rewritten away, not even by deleting every backup; a store with
// nothing to drop keeps its index byte for byte.
//
// A line's `file` ("YYYYMMDD\HHMMSS_name.ext") is outside input: anyone who
// can write to a shared store can write an index line or plant a link. Copies
// are therefore reached only through StoreWalker, which refuses ".." and
// colons (join_under) and opens every component below the store folder
// without following links, so nothing outside the store is read or deleted.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "backup/sys.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/os_error.h"
#include "core/result.h"

namespace zvx::backup {

constexpr const char* kIndexFile = "index.jsonl";

/// The text of an index that is there but cannot be read whole (a FIFO, a
/// file over the readers' limit, bytes that are not UTF-8):
/// "バックアップの索引を読めません: <path>: <why>".
std::string unreadable_index_text(const std::string& store_dir, const IoError& why);
/// Why an index that holds bytes that are not UTF-8 cannot be read.
inline constexpr const char* kIndexNotUtf8 = "UTF-8 として読めない部分があります";

/// Every JSON value of the store's index, in line order; empty when the
/// file is missing, unreadable or not UTF-8. An index that is there but
/// cannot be read puts its unreadable_index_text into `unreadable` (when
/// given): the store's copies are then missing from every list.
std::vector<Json> read_backup_index(const std::string& store_dir, std::string* unreadable = nullptr);

/// One non-blank line of the index: its text and, when it parses, its value.
struct IndexLine {
  std::string raw;  // without the line feed (and a carriage return before it)
  Json value;       // discarded when the line does not parse
  bool parsed() const { return !value.is_discarded(); }
};
/// The non-blank lines of the index (same reading rules as read_backup_index).
std::vector<IndexLine> read_backup_index_lines(const std::string& store_dir, std::string* unreadable = nullptr);

/// Whether a new line would be seen by the readers: the index is missing
/// (it will be created) or a regular file that stays within the readers'
/// limit with `more_bytes` added. The refusal is unreadable_index_text.
Status check_index_appendable(const std::string& store_dir, std::uint64_t more_bytes);

/// The index line of a value: compact JSON (keys sorted) and one line feed.
std::string index_line(const Json& value);

/// Appends one line to the store's index while holding the store lock, and
/// makes it durable (fsync of the file, and of the folder when the index was
/// created). A failed or short write is cut back off, so a full disk never
/// leaves a torn line that would glue onto the next append. When the index
/// ends in a torn line (a crash elsewhere), a line feed goes first so the
/// new line stays whole.
Status append_index_line(Fs& fs, const std::string& store_dir, const Json& entry);

/// Replaces the store's index with `values` (atomic, durable). The caller
/// holds the store lock.
Status write_backup_index(Fs& fs, const std::string& store_dir, const std::vector<Json>& values);

/// Replaces the store's index with kept lines: parsed values in compact form,
/// lines that did not parse exactly as they were. A torn or damaged line may
/// be the only trace of a copy, so a rewrite never drops one on its own.
Status write_backup_index(Fs& fs, const std::string& store_dir, const std::vector<IndexLine>& lines);

/// The components of a relative `file` name: split at "\" and "/", each
/// trimmed, "" and "." dropped; ".." or a colon anywhere fails with
/// "不正なパス: " + name.
Result<std::vector<std::string>> split_under(std::string_view name);

/// The path of `name` inside `folder` as text (see split_under).
Result<std::string> join_under(const std::string& folder, std::string_view name);

/// Orders listed backups by `t` (signed 64-bit; anything else counts 0),
/// largest first; stable.
void sort_by_t_desc(std::vector<Json>& items);

/// Removes the direct sub-folders of the store that are empty. Links are
/// never followed or removed. Never fails.
void remove_empty_dirs(const std::string& store_dir);

/// Reaches copies inside one store without following links below it.
/// Folders opened on the way are cached for the walker's life, which keeps
/// listing 100,000 copies to a few system calls each.
class StoreWalker {
 public:
  explicit StoreWalker(std::string store_dir) : root_path_(std::move(store_dir)) {}

  /// lstat of the copy. 0, ENOENT, ELOOP (a link on the way or at the end)
  /// or another errno value.
  int stat(const std::vector<std::string>& comps, struct stat& st);
  /// Deletes the copy (never a folder, never through a link). 0 or errno.
  int unlink(const std::vector<std::string>& comps);
  /// Opens the copy for reading without following links and without
  /// blocking (a FIFO in a shared store opens at once). 0 or errno.
  int open_read(const std::vector<std::string>& comps, UniqueFd& out);

 private:
  // Opens the folder holding the last component; leaf gets its name
  // (empty when comps is empty: the store folder itself).
  int parent(const std::vector<std::string>& comps, int& dirfd, std::string& leaf);

  std::string root_path_;
  UniqueFd root_;
  std::map<std::string, UniqueFd, std::less<>> dirs_;
};

}  // namespace zvx::backup
