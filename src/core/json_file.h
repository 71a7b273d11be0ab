// Reading JSON files, and the settings and state files of the app-data folder.
//
// Every native reader of a JSON file uses read_json_file: a missing,
// unreadable or unparsable file reads as an empty object, so no reader has
// to handle a broken file. Writers that merge into a file must not replace
// what they could not read, though; they use read_json_file_checked, which
// says why a file read as empty.
#pragma once
#include <string>

#include "core/fs.h"
#include "core/json.h"
#include "core/json_text.h"
#include "core/os_error.h"
#include "core/result.h"

namespace zvx {

/// Nesting deeper than this makes a file unparsable (a hostile file must not
/// exhaust the stack of the code that walks the value).
constexpr int kJsonFileMaxDepth = kJsonMaxDepth;

enum class JsonFileState {
  Parsed,      // the file held one JSON value
  Missing,     // no file of that name
  Empty,       // nothing but white space
  Unreadable,  // the file exists but cannot be read (see `error`)
  Broken,      // the text is no JSON value
};

struct JsonFileRead {
  JsonFileState state = JsonFileState::Missing;
  Json value = Json::object();  // the file's value, or {} unless Parsed
  IoError error;                // why the file is Unreadable
};

/// Reads and parses a JSON file; never fails.
JsonFileRead read_json_file_checked(const std::string& path);

/// The file's JSON value, or an empty object for a missing, unreadable or
/// unparsable file.
Json read_json_file(const std::string& path);

/// The settings file for the name "settings" (exactly), the state file for
/// every other name: app_data_dir() joined with "ZentrivoxSetting.json" or
/// "ZentrivoxState.json".
std::string app_json_path(const std::string& name);

/// The shallow merge of save_app_json: when both are objects, each member of
/// `data` replaces the member of that name in `current` whole (null is
/// stored as null, nothing is removed); otherwise the result is `data`.
Json merge_app_json_value(Json current, const Json& data);

/// Merges `data` into the file that app_json_path(name) selects and writes
/// it with write_json_pretty. A file that does not parse is kept beside as
/// "<file>.broken" before it is replaced; a file that exists but cannot be
/// read is left alone and the call fails. Failure texts have no path.
Status save_app_json_file(const std::string& name, const Json& data, Fs& fs = real_fs());

}  // namespace zvx
