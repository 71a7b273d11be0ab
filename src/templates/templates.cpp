/*
 * Lists HTML templates as JSON records and stores new ones in the user's folder. Listing walks two
 * levels, category folders and then their files, and merges each file with its category's manifest
 * entry; built-in and user templates go through the same scan into one array. Saving turns the
 * given texts into file names and writes below the same user folder that the listing reads, so a
 * saved template appears in the next listing.
 */
#include "templates/templates.h"

#include <algorithm>
#include <filesystem>

#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/dir_paths.h"
#include "core/file_names.h"
#include "core/json_file.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "core/read_file.h"
#include "core/utf8.h"
#include "icons/resources.h"
#include "platform/shell.h"

namespace zvx::templates {
namespace {

namespace fs = std::filesystem;

// Only A to Z change; bytes of multi-byte characters pass through untouched.
std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A name such as ".html" has no extension: the leading dot starts the name.
bool is_template_file(const fs::path& p) {
  const std::string ext = lower_ascii(p.filename().extension().string());
  return ext == ".html" || ext == ".htm";
}

// Keeps invalid UTF-8 out of the record: such a category or title becomes empty, but the template
// is still listed.
std::string valid_or_empty(const std::string& s) { return is_valid_utf8(s) ? s : std::string(); }


bool is_dir(const std::string& path) {
  // With an error code the call returns false on failure instead of throwing.
  std::error_code ec;
  return fs::is_directory(path, ec);  // follows links
}

Json template_info(const fs::path& file, const std::string& category, const std::string& source,
                   const std::string& html, const Json& manifest) {
  Json info{{"category", valid_or_empty(category)},
            {"title", valid_or_empty(file.stem().string())},
            {"desc", ""},
            {"order", kDefaultOrder},
            {"source", source},
            {"path", path_to_page(file.string())},
            {"html", html}};
  // A manifest that is not an object yields end(), so the next line returns the defaults.
  const auto entry = manifest.is_object() ? manifest.find(file.filename().string()) : manifest.end();
  if (entry == manifest.end() || !entry->is_object()) return info;
  if (auto t = entry->find("title"); t != entry->end() && t->is_string()) info["title"] = *t;
  if (auto d = entry->find("desc"); d != entry->end() && d->is_string()) info["desc"] = *d;
  // A field of the wrong type leaves its default: an order of "5" or 2.5 keeps 9999.
  if (auto o = entry->find("order"); o != entry->end() && o->is_number_integer()) info["order"] = *o;
  return info;
}

}  // namespace

void scan_templates(const std::string& root, const std::string& source, Json& out) {
  std::vector<std::string> entries;
  if (read_dir_paths(root, entries) != 0) return;
  std::sort(entries.begin(), entries.end());
  for (const auto& category_dir : entries) {
    if (!is_dir(category_dir)) continue;
    const std::string category = fs::path(category_dir).filename().string();
    // Read once per category and shared by all its files.
    const Json manifest = read_json_file(path_join(category_dir, "_manifest.json"));
    std::vector<std::string> files;
    if (read_dir_paths(category_dir, files) != 0) continue;
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      const fs::path file(f);
      if (!is_template_file(file)) continue;
      std::string html;
      if (IoStatus st = read_regular_file(f, html); !st) {
        report_skipped_file("TEMPLATES", f, st.error());
        continue;
      }
      // Skipped without a report, unlike a failed read.
      if (!is_valid_utf8(html)) continue;
      out.push_back(template_info(file, category, source, html, manifest));
    }
  }
}

Json list_templates() {
  Json out = Json::array();
  for (const auto& candidate : resource_candidates("templates")) {
    if (!is_dir(candidate)) continue;
    scan_templates(candidate, "builtin", out);
    // Only the first existing folder counts, even if it yields no templates; later candidates are
    // not merged in.
    break;
  }
  const std::string user = user_templates_dir();
  if (is_dir(user)) scan_templates(user, "user", out);
  return out;
}

std::string user_templates_dir() { return path_join(app_data_dir(), "Templates"); }

Result<Json> save_user_template(const std::string& category_text, const std::string& name_text,
                                const std::string& contents) {
  std::string category = safe_file_name(category_text);
  if (category.empty()) category = "マイテンプレート";
  std::string name = safe_file_name(name_text);
  for (const char* ext : {".html", ".htm"}) {
    const std::string e = ext;
    // The size test keeps the subtraction from wrapping on names shorter than the extension. One
    // extension at most is removed, in any letter case: "a.HTML" becomes "a" and is saved as
    // "a.html", not "a.HTML.html".
    if (name.size() >= e.size() && lower_ascii(name.substr(name.size() - e.size())) == e) {
      name.resize(name.size() - e.size());
      break;
    }
  }
  // Tested after the removal, because a name of just ".html" becomes empty there.
  if (name.empty()) name = "テンプレート";
  const std::string path = path_join(path_join(user_templates_dir(), category), name + ".html");
  // A template written over keeps its old text until the new one is whole.
  if (auto st = write_file_atomic(path, contents); !st) return fail(error_to_string(st.error()));
  return Json(path);
}

Result<Json> open_templates_dir(Shell& shell) {
  const std::string dir = user_templates_dir();
  // The folder may not exist before the first save, so it is created before the shell is asked to
  // open it.
  if (int e = real_fs().create_dirs(dir)) return fail(os_error_text(e));
  if (auto st = shell.open_uri(dir); !st) return st.failure();
  return Json(nullptr);
}

}  // namespace zvx::templates
