// Document file search (see find_files.h).
#include "markdown/find_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <utility>

#include "core/os_error.h"
#include "core/path_text.h"
#include "core/utf8.h"

namespace zvx {
namespace {

constexpr const char* kNotFolder = "フォルダではありません: ";

struct Found {
  std::string name;
  std::string path;
  std::uint64_t size;
  std::string key;   // lower-cased path: the sort key
};

struct Pending {
  std::string path;
  std::uint32_t depth;
};

// The wanted extensions: leading dots removed, lower-cased.
std::vector<std::string> wanted_extensions(const std::optional<std::vector<std::string>>& given) {
  if (!given) return {"html", "htm"};
  std::vector<std::string> out;
  for (const std::string& e : *given) {
    std::size_t from = e.find_first_not_of('.');
    out.push_back(utf8_lower(from == std::string::npos ? std::string_view() : std::string_view(e).substr(from)));
  }
  return out;
}

// The text after the last "." of the name, lower-cased; false for a name
// without one, one whose only "." leads, "..", or an extension that is not
// UTF-8.
bool extension_of(const std::string& name, std::string& ext) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return false;
  std::string_view raw = std::string_view(name).substr(dot + 1);
  if (!is_valid_utf8(raw)) return false;
  ext = utf8_lower(raw);
  return true;
}

class Walk {
 public:
  Walk(const FindFilesArgs& args, std::vector<std::string> exts, std::uint64_t limit)
      : args_(args), exts_(std::move(exts)), limit_(limit) {}

  void run() {
    std::vector<Pending> stack{{args_.dir, 0}};
    while (!stack.empty() && !full_) {
      Pending top = std::move(stack.back());
      stack.pop_back();
      if (top.depth > kFindMaxDepth) {
        truncated_ = true;
        continue;
      }
      if (!first_visit(top.path)) continue;
      std::vector<std::string> subfolders = list(top.path);
      std::vector<std::pair<std::string, std::string>> keyed;
      keyed.reserve(subfolders.size());
      for (std::string& s : subfolders) keyed.emplace_back(utf8_lower(s), std::move(s));
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      for (auto& k : keyed) stack.push_back({std::move(k.second), top.depth + 1});
    }
  }

  Json reply() {
    std::stable_sort(found_.begin(), found_.end(), [](const Found& a, const Found& b) { return a.key < b.key; });
    Json files = Json::array();
    for (const Found& f : found_) files.push_back({{"name", f.name}, {"path", f.path}, {"size", f.size}});
    return Json{{"files", std::move(files)}, {"truncated", truncated_}};
  }

 private:
  // Whether the folder has not been walked yet; a folder reached again
  // through a link is skipped. A folder that cannot be examined is too.
  bool first_visit(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return visited_.insert({st.st_dev, st.st_ino}).second;
  }

  // Lists one folder: adds its matching files, answers its subfolders (when
  // the search is recursive). Stops at the first match beyond the limit.
  std::vector<std::string> list(const std::string& folder) {
    std::vector<std::string> subfolders;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return subfolders;   // unreadable: skipped
    const std::filesystem::path base(folder);
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = (base / name).string();
      // Links are followed; an entry whose kind cannot be read is a file.
      struct stat st {};
      bool have_stat = false;
      bool is_dir = e->d_type == DT_DIR;
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        have_stat = ::stat(path.c_str(), &st) == 0;
        is_dir = have_stat && S_ISDIR(st.st_mode);
      }
      if (is_dir) {
        if (args_.recursive) subfolders.push_back(path);
        continue;
      }
      std::string ext;
      if (!extension_of(name, ext) || std::find(exts_.begin(), exts_.end(), ext) == exts_.end()) continue;
      if (found_.size() >= limit_) {
        truncated_ = true;
        full_ = true;   // nothing more can be added: the walk ends here
        break;
      }
      if (!have_stat) have_stat = ::stat(path.c_str(), &st) == 0;
      // The page's form of the name, which it can hand back to open the file.
      std::string shown_path = path_to_page(path);
      std::string key = utf8_lower(shown_path);
      found_.push_back({path_to_page(name), std::move(shown_path),
                        have_stat ? static_cast<std::uint64_t>(st.st_size) : 0, std::move(key)});
    }
    ::closedir(d);
    return subfolders;
  }

  const FindFilesArgs& args_;
  const std::vector<std::string> exts_;
  const std::uint64_t limit_;
  std::vector<Found> found_;
  std::set<std::pair<dev_t, ino_t>> visited_;
  bool truncated_ = false;
  bool full_ = false;
};

}  // namespace

Result<Json> find_files(const FindFilesArgs& args) {
  if (!is_absolute_path(args.dir)) return fail(not_absolute_message(args.dir));
  struct stat st {};
  if (::stat(args.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(kNotFolder + quoted_path(args.dir));
  // An unreadable folder gives its error: an empty reply would say it holds
  // no documents. Unreadable folders below it are skipped.
  if (DIR* d = ::opendir(args.dir.c_str())) {
    ::closedir(d);
  } else {
    return fail(io_error_message(args.dir, os_error(errno)));
  }
  std::uint64_t limit = args.limit.value_or(kFindDefaultLimit);
  if (limit == 0) limit = 1;
  Walk walk(args, wanted_extensions(args.exts), limit);
  walk.run();
  return walk.reply();
}

}  // namespace zvx
