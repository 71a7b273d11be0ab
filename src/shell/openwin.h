// The open-file registry: one record per running editor window, in the
// folder "openwin" of the app-data folder, so a window about to open a file
// can ask whether another window has it open.
//
// A record is "<pid>.json" holding {"at":<ms since 1970>,"path":"..."}
// (compact). Its process opens it once, takes an exclusive flock on it, and
// keeps the descriptor (close-on-exec) until it ends; the system drops the
// lock however the process ends. So liveness is the lock alone: a record
// that can be locked belongs to an ended process, and whoever locks it
// deletes it. A record is deleted only under that lock and only while its
// name still leads to the locked file, so a living window's record is never
// removed. Names that do not read as a process id are never touched.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"

namespace zvx {

/// The comparison key of a path: the path itself (names are case-sensitive
/// here and a backslash is part of a name).
std::string normalize_path_key(const std::string& path);

/// The process id a folder entry's name stands for: the name less its last
/// extension is an optional "+" and decimal digits whose value fits 32 bits
/// unsigned. None for anything else.
std::optional<std::uint32_t> record_pid(const std::string& file_name);

/// "app-data/openwin".
std::string openwin_dir();

/// Command mark_open_file: records the path (none: no file) for this process
/// in `dir`, removing records of ended processes on the way.
Status mark_open_file(const std::string& dir, const std::optional<std::string>& path);

/// Command find_open_windows: {"windows":[{"path","pid"}]} of the other
/// living processes in `dir` whose record holds the same path key.
Json find_open_windows(const std::string& dir, const std::string& path);

/// Ends this process's hold on its record (tests of a process that ends).
void release_open_file_record();

}  // namespace zvx
