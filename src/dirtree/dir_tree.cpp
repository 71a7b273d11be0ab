// Folder trees (see dir_tree.h).
#include "dirtree/dir_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/os_error.h"
#include "core/path_text.h"
#include "core/utf8.h"

namespace zvx {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotFolder = "フォルダではありません: ";
constexpr const char* kBadPath = "不正なパス: ";

// A folder, following links; false when it is none or cannot be examined.
bool is_folder(const std::string& path, struct stat& st) {
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool is_folder(const std::string& path) {
  struct stat st {};
  return is_folder(path, st);
}

// A folder's identity, which a link to it shares.
using FolderId = std::pair<dev_t, ino_t>;
FolderId folder_id(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// File names are bytes here; the page gets them in its reversible form, so
// a name that is not UTF-8 can be created again or opened by that name.
std::string display_name(const std::string& raw) { return path_to_page(raw); }

struct Entry {
  std::string name;   // as shown (valid UTF-8)
  std::string key;    // lower-cased name: the sort key
  std::string path;   // the full path, raw bytes
  bool is_dir = false;
  FolderId id{};      // of a folder
};

// Reads the folder at depth `depth` into `out`; returns whether the budget
// or the depth limit cut anything below it. `way` holds the folders from the
// root down to this one: a link back to one of them (a loop) is listed but
// not entered again.
bool read_folder(const std::string& path, int depth, std::size_t& budget, std::vector<FolderId>& way,
                 Json& out) {
  out = Json::array();
  if (depth >= kMaxDepth) return true;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return false;   // unreadable or vanished: shown as an empty folder
  std::vector<Entry> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    Entry e;
    std::string raw = it->path().filename().string();
    e.name = display_name(raw);
    e.key = utf8_lower(e.name);
    e.path = it->path().string();
    struct stat st {};
    e.is_dir = is_folder(e.path, st);   // a kind that cannot be read counts as a file
    if (e.is_dir) e.id = folder_id(st);
    entries.push_back(std::move(e));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.key < b.key;   // byte order of UTF-8 = code-point order
  });
  bool truncated = false;
  for (const Entry& e : entries) {
    if (budget < 1) return true;
    --budget;
    Json node = {{"name", e.name}, {"isDir", e.is_dir}, {"children", Json::array()}};
    if (e.is_dir && std::find(way.begin(), way.end(), e.id) == way.end()) {
      way.push_back(e.id);
      if (read_folder(e.path, depth + 1, budget, way, node["children"])) truncated = true;
      way.pop_back();
    }
    out.push_back(std::move(node));
  }
  return truncated;
}

// The text trimmed of Unicode white space at both ends.
std::string trim_unicode(const std::string& s) {
  std::u32string cps = utf8_decode(s);
  std::size_t b = 0, e = cps.size();
  while (b < e && is_unicode_space(cps[b])) ++b;
  while (e > b && is_unicode_space(cps[e - 1])) --e;
  return utf8_encode(cps.substr(b, e - b));
}

}  // namespace

Result<Json> read_dir_tree(const std::string& path, std::size_t budget) {
  if (!is_absolute_path(path)) return fail(not_absolute_message(path));
  struct stat st {};
  if (!is_folder(path, st)) return fail(kNotFolder + quoted_path(path));
  // The folder asked for must be readable: an empty tree would read as an
  // empty folder. Unreadable folders below it are shown empty.
  if (DIR* d = ::opendir(path.c_str())) {
    ::closedir(d);
  } else {
    return fail(io_error_message(path, os_error(errno)));
  }
  std::string name = fs::path(path).filename().string();
  if (name.empty()) {
    // "dir/" has an empty last component: take the one before; a root
    // such as "/" keeps the whole path.
    std::string parent = fs::path(path).parent_path().filename().string();
    name = parent.empty() ? path : parent;
  }
  Json root = {{"name", display_name(name)}, {"isDir", true}, {"children", Json::array()}};
  std::vector<FolderId> way{folder_id(st)};
  bool truncated = read_folder(path, 0, budget, way, root["children"]);
  root["truncated"] = truncated;
  return root;
}

bool split_relative_path(const std::string& path, std::vector<std::string>& segments) {
  segments.clear();
  // A leading separator makes the path absolute (or UNC): refused, not
  // quietly re-rooted below the base.
  std::string trimmed = trim_unicode(path);
  if (!trimmed.empty() && (trimmed[0] == '/' || trimmed[0] == '\\')) return false;
  std::string seg;
  auto take = [&](const std::string& raw) {
    std::string s = trim_unicode(raw);
    if (s.empty() || s == ".") return true;
    if (s == ".." || s.find(':') != std::string::npos) return false;
    segments.push_back(s);
    return true;
  };
  for (char c : trimmed) {
    if (c == '/' || c == '\\') {
      if (!take(seg)) return false;
      seg.clear();
    } else {
      seg += c;
    }
  }
  if (!take(seg)) return false;
  return !segments.empty();
}

Result<Json> create_dir_tree(const std::string& base, const std::vector<std::string>& paths) {
  if (!is_absolute_path(base)) return fail(not_absolute_message(base));
  if (!is_folder(base)) return fail(kNotFolder + quoted_path(base));
  std::size_t created = 0, existed = 0;
  Json errors = Json::array();
  std::vector<std::string> segments;
  for (const std::string& p : paths) {
    if (!split_relative_path(p, segments)) {
      errors.push_back(kBadPath + quoted_path(p));
      continue;
    }
    fs::path target(base);
    for (const std::string& s : segments) target /= s;
    if (is_folder(target.string())) {
      ++existed;
      continue;
    }
    std::error_code ec;
    fs::create_directories(target, ec);
    if (!ec && !is_folder(target.string())) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
      errors.push_back(io_error_message(p, os_error(ec.value())));
      continue;
    }
    ++created;
  }
  return Json{{"created", created}, {"existed", existed}, {"errors", errors}};
}

}  // namespace zvx
