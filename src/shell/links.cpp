// Links, the settings folder and the inspector (see links.h).
#include "shell/links.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "core/app_data.h"
#include "core/fs.h"
#include "core/os_error.h"
#include "core/utf8.h"
#include "platform/shell.h"

namespace zvx {
namespace {

bool cut_at_ends(char32_t c) { return c <= 0x20 || c == 0x7F || c == 0xA0; }

bool starts_with_nocase(const std::string& s, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= s.size()) return false;
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> external_url(const std::string& url) {
  std::u32string cps = utf8_decode(url);
  size_t begin = 0, end = cps.size();
  while (begin < end && cut_at_ends(cps[begin])) ++begin;
  while (end > begin && cut_at_ends(cps[end - 1])) --end;
  std::u32string kept;
  for (size_t i = begin; i < end; ++i)
    if (cps[i] != '\t' && cps[i] != '\r' && cps[i] != '\n') kept += cps[i];
  std::string clean = utf8_encode(kept);
  // Whatever else is inside (a control character in the scheme, say) makes
  // the check fail here, so the opener never sees a scheme it would read
  // differently from this check.
  if (starts_with_nocase(clean, "http://") || starts_with_nocase(clean, "https://") ||
      starts_with_nocase(clean, "mailto:"))
    return clean;
  return std::nullopt;
}

std::string external_url_refusal(const std::string& url) {
  std::u32string cps = utf8_decode(url);
  if (cps.size() > 60) cps.resize(60);
  return "この形式のリンクは開けません（http / https / mailto のみ）: " + utf8_encode(cps);
}

Result<Json> open_external(Shell& shell, const std::string& url) {
  auto target = external_url(url);
  if (!target) return fail(external_url_refusal(url));
  auto st = shell.open_uri(*target);
  if (!st) return st.failure();
  return Json(nullptr);
}

namespace {

std::string absolute_dir(std::string dir) {
  if (!dir.empty() && dir[0] == '/') return dir;
  if (char* abs = ::realpath(dir.c_str(), nullptr)) {
    dir = abs;
    std::free(abs);
    return dir;
  }
  if (char* cwd = ::getcwd(nullptr, 0)) {
    std::string here = cwd;
    std::free(cwd);
    while (dir.rfind("./", 0) == 0) dir.erase(0, 2);
    return dir.empty() || dir == "." ? here : path_join(here, dir);
  }
  return dir;
}

}  // namespace

std::string app_data_folder_text() { return absolute_dir(app_data_dir()); }

std::optional<std::string> open_app_data_dir(Shell& shell) {
  std::string dir = app_data_dir();
  if (int err = real_fs().create_dirs(dir); err != 0) return os_error_text(err);
  // The opener takes an absolute path (a relative one would read as a URI).
  dir = absolute_dir(dir);
  auto st = shell.open_uri(dir);
  // The opener says it in the program's words, with the path.
  if (!st) return st.error();
  return std::nullopt;
}

std::string open_config_failure_text(const std::string& error) {
  return "設定ファイルのフォルダを開けませんでした。\n" + error;
}

}  // namespace zvx
