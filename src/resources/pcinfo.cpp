#include "resources/pcinfo.h"

#include <filesystem>

#include "core/app_data.h"
#include "core/read_file.h"
#include "core/utf8.h"

namespace zvx::resources {
namespace {

namespace fs = std::filesystem;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A drive path: a letter, ":" and a separator, at the start of the line or
// after a character that is not a letter (so "https://" and "xs:/" do not
// count: their letter is glued to a word).
bool has_drive_path(std::string_view line) {
  auto drive_at = [&](std::size_t i) {
    return i + 2 < line.size() && is_ascii_letter(line[i]) && line[i + 1] == ':' &&
           (line[i + 2] == '/' || line[i + 2] == '\\');
  };
  if (drive_at(0)) return true;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (!is_ascii_letter(line[i - 1]) && drive_at(i)) return true;
  }
  return false;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (auto n : needles) {
    if (text.find(n) != std::string_view::npos) return true;
  }
  return false;
}

// The first 120 characters (code points) of a valid UTF-8 text.
std::string first_chars(std::string_view s, std::size_t limit) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < s.size() && count < limit) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return std::string(s.substr(0, i));
}

bool is_ascii_word_char(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

// Whether the text before a word ends with a label that names a person
// ("by", "user", "author" ...), blanks, quotes, ":" and "=" between.
bool after_name_label(std::string_view before) {
  std::size_t end = before.size();
  while (end > 0 && (before[end - 1] == ' ' || before[end - 1] == '\t' || before[end - 1] == ':' ||
                     before[end - 1] == '=' || before[end - 1] == '"' || before[end - 1] == '\'')) {
    --end;
  }
  if (end == before.size()) return false;  // glued to the word before it
  const std::string_view head = before.substr(0, end);
  for (std::string_view label : {"by", "user", "username", "user_name", "author", "owner", "login", "account",
                                 "作成者", "担当", "ユーザー", "ユーザ名"}) {
    if (!head.ends_with(label)) continue;
    const std::size_t at = head.size() - label.size();
    if (at == 0 || !is_ascii_word_char(head[at - 1])) return true;
  }
  return false;
}

// The user name as a finding: a word of its own (not inside a longer word)
// in a place where a person's name shows through, that is in a path
// ("/home/root", "\\builder\\", "~root"), in an address or handle
// ("builder@host"), in a compound name ("builder-notes") or after a label
// ("by builder", "author: builder"). Never inside CSS syntax or code: after
// ":" it is a pseudo-class (":root"), after "." or "#" a selector, after "-"
// a keyword or custom property ("flow-root", "--root-bg"), and a word like
// "root" in a script's "function (root)" names no one. An account name that
// is a common word (root, when the packer runs as root) would otherwise
// match every stylesheet and script.
bool has_user_name(std::string_view lower, std::string_view user) {
  for (std::size_t at = lower.find(user); at != std::string_view::npos; at = lower.find(user, at + 1)) {
    const char before = at > 0 ? lower[at - 1] : ' ';
    const std::size_t end = at + user.size();
    const char after = end < lower.size() ? lower[end] : ' ';
    if (is_ascii_word_char(before) || before == '-' || before == ':' || before == '.' || before == '#') continue;
    if (is_ascii_word_char(after)) continue;
    const bool path_like = before == '/' || before == '\\' || before == '~' || after == '/' || after == '\\';
    const bool name_like = before == '@' || after == '@' || after == '-' || after_name_label(lower.substr(0, at));
    if (path_like || name_like) return true;
  }
  return false;
}

bool is_checked_file(const fs::path& p) {
  const std::string ext = lower_ascii(p.extension().string());
  return ext == ".md" || ext == ".js" || ext == ".htm" || ext == ".html" || ext == ".css" || ext == ".txt" ||
         ext == ".json";
}

void scan_text(const std::string& rel, std::string_view text, std::string_view user,
               std::vector<std::string>& out) {
  std::size_t start = 0;
  std::size_t number = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    const std::string_view kind = pc_info_kind(line, user);
    if (!kind.empty()) {
      out.push_back("[" + std::string(kind) + "] " + rel + ":" + std::to_string(number) + ": " +
                    first_chars(trim_ascii_blanks(line), 120));
    }
    if (last) break;
    start = end + 1;
  }
}

}  // namespace

std::string_view pc_info_kind(std::string_view line, std::string_view user) {
  if (has_drive_path(line)) return "drive-abs-path";
  const std::string lower = lower_ascii(line);
  if (contains_any(lower, {"\\users\\", "/users/", "/home/"})) return "user-home-path";
  if (contains_any(lower, {"temp\\claude", "temp/claude", "\\development\\", "/development/", "\\skills\\",
                           "/skills/"})) {
    return "dev-tree";
  }
  if (user.size() >= 3 && has_user_name(lower, user)) return "username";
  return {};
}

std::string pc_info_user() {
  const std::string name = user_name();
  return is_valid_utf8(name) ? lower_ascii(name) : std::string();
}

std::vector<std::string> scan_pc_info(const std::string& folder, std::string_view user) {
  std::vector<std::string> findings;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return findings;
  std::vector<fs::path> stack{fs::path(folder)};
  while (!stack.empty()) {
    const fs::path dir = stack.back();
    stack.pop_back();
    fs::directory_iterator it(dir, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::path p = it->path();
      std::error_code sec;
      const auto st = fs::symlink_status(p, sec);
      if (sec) continue;
      if (fs::is_directory(st)) {
        stack.push_back(p);  // a link to a folder is not entered
        continue;
      }
      if (fs::is_symlink(st) && fs::is_directory(fs::status(p, sec))) continue;
      if (!is_checked_file(p)) continue;
      std::string text;
      if (!read_regular_file(p.string(), text) || !is_valid_utf8(text)) continue;
      scan_text(p.lexically_relative(folder).generic_string(), text, user, findings);
    }
  }
  return findings;
}

}  // namespace zvx::resources
