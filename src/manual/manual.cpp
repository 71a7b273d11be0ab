/*
 * Finds the manual's entry page and hands it to the shell, and separately turns parent-relative
 * links in a folder of pages into links under a site base. The rewriting walks the folder tree
 * with an explicit stack, edits each page in memory and writes back only those that held such a
 * link. The first error logs a line and ends the walk with 1; pages written before it keep their
 * new links, and with an absolute base a second run finds nothing left to change in them.
 */
#include "manual/manual.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/dir_paths.h"
#include "core/maintenance_log.h"
#include "core/os_error.h"
#include "core/read_file.h"
#include "core/utf8.h"
#include "icons/resources.h"
#include "platform/shell.h"
#include "toolbox/switch_args.h"

#ifndef ZVX_MANUAL_SITE
#define ZVX_MANUAL_SITE "https://www.quarnelbury.com"
#endif

namespace zvx::manual {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUpOne = "href=\"../";
constexpr const char* kUpThree = "href=\"../../../";

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  // The needle must not be empty, or `at` would never advance.
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

std::string replace_all(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t start = 0;
  // The search runs over the source text and not over `out`, so a replacement is never itself
  // searched for `from`.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

bool is_page_file(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == ".html" || ext == ".htm";
}

int failed(const std::string& line) {
  append_maintenance_log(line);
  return 1;
}

}  // namespace

const char* default_site() { return ZVX_MANUAL_SITE; }

std::optional<std::string> find_manual_page(const std::vector<std::string>& candidates) {
  for (const auto& dir : candidates) {
    const std::string page = path_join(dir, "00_index.html");
    struct stat st;
    if (::stat(page.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    char resolved[PATH_MAX];
    if (::realpath(page.c_str(), resolved)) return std::string(resolved);
    return page;
  }
  return std::nullopt;
}

Result<Json> open_manual(Shell& shell) {
  const auto page = find_manual_page(resource_candidates("manual"));
  if (!page) {
    return fail(
        "マニュアル（manual\\00_index.html）が見つかりません。インストーラーに resources.zip を同梱し、--extract-resources "
        "で展開してください。");
  }
  if (auto st = shell.open_uri(*page); !st) return st.failure();
  return Json(nullptr);
}

std::string rewrite_manual_links(const std::string& text, const std::string& base, std::size_t& links) {
  links = count_of(text, kUpOne);
  if (links == 0) return text;
  const std::string root_link = "href=\"" + base + "/";
  const std::string software_link = "href=\"" + base + "/software/Zentrivox/";
  // The longer prefix has to go first, because it begins with the shorter one. With base B,
  // href="../../../a.html" becomes href="B/a.html"; in the other order it would end up as
  // href="B/software/Zentrivox/../../a.html".
  return replace_all(replace_all(text, kUpThree, root_link), kUpOne, software_link);
}

int fix_manual_links(const std::vector<std::string>& args, std::size_t pos) {
  const std::string dir = value_at(args, pos + 1).value_or(path_join(source_root(), "manual"));
  // Trailing slashes are stripped from the base because rewrite_manual_links adds its own: "B/"
  // would otherwise give "B//".
  std::string base = arg_at(args, pos + 2).value_or(default_site());
  while (!base.empty() && base.back() == '/') base.pop_back();

  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return failed("MANUAL ERR フォルダがありません " + dir);

  std::size_t files = 0;
  std::size_t links = 0;
  std::vector<std::string> stack{dir};
  while (!stack.empty()) {
    const std::string folder = stack.back();
    stack.pop_back();
    std::vector<std::string> paths;
    if (int e = read_dir_paths(folder, paths)) {
      return failed("MANUAL ERR 読取失敗 " + folder + ": " + os_error_text(e));
    }
    for (const auto& path : paths) {
      std::error_code ec;
      // symlink_status does not follow links, so a linked folder below the start is not entered
      // and cannot lead the walk in a circle. If the status cannot be read, the entry counts as no
      // folder and goes on to the page test.
      if (fs::is_directory(fs::symlink_status(path, ec))) {
        stack.push_back(path);
        continue;
      }
      if (!is_page_file(path)) continue;
      std::string text;
      if (IoStatus rd = read_regular_file(path, text); !rd) {
        return failed("MANUAL ERR 読取失敗 " + path + ": " + error_to_string(rd.error()));
      }
      if (!is_valid_utf8(text)) return failed("MANUAL ERR 読取失敗 " + path + ": stream did not contain valid UTF-8");
      std::size_t n = 0;
      const std::string rewritten = rewrite_manual_links(text, base, n);
      // A page without such links is neither written nor counted, so `files` in the log is the
      // number of pages changed.
      if (n == 0) continue;
      // Through a temporary file: a failed write keeps the old page whole.
      if (auto w = write_file_atomic(path, rewritten); !w) {
        return failed("MANUAL ERR 書込失敗 " + path + ": " + error_to_string(w.error()));
      }
      ++files;
      links += n;
    }
  }
  append_maintenance_log("MANUAL OK files=" + std::to_string(files) + " links=" + std::to_string(links) +
                         " base=" + base + " dir=" + dir);
  return 0;
}

}  // namespace zvx::manual
