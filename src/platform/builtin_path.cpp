// Path family of the built-in commands: text operations on POSIX paths and
// the well-known folders of the XDG rules.
#include "platform/builtin_path.h"

#include <array>

namespace zvx::builtin_path {
namespace {

// Empty components are dropped, so "/a//b/" gives a and b, while "" and "/" both give an empty
// list. The leading slash is lost as well, which is why normalize asks is_absolute before it
// splits.
std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : path) {
    if (c == '/') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The size test stops at one character, so "///" shrinks to "/" and the root never turns into an
// empty string; "" stays "".
std::string strip_trailing_slashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// "$HOME/Documents" style values of user-dirs.dirs: the value is quoted, and
// may start with $HOME/ or be absolute; anything else is ignored, as the
// XDG rules say.
std::optional<std::string> user_dir(const std::string& key, const std::string& home, const std::string& config_home,
                                    const FileLookup& read_file) {
  auto text = read_file(config_home + "/user-dirs.dirs");
  if (!text) return std::nullopt;
  std::optional<std::string> found;
  size_t pos = 0;
  while (pos < text->size()) {
    size_t end = text->find('\n', pos);
    // A last line without a newline is still read: end becomes the text size, pos goes one beyond
    // it and the loop stops.
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(pos, end - pos);
    pos = end + 1;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    line = line.substr(start);
    // The "=" belongs to the match, so a longer variable name that merely begins with the key is
    // not taken for it.
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() < 2 || value.front() != '"') continue;
    size_t close = value.find('"', 1);
    if (close == std::string::npos) continue;
    // Only the text between the first two quotes counts. For "$HOME/Docs" in its quotes, close is
    // 11 and the 10 characters from index 1 are kept; whatever follows the closing quote is
    // ignored.
    value = value.substr(1, close - 1);
    if (value.rfind("$HOME", 0) == 0) {
      std::string rest = value.substr(5);
      // $HOME must be a whole component: "$HOMEX/a" leaves "X/a" and is skipped, while a bare
      // "$HOME" leaves nothing and stands for the home folder itself.
      if (!rest.empty() && rest[0] != '/') continue;
      value = home + rest;
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    // Malformed lines are passed over before this point, so they never clear a value found
    // earlier.
    found = strip_trailing_slashes(value);  // the last assignment wins
  }
  return found;
}

}  // namespace

// Trailing slashes don't matter, since split drops them: "/a/b.txt/" with ".txt" gives "b". The
// size comparison is strict, so a name that consists only of the extension is kept whole:
// "/a/.txt" with ".txt" stays ".txt" instead of becoming empty.
std::string basename(const std::string& path, const std::string& ext) {
  auto parts = split(path);
  if (parts.empty()) return "";
  std::string name = parts.back();
  if (!ext.empty() && name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
    name.resize(name.size() - ext.size());
  return name;
}

// Trailing slashes go first, so that "/a/b/" is read as "/a/b" and gives "/a", not "/a/b".
std::string dirname(const std::string& path) {
  std::string p = strip_trailing_slashes(path);
  size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  // The cut can leave slashes of its own when separators are doubled: "/a//b" is cut to "/a/",
  // which this second strip turns into "/a".
  return strip_trailing_slashes(p.substr(0, slash));
}

// The last dot decides, so "x.tar.gz" gives "gz". A dot at index 0 marks a hidden name, so
// ".profile" has no extension, and a name that ends in a dot gives "" too.
std::string extname(const std::string& path) {
  std::string name = basename(path);
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

bool is_absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// Works as a stack of kept components. "/a/b/../../../c" pushes a and b, pops both, drops the
// third ".." at the root and gives "/c"; the relative "a/../../b" has to keep the surplus step and
// gives "../b". Links on disk are not consulted.
std::string normalize(const std::string& path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string> kept;
  for (const auto& part : split(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // A kept ".." can't be cancelled by another one, so "../.." stays two steps up instead of
      // collapsing to nothing.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back("..");
      }
      continue;  // above the root is the root
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  // Only a relative path can end up empty here, such as "" or "a/..", and it then means the
  // current folder.
  return out.empty() ? std::string(".") : out;
}

// Empty parts are skipped and an absolute part throws away what was gathered before it: {"a",
// "/b", "", "c"} gives "/b/c". Normalising once at the end lets a ".." in one part cancel a
// component of an earlier one.
std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (is_absolute(p) || joined.empty()) {
      joined = p;
    } else {
      joined += "/" + p;
    }
  }
  return joined.empty() ? "." : normalize(joined);
}

// Putting cwd first is enough, because join drops it as soon as an absolute part follows. From
// "/home/u", {"../x"} gives "/home/x", and an empty list gives cwd itself, normalised.
std::string resolve(const std::vector<std::string>& parts, const std::string& cwd) {
  std::vector<std::string> all{cwd};
  all.insert(all.end(), parts.begin(), parts.end());
  return join(all);
}

std::optional<std::string> folder_name_of_number(int n) {
  // ORDER: the page interface's folder numbering.
  static const std::array<const char*, 24> kNames = {
      "audio",   "cache",   "config",   "data",       "localData",    "document", "download", "picture",
      "public",  "video",   "resource", "temp",       "appConfig",    "appData",  "appLocalData", "appCache",
      "appLog",  "desktop", "executable", "font",     "home",         "runtime",  "template", "log"};
  // The numbering starts at 1, so the range is checked before n - 1 is used as an index; 0 and 25
  // give nullopt. The names in the table must stay spelled as well_known_folder compares them.
  if (n < 1 || n > static_cast<int>(kNames.size())) return std::nullopt;
  return std::string(kNames[n - 1]);
}

std::optional<std::string> well_known_folder(const std::string& name, const std::string& app,
                                             const std::string& exe_dir, const EnvLookup& env,
                                             const FileLookup& read_file) {
  auto value = [&](const char* key) -> std::optional<std::string> {
    auto v = env(key);
    // Relative values are invalid under the XDG rules and are ignored.
    if (!v || v->empty() || (*v)[0] != '/') return std::nullopt;
    // Stripped here so that the suffixes appended below, such as "/fonts", don't follow a doubled
    // slash.
    return strip_trailing_slashes(*v);
  };
  auto home = value("HOME");
  if (name == "home") return home;
  if (name == "temp") return value("TMPDIR").value_or("/tmp");
  if (name == "executable") return exe_dir.empty() ? std::nullopt : std::optional<std::string>(exe_dir);
  if (name == "resource") return exe_dir.empty() ? std::nullopt : std::optional<std::string>(exe_dir);
  if (name == "runtime") return value("XDG_RUNTIME_DIR");
  // The names handled above work without a usable HOME. All names below need it, even where an XDG
  // variable would supply the base folder, so this test has to stay between the two groups.
  if (!home) return std::nullopt;
  const std::string config = value("XDG_CONFIG_HOME").value_or(*home + "/.config");
  const std::string data = value("XDG_DATA_HOME").value_or(*home + "/.local/share");
  const std::string cache = value("XDG_CACHE_HOME").value_or(*home + "/.cache");
  const std::string state = value("XDG_STATE_HOME").value_or(*home + "/.local/state");
  if (name == "config") return config;
  if (name == "data" || name == "localData") return data;
  if (name == "cache") return cache;
  if (name == "font") return data + "/fonts";
  if (name == "appConfig") return config + "/" + app;
  if (name == "appData" || name == "appLocalData") return data + "/" + app;
  if (name == "appCache") return cache + "/" + app;
  if (name == "appLog" || name == "log") return state + "/" + app + "/logs";
  struct UserDir {
    const char* name;
    const char* key;
    const char* fallback;  // below home, when user-dirs.dirs names none
  };
  static const UserDir kUserDirs[] = {
      {"desktop", "XDG_DESKTOP_DIR", "Desktop"},   {"document", "XDG_DOCUMENTS_DIR", nullptr},
      {"download", "XDG_DOWNLOAD_DIR", nullptr},   {"picture", "XDG_PICTURES_DIR", nullptr},
      {"audio", "XDG_MUSIC_DIR", nullptr},         {"video", "XDG_VIDEOS_DIR", nullptr},
      {"public", "XDG_PUBLICSHARE_DIR", nullptr},  {"template", "XDG_TEMPLATES_DIR", nullptr},
  };
  for (const auto& d : kUserDirs) {
    if (name != d.name) continue;
    // The user's file is read only for the names in this table, and it is looked for in the config
    // folder worked out above, so XDG_CONFIG_HOME moves it. An entry there goes before the
    // fallback, which only the desktop has.
    if (auto dir = user_dir(d.key, *home, config, read_file)) return dir;
    if (d.fallback) return *home + "/" + d.fallback;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zvx::builtin_path
