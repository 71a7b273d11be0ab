// Record libraries: folders of the app-data folder holding one JSON file per
// record (colour themes, design themes, user parts).
//
// Invariant: a record's identity is its "id" string, never its file name. A
// file may carry any name; list, save and delete find a record by reading the
// "id" inside every candidate file. The native side does not interpret a
// record beyond what it must hold to be listed or saved (RecordKind).
//
// Saving writes the new file before it removes the files that held the id
// before, so a failed write leaves the previous record in place; the new file
// may take the name of one of them (it then replaces that file atomically).
#pragma once
#include <string>
#include <vector>

#include "core/fs.h"
#include "core/json.h"
#include "core/result.h"

namespace zvx {

class Shell;

/// What distinguishes one library from the others.
struct RecordKind {
  const char* folder;        // below the app-data folder
  const char* default_stem;  // file name when the record's name gives none
  bool needs_tokens;         // listed only with an object "tokens"
  bool needs_html;           // listed and saved only with a non-empty "html"
};

extern const RecordKind kColorThemes;
extern const RecordKind kDesignThemes;
extern const RecordKind kUserParts;

/// The library's folder (app-data folder joined with the kind's folder).
std::string record_folder(const RecordKind& kind);

/// The candidate files of a folder: regular entries whose extension (after
/// the last dot, a leading dot not counting) is "json" in any letter case,
/// sorted by path. A missing or unreadable folder has none.
std::vector<std::string> record_candidates(const std::string& folder);

/// Every record of the library that meets its listing condition, in path order.
Json list_records(const RecordKind& kind);

/// Writes the record under the safe stem of its name (or the default stem),
/// at the first free numbered name, and removes the other files of its id.
/// Answers the path written. A record the list would leave out is refused
/// ("id がありません", "tokens がありません", "html がありません").
Result<std::string> save_record(const RecordKind& kind, const Json& record, Fs& fs = real_fs());

/// Removes every file whose record has this id; null when none did.
Result<Json> delete_record(const RecordKind& kind, const std::string& id, Fs& fs = real_fs());

/// Creates the folder when missing and opens it in the file manager.
Result<Json> open_record_folder(const RecordKind& kind, Shell& shell);

}  // namespace zvx
