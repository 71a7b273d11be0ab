#include "skill/template_builder.h"

#include <dirent.h>

#include <algorithm>

#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/maintenance_log.h"
#include "core/utf8.h"
#include "skill/skill_io.h"

namespace zvx::skill {
namespace {

// ORDER STYLE CASCADE: the four fixed files before the design themes.
constexpr const char* kFixed[] = {"core.css", "parts.css", "illust-foldertree.css", "color-themes.css"};
constexpr const char* kDocStyles = "zentrivox-doc.css";

std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::size_t count_marker(const std::string& text, const std::string& marker) {
  std::size_t n = 0;
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + marker.size())) ++n;
  return n;
}

// Logs the line and, when asked, leaves it in the result file beside the
// template (a failure to write that file is not reported).
bool failed_with(const std::string& line, const std::string* result_file) {
  append_maintenance_log(line);
  if (result_file) (void)write_plain(*result_file, line + "\n");
  return false;
}

// The entry names of a folder; empty when it cannot be listed.
std::vector<std::string> entry_names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  return names;
}

}  // namespace

bool is_theme_stylesheet(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // ".css" alone is a name without extension.
  if (dot == std::string::npos || dot == 0) return false;
  return lower_ascii(name.substr(dot + 1)) == "css";
}

std::vector<std::string> theme_stylesheets(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names) {
    if (is_theme_stylesheet(n)) out.push_back(n);
  }
  // std::string compares char by char as unsigned bytes (char_traits<char>
  // compares as unsigned char): the code-point order of UTF-8 names.
  std::sort(out.begin(), out.end());
  return out;
}

StyleLibrary skill_style_library(const std::string& assets_dir) {
  StyleLibrary lib;
  for (const char* f : kFixed) lib.files.push_back({path_join(assets_dir, f), f});
  const std::string themes = path_join(assets_dir, "themes");
  // Sorted by name: the code-point order of the paths in one folder. A
  // folder named like a stylesheet is taken and fails when it is read.
  for (const std::string& t : theme_stylesheets(entry_names(themes))) lib.files.push_back({path_join(themes, t), t});
  lib.files.push_back({path_join(assets_dir, kDocStyles), kDocStyles});
  lib.read = read_text;
  return lib;
}

bool template_css(const StyleLibrary& lib, std::string& css, const Stylesheet*& failed, IoError& error) {
  css.clear();
  failed = nullptr;
  for (const Stylesheet& f : lib.files) {
    TextRead r = lib.read(f.path);
    if (!r.ok) {
      failed = &f;
      error = r.error;
      return false;
    }
    css += "\n/* ==== ";
    if (is_valid_utf8(f.name)) css += f.name;
    css += " ==== */\n";
    css += r.text;
  }
  css += kTemplatePageRule;
  return true;
}

bool build_template(const std::string& root, const StyleLibrary& lib, Fs& fs) {
  const std::string assets = path_join(root, "assets");
  const std::string tpl_path = path_join(assets, "template.html");
  const std::string result_file = tpl_path + ".txt";
  const std::string shown = display_path(tpl_path);

  std::string css;
  const Stylesheet* bad = nullptr;
  IoError err;
  if (!template_css(lib, css, bad, err)) {
    return failed_with("TEMPLATE ERR CSS を読めません " + display_path(bad->path) + ": " + error_to_string(err), nullptr);
  }

  TextRead tpl = read_text(tpl_path);
  if (!tpl.ok) {
    return failed_with("TEMPLATE ERR template.html を読めません " + shown + ": " + error_to_string(tpl.error),
                       &result_file);
  }
  const std::string marker = kTemplateMarker;
  const std::size_t markers = count_marker(tpl.text, marker);
  if (markers != 1) {
    return failed_with("TEMPLATE ERR マーカー " + marker + " が " + std::to_string(markers) +
                           " 個（ちょうど1個必要。コメント等に同じ文字列を書かないこと）",
                       &result_file);
  }
  const std::size_t body = tpl.text.find(marker) + marker.size();
  const std::size_t close = tpl.text.find("</style>", body);
  if (close == std::string::npos) return failed_with("TEMPLATE ERR </style> が見つかりません", &result_file);

  std::string out;
  out.reserve(body + css.size() + (tpl.text.size() - close));
  out.append(tpl.text, 0, body);
  out += css;
  out.append(tpl.text, close, std::string::npos);

  // Atomic, unlike a plain overwrite: a failed write must never leave a
  // truncated template behind.
  if (IoStatus st = write_file_atomic(tpl_path, out, fs); !st) {
    return failed_with("TEMPLATE ERR 書込失敗 " + shown + ": " + error_to_string(st.error()), &result_file);
  }
  append_maintenance_log("TEMPLATE OK css_bytes=" + std::to_string(css.size()) +
                         " files=" + std::to_string(lib.files.size()) + " out=" + shown);
  return true;
}

int build_skill_template_task(const std::vector<std::string>& args, std::size_t pos) {
  std::string root;
  if (pos + 1 < args.size() && args[pos + 1].rfind("--", 0) != 0) {
    root = args[pos + 1];
  } else {
    // Not normalised: the two ".." stay in the path and in messages.
    root = path_join(path_join(path_join(exe_dir(), ".."), ".."), "zentrivo");
  }
  return build_template(root, skill_style_library(path_join(root, "assets"))) ? 0 : 1;
}

}  // namespace zvx::skill
