// The MIME-apps rules, read far enough to keep defaults (see mime_defaults.h).
#include "shellmenu/mime_defaults.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "core/app_data.h"
#include "core/read_file.h"
#include "shellmenu/desktop_entry.h"

namespace zvx::shellmenu {
namespace {

// The lists and caches are small; anything far larger is not one.
constexpr std::uint64_t kMaxListBytes = 4 * 1024 * 1024;
// Shared by the lookup, the header search and the header that with_defaults writes, so that a
// group written here is found again.
constexpr const char* kDefaultGroup = "Default Applications";

// A file that is missing, unreadable or over the limit reads as empty text. Callers therefore
// treat it like a list without groups and go on to the next place.
std::string read_small(const std::string& path) {
  std::string text;
  if (!read_regular_file(path, text, kMaxListBytes)) return {};
  return text;
}

// The environment wins; the account's record is asked only when HOME is unset or empty. An empty
// result means that no home is known, and callers must check for it before they append a path.
std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

// A colon-separated list of absolute folders, else the fallback list.
std::vector<std::string> dir_list(const char* variable, const char* fallback) {
  const char* v = std::getenv(variable);
  // A variable that is set but empty counts as unset.
  std::string text = v && *v ? v : fallback;
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t colon = text.find(':', start);
    if (colon == std::string::npos) colon = text.size();
    // Trailing slashes go so that callers can append "/name": "/usr/share/" becomes "/usr/share",
    // while "/" alone stays.
    std::string dir = text.substr(start, colon - start);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Empty and relative entries are dropped, so the result never depends on the working
    // directory.
    if (!dir.empty() && dir[0] == '/') out.push_back(dir);
    start = colon + 1;
  }
  return out;
}

// The ids listed for one type in one group, in the order of preference the file gives. A missing
// group and a missing type both come back as an empty list.
std::vector<std::string> group_list(std::string_view text, const char* group, const std::string& type) {
  auto keys = key_file_group(text, group);
  if (!keys) return {};
  auto it = keys->find(type);
  return it == keys->end() ? std::vector<std::string>() : split_list_value(it->second);
}

bool executable_found(const std::string& program) {
  // A name with a slash is a path and is tested directly; only a bare name is looked up in the
  // PATH folders.
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  for (const std::string& dir : dir_list("PATH", "/usr/local/bin:/usr/bin:/bin"))
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// Whether a desktop file id names an application launchers would start:
// its file is found ("a-b.desktop" may also stand in the subfolder a as
// b.desktop), is an application, is not hidden, and its TryExec exists.
bool installed(const MimePlaces& places, const std::string& id) {
  // The id itself comes first, then one variant for each dash, so a file directly in the folder is
  // preferred to one in a subfolder.
  std::vector<std::string> names = {id};
  for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
    std::string sub = id;
    sub[dash] = '/';
    names.push_back(sub);
  }
  for (const std::string& folder : places.applications) {
    for (const std::string& name : names) {
      struct stat st {};
      const std::string path = folder + "/" + name;
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      // The first folder that holds the id decides, as for every launcher.
      auto keys = desktop_entry_keys(read_small(path));
      // A file without a readable [Desktop Entry] group ends the search with no; later folders are
      // not asked.
      if (!keys) return false;
      auto value = [&](const char* key) {
        auto it = keys->find(key);
        return it == keys->end() ? std::string() : unescape_string_value(it->second);
      };
      if (value("Type") != "Application" || value("Hidden") == "true") return false;
      const std::string try_exec = value("TryExec");
      return try_exec.empty() || executable_found(try_exec);
    }
  }
  return false;
}

// The type, then its parents nearest first: the database's subclass lists,
// and text/plain for every text type.
std::vector<std::string> type_and_parents(const MimePlaces& places, const std::string& type) {
  // Maps a type to its parents. A multimap, because one type may have several, from one database
  // folder or from different ones.
  std::multimap<std::string, std::string> parents;
  for (const std::string& mime : places.mime) {
    const std::string text = read_small(mime + "/subclasses");
    size_t start = 0;
    while (start < text.size()) {
      size_t nl = text.find('\n', start);
      if (nl == std::string::npos) nl = text.size();
      const std::string line = text.substr(start, nl - start);
      start = nl + 1;
      // Each line reads "type parent"; a line without a blank is skipped.
      const size_t blank = line.find(' ');
      if (blank != std::string::npos) parents.emplace(line.substr(0, blank), line.substr(blank + 1));
    }
  }
  std::vector<std::string> out = {type};
  // The list is its own queue: parents are appended while it is walked, which puts nearer ones
  // before farther ones. The loop uses an index because push_back may move the elements, and the
  // duplicate check ends it even when types name each other as parents.
  for (size_t i = 0; i < out.size(); ++i) {
    auto [from, to] = parents.equal_range(out[i]);
    for (auto it = from; it != to; ++it)
      if (std::find(out.begin(), out.end(), it->second) == out.end()) out.push_back(it->second);
  }
  if (type.rfind("text/", 0) == 0 && std::find(out.begin(), out.end(), "text/plain") == out.end())
    out.push_back("text/plain");
  return out;
}

// Every mimeapps.list in precedence order, desktop-specific ones first at
// each level; `plain` tells the files that may add and remove associations.
struct ListFile {
  std::string path;
  bool plain;
};

std::vector<ListFile> list_files(const MimePlaces& places) {
  // Configuration folders rank above the applications folders. With the desktop "kde", a level
  // /etc/xdg gives /etc/xdg/kde-mimeapps.list and then /etc/xdg/mimeapps.list.
  std::vector<std::string> levels = places.config;
  levels.insert(levels.end(), places.applications.begin(), places.applications.end());
  std::vector<ListFile> out;
  for (const std::string& level : levels) {
    for (const std::string& desktop : places.desktops) out.push_back({level + "/" + desktop + "-mimeapps.list", false});
    out.push_back({level + "/mimeapps.list", true});
  }
  return out;
}

}  // namespace

std::string xdg_base_dir(const char* variable, const char* below_home) {
  // XDG base directories: a relative value is invalid and ignored.
  if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
  const std::string home = home_folder();
  return home.empty() ? std::string() : home + "/" + below_home;
}

// Collects the folders in precedence order, the user's own before the system's; the searches stop
// at the first hit, so this order decides the result. The user's applications folder is taken from
// the caller and not derived from XDG_DATA_HOME here.
MimePlaces mime_places(const std::string& user_applications) {
  MimePlaces places;
  if (std::string home = xdg_base_dir("XDG_CONFIG_HOME", ".config"); !home.empty()) places.config.push_back(home);
  for (const std::string& dir : dir_list("XDG_CONFIG_DIRS", "/etc/xdg")) places.config.push_back(dir);
  if (!user_applications.empty()) places.applications.push_back(user_applications);
  if (std::string data = xdg_base_dir("XDG_DATA_HOME", ".local/share"); !data.empty()) places.mime.push_back(data + "/mime");
  for (const std::string& dir : dir_list("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) {
    places.applications.push_back(dir + "/applications");
    places.mime.push_back(dir + "/mime");
  }
  if (const char* current = std::getenv("XDG_CURRENT_DESKTOP"); current && *current) {
    std::string text = current;
    size_t start = 0;
    while (start <= text.size()) {
      size_t colon = text.find(':', start);
      if (colon == std::string::npos) colon = text.size();
      std::string name = text.substr(start, colon - start);
      // List files carry the desktop's name in lower case: "ubuntu:GNOME" gives "ubuntu" and
      // "gnome", in that order. The unsigned char parameter keeps tolower defined for bytes above
      // 127.
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      if (!name.empty()) places.desktops.push_back(name);
      start = colon + 1;
    }
  }
  return places;
}

std::string user_mimeapps_path() {
  // Built from the same base folder as the first level of list_files when a home is known, so a
  // default written to this file is found early by current_default.
  const std::string config = xdg_base_dir("XDG_CONFIG_HOME", ".config");
  return config.empty() ? std::string() : config + "/mimeapps.list";
}

// Runs the whole search for one type before it turns to the next parent. An application merely
// associated with text/html therefore wins over a default named for text/plain. Ids that are
// ignored or not installed are passed over, and the search goes on behind them.
std::optional<std::string> current_default(const MimePlaces& places, const std::string& type,
                                           const std::string& ignored_id) {
  const std::vector<ListFile> lists = list_files(places);
  std::vector<std::string> texts;
  // Read once, because the loop below goes through the lists again for each parent type; texts[i]
  // belongs to lists[i].
  for (const ListFile& list : lists) texts.push_back(read_small(list.path));
  auto usable = [&](const std::string& id) { return id != ignored_id && installed(places, id); };

  std::vector<std::string> removed;
  for (const std::string& t : type_and_parents(places, type)) {
    // A named default first, in the files' order ...
    for (size_t i = 0; i < lists.size(); ++i)
      for (const std::string& id : group_list(texts[i], kDefaultGroup, t))
        if (usable(id)) return id;
    // ... then the associations: each level's additions (its removals hide
    // what the levels below add), then the folders' caches.
    for (size_t i = 0; i < lists.size(); ++i) {
      if (!lists[i].plain) continue;
      for (const std::string& id : group_list(texts[i], "Added Associations", t))
        if (std::find(removed.begin(), removed.end(), id) == removed.end() && usable(id)) return id;
      for (const std::string& id : group_list(texts[i], "Removed Associations", t)) removed.push_back(id);
    }
    // The caches come after all lists, when the removals of each level are known, so a removal at
    // any level hides a cached id.
    for (const std::string& folder : places.applications)
      for (const std::string& id : cached_apps(folder, t))
        if (std::find(removed.begin(), removed.end(), id) == removed.end() && usable(id)) return id;
  }
  return std::nullopt;
}

// Only the key's presence counts: a line with an empty value, or one that names an application
// that is gone, is still a default the list names.
bool names_default(std::string_view list_text, const std::string& type) {
  auto keys = key_file_group(list_text, kDefaultGroup);
  return keys && keys->count(type) > 0;
}

namespace {

// The text as lines, each without its line feed; `ends_open` when the last
// line had none.
std::vector<std::string> split_lines(std::string_view text) {
  // A final line feed adds no empty line. Together with join_lines, "a" and "b" with line feeds
  // come back unchanged, and a last line without one gains it.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

bool is_header(const std::string& line) {
  std::string t = trimmed(line);
  return !t.empty() && t.front() == '[';
}

// The index of the default group's header line, or npos.
size_t default_header(const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (trimmed(lines[i]) == std::string("[") + kDefaultGroup + "]") return i;
  return std::string::npos;
}

}  // namespace

// Adds a line for each kept default without looking for an existing one. Since readers keep the
// first value of a repeated key, a type that the list already names would keep its old default;
// names_default tells which types those are.
std::string with_defaults(std::string_view list_text, const std::vector<KeptDefault>& kept) {
  if (kept.empty()) return std::string(list_text);
  std::vector<std::string> lines = split_lines(list_text);
  std::vector<std::string> added;
  for (const KeptDefault& k : kept) added.push_back(k.type + "=" + k.app + ";");
  size_t header = default_header(lines);
  if (header == std::string::npos) {
    // Sets the new group off with a blank line, unless the text is empty or already ends in one.
    if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
    lines.push_back(std::string("[") + kDefaultGroup + "]");
    lines.insert(lines.end(), added.begin(), added.end());
    return join_lines(lines);
  }
  // After the group's last key line, so its blank lines and the next group stay.
  size_t at = header + 1;
  // Finds the place behind the last line that is neither blank nor a comment. With the header at
  // 0, a key at 1, a blank at 2 and the next header at 3, the new lines go in at 2.
  for (size_t i = header + 1; i < lines.size() && !is_header(lines[i]); ++i)
    if (!trimmed(lines[i]).empty() && trimmed(lines[i]).front() != '#') at = i + 1;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  return join_lines(lines);
}

// Undoes with_defaults as far as the user has not changed the lines since. For a kept
// viewer.desktop, the line "text/html=viewer.desktop;" goes, but
// "text/html=viewer.desktop;other.desktop;" stays, because the whole list of applications has to
// match.
std::string without_defaults(std::string_view list_text, const std::vector<KeptDefault>& kept) {
  std::vector<std::string> lines = split_lines(list_text);
  const size_t header = default_header(lines);
  // Without the group or without kept defaults the text is returned byte for byte, not split and
  // joined again.
  if (header == std::string::npos || kept.empty()) return std::string(list_text);
  size_t end = header + 1;
  while (end < lines.size() && !is_header(lines[end])) ++end;
  // Runs from the group's last line up to the one after the header, so that erasing a line does
  // not shift those still to be checked.
  for (size_t i = end; i-- > header + 1;) {
    const std::string t = trimmed(lines[i]);
    const size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trimmed(t.substr(0, eq));
    const std::vector<std::string> apps = split_list_value(trimmed(t.substr(eq + 1)));
    for (const KeptDefault& k : kept)
      if (k.type == key && apps == std::vector<std::string>{k.app}) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        // The group is now one line shorter; end has to keep pointing at the next header or past
        // the last line.
        --end;
        break;
      }
  }
  // A group that holds nothing any more goes, with the blank line before it.
  bool empty = true;
  // Blank lines and comments do not keep the group alive; any other line does.
  for (size_t i = header + 1; i < end; ++i) {
    const std::string t = trimmed(lines[i]);
    if (!t.empty() && t.front() != '#') empty = false;
  }
  if (empty) {
    size_t from = header;
    if (from > 0 && trimmed(lines[from - 1]).empty()) --from;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return join_lines(lines);
}

// Writes the same "type=app;" form as with_defaults, but all on one line, as a list value that
// parse_kept_defaults splits at the semicolons.
std::string kept_defaults_value(const std::vector<KeptDefault>& kept) {
  std::string out;
  for (const KeptDefault& k : kept) out += k.type + "=" + k.app + ";";
  return out;
}

std::vector<KeptDefault> parse_kept_defaults(std::string_view value) {
  std::vector<KeptDefault> out;
  for (const std::string& item : split_list_value(value)) {
    const size_t eq = item.find('=');
    // An item needs text on both sides of its first "="; others are skipped, so a damaged value
    // yields fewer defaults and no failure.
    if (eq == std::string::npos || eq == 0 || eq + 1 == item.size()) continue;
    out.push_back({item.substr(0, eq), item.substr(eq + 1)});
  }
  return out;
}

// The cache has the same key file form as the lists, so the same reader serves it. A folder
// without a cache gives an empty list.
std::vector<std::string> cached_apps(const std::string& applications_folder, const std::string& type) {
  return group_list(read_small(applications_folder + "/mimeinfo.cache"), "MIME Cache", type);
}

}  // namespace zvx::shellmenu
