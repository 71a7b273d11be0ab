// The desktop entry's escaping and reading (see desktop_entry.h).
#include "shellmenu/desktop_entry.h"

namespace zvx::shellmenu {

// Turns text into desktop entry values and reads them back. Writing has two layers: exec_arg
// chooses the bare or the quoted form of an argument, and the result still has to pass through
// escape_string_value, so one backslash in a path becomes two by quoting and four in the file.
// Reading goes the other way: key_file_group cuts out one group's raw values, and
// unescape_string_value or split_list_value decodes them afterwards. No function keeps state or
// opens a file.
std::string exec_quote(std::string_view arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return out + "\"";
}

std::string escape_string_value(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      // Only a blank in first place needs the escape: key_file_group strips blanks after "=", so a
      // bare one would be lost on reading.
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

std::string unescape_string_value(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash in last place has nothing to pair with and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[i + 1]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; continue;  // the next character is read on its own
    }
    ++i;
  }
  return out;
}

std::vector<std::string> split_list_value(std::string_view value) {
  std::vector<std::string> items;
  std::string cur;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
      cur += ';';
      ++i;
    } else if (value[i] == ';') {
      // Unescaping waits until the item is complete, and empty items are dropped, so "a;b;" gives
      // two items, not three.
      if (!cur.empty()) items.push_back(unescape_string_value(cur));
      cur.clear();
    } else {
      cur += value[i];
    }
  }
  if (!cur.empty()) items.push_back(unescape_string_value(cur));
  return items;
}

std::string exec_arg(std::string_view arg) {
  // The reserved characters of the Exec key, which only quoting protects.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument is quoted too; bare, it would vanish from the line.
  if (arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos) return exec_quote(arg);
  std::string out;
  for (char c : arg) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

std::optional<std::map<std::string, std::string>> desktop_entry_keys(std::string_view text) {
  return key_file_group(text, "Desktop Entry");
}

std::optional<std::map<std::string, std::string>> key_file_group(std::string_view text, std::string_view group) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
  };
  std::map<std::string, std::string> keys;
  bool in_group = false, found = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    start = nl + 1;
    std::string_view t = trim(line);
    if (t.empty() || t.front() == '#') continue;
    if (t.front() == '[') {
      if (found) break;  // only the first group of the name counts
      // The length check makes the match exact: "Desktop Entry" has 13 characters, so only a
      // header of 15 fits.
      in_group = t.size() == group.size() + 2 && t.substr(1, group.size()) == group && t.back() == ']';
      found = in_group;
      continue;
    }
    if (!in_group) continue;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(trim(t.substr(0, eq)));
    if (key.empty() || key.find('[') != std::string::npos) continue;  // a locale variant
    // Only the blanks around "=" go; a trailing one belongs to the value.
    std::string_view value = line.substr(line.find('=') + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    // emplace leaves an existing key alone, so the first of two equal keys wins.
    keys.emplace(std::move(key), std::string(value));
  }
  // A group without keys yields an empty map; only a missing group yields nothing.
  if (!found) return std::nullopt;
  return keys;
}

}  // namespace zvx::shellmenu
