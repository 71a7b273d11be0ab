// File names from user input and numbered free names (see file_names.h).
#include "core/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "core/os_error.h"
#include "core/utf8.h"

namespace zvx {
namespace {

bool forbidden_in_name(char32_t c) {
  switch (c) {
    case U'"': case U'*': case U'/': case U':': case U'<':
    case U'>': case U'?': case U'\\': case U'|':
      return true;
    default:
      return c < 0x20 || c == 0x7F;
  }
}

bool is_reserved_device(std::u32string_view text) {
  const std::size_t dot = text.find(U'.');
  const std::u32string_view head = text.substr(0, dot);
  std::string up;
  for (char32_t c : head) {
    if (c >= 0x80) return false;
    char ch = static_cast<char>(c);
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    up.push_back(ch);
  }
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (auto r : kPlain) {
    if (up == r) return true;
  }
  return up.size() == 4 && (up.starts_with("COM") || up.starts_with("LPT")) && up[3] >= '1' &&
         up[3] <= '9';
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::string safe_file_name(std::string_view name) {
  std::u32string s = utf8_decode(name);
  // 1. the last component
  const std::size_t sep = s.find_last_of(U"/\\");
  if (sep != std::u32string::npos) s.erase(0, sep + 1);
  // 2. the suffix, before trimming: " x.svg " keeps it
  if (s.ends_with(U".svg") || s.ends_with(U".SVG")) s.resize(s.size() - 4);
  // 3. characters that file names may not hold
  std::erase_if(s, forbidden_in_name);
  // 4. ".." pairs, one pass from the left ("..." leaves ".")
  std::u32string undotted;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == U'.' && i + 1 < s.size() && s[i + 1] == U'.') {
      ++i;
      continue;
    }
    undotted.push_back(s[i]);
  }
  s = std::move(undotted);
  // 5. white space at both ends
  std::size_t b = 0, e = s.size();
  while (b < e && is_unicode_space(s[b])) ++b;
  while (e > b && is_unicode_space(s[e - 1])) --e;
  s = s.substr(b, e - b);
  // 6. trailing dots and blanks
  while (!s.empty() && (s.back() == U'.' || s.back() == U' ')) s.pop_back();
  if (s.empty()) return {};
  // 8. reserved device names get an underscore in front
  std::string out = utf8_encode(s);
  if (is_reserved_device(s)) out.insert(out.begin(), '_');
  return out;
}

Result<std::string> write_unique_file(const std::string& folder, std::string_view stem,
                                      std::string_view ext, std::string_view bytes, Fs& fs,
                                      const std::function<bool()>& keep) {
  return write_unique_file_by(folder, stem, ext, [&](int fd) { return fs.write(fd, bytes.data(), bytes.size()); },
                              fs, keep);
}

int write_new_file(const std::string& path, std::string_view bytes, Fs& fs, const std::function<bool()>& keep) {
  return write_new_file_by(path, [&](int fd) { return fs.write(fd, bytes.data(), bytes.size()); }, fs, keep);
}

Result<std::string> write_unique_file_by(const std::string& folder, std::string_view stem,
                                         std::string_view ext, const FillFile& fill, Fs& fs,
                                         const std::function<bool()>& keep) {
  if (!folder.empty()) {
    if (int e = fs.create_dirs(folder)) return fail(os_error_text(e));
  }
  for (int n = 1; n <= kUniqueFileLimit; ++n) {
    std::string name(stem);
    if (n > 1) name += "_" + std::to_string(n);
    name += ".";
    name += ext;
    const std::string path = join(folder, name);
    int e = write_new_file_by(path, fill, fs, keep);
    if (e == EEXIST) continue;
    if (e == ECANCELED) return std::string();
    if (e) return fail(os_error_text(e));
    return path;
  }
  return fail("空き名が見つかりません");
}

int write_new_file_by(const std::string& path, const FillFile& fill, Fs& fs, const std::function<bool()>& keep) {
  int fd = -1;
  // O_EXCL: the name is ours only if this call created it; it also refuses
  // to follow a link planted under the name.
  int e = fs.open(path, O_WRONLY | O_CREAT | O_EXCL, 0666, fd);
  if (e) return e;
  e = fill(fd);
  if (!e && keep && !keep()) e = ECANCELED;
  if (!e) e = fs.fsync(fd);
  if (e) {
    (void)fs.close(fd);
  } else {
    e = fs.close(fd);
  }
  // A half-written new file would look like a finished one.
  if (e) (void)fs.remove(path);
  return e;
}

std::string unique_path_for(const std::string& path) {
  if (!exists(path)) return path;
  // Split into folder and name the way a path's components read: trailing
  // separators and "." components do not make a name.
  std::string rest = path;
  for (;;) {
    if (rest.size() > 1 && rest.back() == '/') {
      rest.pop_back();
    } else if (rest.size() >= 2 && rest.ends_with("/.")) {
      rest.resize(rest.size() - 2);
    } else {
      break;
    }
  }
  const std::size_t slash = rest.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : rest.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
  if (name == "." || name == "..") name.clear();

  std::string stem;
  std::string ext;
  bool has_ext = false;
  if (!name.empty()) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
      stem = name.substr(0, dot);
      ext = name.substr(dot + 1);
      has_ext = true;
    } else {
      stem = name;
    }
  }
  // Names are bytes: a stem that is not UTF-8 stays as it is (the page
  // gets it back in its reversible form), so "caf\xE9.html" leads to
  // "caf\xE9_2.html", not to an unrelated "document_2.html".
  if (name.empty()) stem = "document";

  for (int n = 2; n <= kUniquePathLast; ++n) {
    std::string candidate = stem + "_" + std::to_string(n);
    if (has_ext) candidate += "." + ext;
    std::string full = folder.empty() ? candidate : folder + candidate;
    if (!exists(full)) return full;
  }
  return path;
}

}  // namespace zvx
