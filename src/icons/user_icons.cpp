/*
 * Keeps each user icon as one .svg file in a single folder, with no list held in memory: each
 * listing reads the folder again, so files added by hand appear too. Saving and deleting clean the
 * name with the same function, so a name that survives cleaning leads both to the same stem. Only
 * the numbered form of saving can end at another stem, which is why saving answers with the one
 * used.
 */
#include "icons/user_icons.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/dir_paths.h"
#include "core/file_names.h"
#include "core/os_error.h"
#include "core/read_file.h"
#include "core/utf8.h"
#include "icons/svg_scan.h"
#include "platform/shell.h"

namespace zvx {
namespace {

constexpr const char* kDefaultStem = "icon";
constexpr const char* kNotSvg = "SVG ではありません（<svg> 要素が見つかりません）";

// The last component of a path.
std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the last extension is "svg" in any letter case.
bool has_svg_extension(const std::string& file_name) {
  const std::size_t dot = file_name.find_last_of('.');
  // A name such as ".svg" is a hidden file with no extension, so a dot in first place does not
  // count.
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = file_name.substr(dot + 1);
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes of
  // a non-ASCII name can be where char is signed.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == "svg";
}

}  // namespace

std::string user_icons_dir() { return path_join(app_data_dir(), "icons"); }

Json list_user_icons() {
  Json out = Json::array();
  std::vector<std::string> paths;
  if (read_dir_paths(user_icons_dir(), paths) != 0) return out;
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    const std::string name = file_name_of(path);
    if (!has_svg_extension(name)) continue;
    std::string text;
    if (IoStatus st = read_regular_file(path, text); !st) {
      report_skipped_file("ICONS", path, st.error());
      continue;
    }
    if (!is_valid_utf8(text)) continue;
    // Only the last extension goes, so "a.b.svg" is listed as "a.b".
    std::string stem = name.substr(0, name.find_last_of('.'));
    if (!is_valid_utf8(stem)) stem.clear();
    out.push_back(Json{{"name", std::move(stem)}, {"svg", std::move(text)}});
  }
  return out;
}

Result<std::string> save_user_icon(const std::string& name, const std::string& svg, bool overwrite, Fs& fs) {
  // The page's icon list drops a file without an svg element; saving one
  // would answer OK for an icon that never shows.
  if (!holds_svg_element(svg)) return fail(kNotSvg);
  std::string stem = safe_file_name(name);
  if (stem.empty()) stem = kDefaultStem;
  const std::string folder = user_icons_dir();
  if (overwrite) {
    IoStatus st = write_file_atomic(path_join(folder, stem + ".svg"), svg, fs);
    if (!st) return fail(error_to_string(st.error()));
    return stem;
  }
  Result<std::string> path = write_unique_file(folder, stem, "svg", svg, fs);
  if (!path) return path.failure();
  // The stem is read back from the path written, since a number may have been added: "star_2.svg"
  // gives "star_2".
  const std::string written = file_name_of(*path);
  return written.substr(0, written.size() - 4);  // without ".svg"
}

Result<Json> delete_user_icon(const std::string& name, Fs& fs) {
  const std::string stem = safe_file_name(name);
  // Saving falls back to "icon" for an empty stem; deleting must not, or an unusable name would
  // remove an icon the caller never named.
  if (stem.empty()) return fail("invalid name");
  if (int e = fs.remove(path_join(user_icons_dir(), stem + ".svg")); e != 0 && e != ENOENT) {
    return fail(os_error_text(e));
  }
  return Json(nullptr);
}

Result<Json> open_user_icons_dir(Shell& shell) {
  std::error_code ec;
  // The opener takes an absolute path (a relative one would read as a URI).
  std::string dir = std::filesystem::absolute(user_icons_dir(), ec).string();
  if (ec) dir = user_icons_dir();
  // The folder may not exist before the first icon is saved, so it is created before the desktop
  // is asked to open it.
  if (int e = real_fs().create_dirs(dir); e != 0) return fail(os_error_text(e));
  if (auto st = shell.open_uri(dir); !st) return st.failure();
  return Json(nullptr);
}

}  // namespace zvx
