// JSON files and the app-data settings and state files (see json_file.h).
#include "core/json_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/json_text.h"
#include "core/read_file.h"

namespace zvx {
namespace {

bool only_white_space(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

JsonFileRead read_json_file_checked(const std::string& path) {
  JsonFileRead r;
  std::string text;
  if (IoStatus st = read_regular_file(path, text); !st) {
    r.state = st.error().code == ENOENT ? JsonFileState::Missing : JsonFileState::Unreadable;
    r.error = st.error();
    return r;
  }
  if (only_white_space(text)) {
    r.state = JsonFileState::Empty;
    return r;
  }
  Result<Json> value = parse_json_text(text, kJsonFileMaxDepth);
  if (!value) {
    r.state = JsonFileState::Broken;
    return r;
  }
  r.state = JsonFileState::Parsed;
  r.value = std::move(*value);
  return r;
}

Json read_json_file(const std::string& path) { return read_json_file_checked(path).value; }

std::string app_json_path(const std::string& name) {
  return path_join(app_data_dir(), name == "settings" ? "ZentrivoxSetting.json" : "ZentrivoxState.json");
}

Json merge_app_json_value(Json current, const Json& data) {
  if (!current.is_object() || !data.is_object()) return data;
  for (const auto& [key, value] : data.items()) current[key] = value;
  return current;
}

Status save_app_json_file(const std::string& name, const Json& data, Fs& fs) {
  const std::string path = app_json_path(name);
  JsonFileRead current = read_json_file_checked(path);
  if (current.state == JsonFileState::Unreadable) {
    // Replacing a file we could not read would lose whatever it holds.
    return fail(error_to_string(current.error));
  }
  if (current.state == JsonFileState::Broken) {
    // The merge result would silently replace the user's (damaged) file;
    // keep it beside for a look or a repair.
    if (int e = fs.rename(path, path + ".broken")) return fail(os_error_text(e));
  }
  return write_json_pretty(path, merge_app_json_value(std::move(current.value), data), fs);
}

}  // namespace zvx
