#include "platform/font_families.h"

#include <algorithm>
#include <cctype>

#include "core/utf8.h"

namespace zvx {
namespace {

// The generic families for which the web engine takes whatever font
// fontconfig matches, and the CSS keywords. The other generic names
// (system-ui, ui-serif, emoji, …) the engine looks up like any family
// name, so they stay in the list.
bool is_generic(std::string_view name) {
  static constexpr std::string_view kWords[] = {
      "serif",   "sans-serif", "monospace", "cursive",      "fantasy", "inherit", "initial",
      "unset",   "revert",     "revert-layer", "default",   "none",    "normal"};
  const std::string l = utf8_lower(name);
  return std::find(std::begin(kWords), std::end(kWords), l) != std::end(kWords);
}

// A bare family name: words of letters, digits, '-' and '_', the first
// starting with a letter ("Meiryo", "Courier New").
bool is_bare_name(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s.front()))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ' ';
  });
}

// The end of the quoted string that starts at `at`, just past its quote.
size_t quoted_end(std::string_view s, size_t at) {
  const char q = s[at];
  size_t k = at + 1;
  while (k < s.size() && s[k] != q) k += s[k] == '\\' ? 2 : 1;
  return std::min(k + 1, s.size());
}

// A quoted name without its quotes (an unclosed one without its opening quote).
std::string_view unquote(std::string_view s) {
  if (s.empty() || (s.front() != '"' && s.front() != '\'')) return s;
  const char q = s.front();
  s.remove_prefix(1);
  if (!s.empty() && s.back() == q) s.remove_suffix(1);
  return s;
}

class Collector {
 public:
  void add(std::string_view name) {
    name = trim_ascii_blanks(name);
    if (name.empty() || is_generic(name)) return;
    std::string n(name);
    if (std::find(names_.begin(), names_.end(), n) == names_.end()) names_.push_back(std::move(n));
  }

  // The names of one declaration's value: its quoted strings, and the
  // comma-separated items that are bare names (var() and calc() parts are not).
  void value(std::string_view v) {
    size_t item = 0;
    for (size_t k = 0; k <= v.size(); ++k) {
      if (k < v.size() && (v[k] == '"' || v[k] == '\'')) {
        const size_t end = quoted_end(v, k);
        add(unquote(v.substr(k, end - k)));
        k = end - 1;
        continue;
      }
      if (k == v.size() || v[k] == ',') {
        std::string_view part = trim_ascii_blanks(v.substr(item, k - item));
        while (!part.empty() && part.back() == ')') part = trim_ascii_blanks(part.substr(0, part.size() - 1));
        if (part.find_first_of("\"'") == std::string_view::npos && is_bare_name(part)) add(part);
        item = k + 1;
      }
    }
  }

  std::vector<std::string> names_;
};

bool names_fonts(std::string_view property) {
  const std::string p = utf8_lower(trim_ascii_blanks(property));
  return p == "font-family" || p == "font" || (p.rfind("--", 0) == 0 && p.find("font") != std::string::npos);
}

std::string without_comments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for (size_t k = 0; k < css.size();) {
    if (css[k] == '"' || css[k] == '\'') {
      size_t end = quoted_end(css, k);
      out.append(css.substr(k, end - k));
      k = end;
    } else if (css.compare(k, 2, "/*") == 0) {
      size_t end = css.find("*/", k + 2);
      k = end == std::string_view::npos ? css.size() : end + 2;
      out += ' ';
    } else {
      out += css[k++];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> stylesheet_font_families(std::string_view css_text) {
  const std::string css = without_comments(css_text);
  const std::string_view s(css);
  Collector c;
  // Declarations are the pieces between braces and semicolons that a
  // semicolon or a closing brace ends; a piece that an opening brace ends is
  // a selector or an at-rule's prelude.
  size_t start = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    const char ch = s[k];
    if (ch == '"' || ch == '\'') {
      k = quoted_end(s, k) - 1;
      continue;
    }
    if (ch != '{' && ch != '}' && ch != ';') continue;
    std::string_view piece = s.substr(start, k - start);
    start = k + 1;
    if (ch == '{') continue;
    size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = piece.substr(colon + 1);
    if (names_fonts(piece.substr(0, colon))) c.value(value);
    // @font-face sources: src: local("Name"), url(…)
    for (size_t at = value.find("local("); at != std::string_view::npos; at = value.find("local(", at + 6)) {
      size_t end = value.find(')', at);
      if (end == std::string_view::npos) break;
      c.add(unquote(trim_ascii_blanks(value.substr(at + 6, end - at - 6))));
    }
  }
  return std::move(c.names_);
}

}  // namespace zvx
