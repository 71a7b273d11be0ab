#include "platform/font_families.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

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

// Walks a stylesheet without comments: `declaration` gets each
// declaration's property, its value and where the value lies in `s`;
// `block` gets each block's prelude as it opens and an empty one as it
// closes. Declarations are the pieces between braces and semicolons that a
// semicolon or a closing brace ends; a piece that an opening brace ends is
// a selector or an at-rule's prelude.
template <typename Declaration, typename Block>
void walk_declarations(std::string_view s, Declaration&& declaration, Block&& block) {
  size_t start = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    const char ch = s[k];
    if (ch == '"' || ch == '\'') {
      k = quoted_end(s, k) - 1;
      continue;
    }
    if (ch != '{' && ch != '}' && ch != ';') continue;
    std::string_view piece = s.substr(start, k - start);
    const size_t piece_at = start;
    start = k + 1;
    if (ch == '{') {
      block(trim_ascii_blanks(piece));
      continue;
    }
    size_t colon = piece.find(':');
    if (colon != std::string_view::npos)
      declaration(piece.substr(0, colon), piece.substr(colon + 1), piece_at + colon + 1);
    if (ch == '}') block(std::string_view());
  }
}

// A value's comma-separated items, outside strings and parentheses.
std::vector<std::string_view> list_items(std::string_view value) {
  std::vector<std::string_view> items;
  size_t item = 0;
  int depth = 0;
  for (size_t k = 0; k <= value.size(); ++k) {
    if (k < value.size()) {
      const char ch = value[k];
      if (ch == '"' || ch == '\'') {
        k = quoted_end(value, k) - 1;
        continue;
      }
      if (ch == '(') ++depth;
      if (ch == ')' && depth > 0) --depth;
      if (ch != ',' || depth > 0) continue;
    }
    items.push_back(value.substr(item, k - item));
    item = k + 1;
  }
  return items;
}

// The names in an @font-face rule's sources when each of them is local();
// empty when one is a file or anything else.
std::vector<std::string> local_sources_only(std::string_view src) {
  std::vector<std::string> names;
  for (std::string_view item : list_items(src)) {
    std::string_view part = trim_ascii_blanks(item);
    if (part.size() < 8 || utf8_lower(part.substr(0, 6)) != "local(" || part.back() != ')') return {};
    names.emplace_back(unquote(trim_ascii_blanks(part.substr(6, part.size() - 7))));
  }
  return names;
}

}  // namespace

std::vector<std::string> stylesheet_font_families(std::string_view css_text) {
  const std::string css = without_comments(css_text);
  Collector c;
  walk_declarations(
      std::string_view(css),
      [&](std::string_view property, std::string_view value, size_t) {
        if (names_fonts(property)) c.value(value);
        // @font-face sources: src: local("Name"), url(…)
        for (size_t at = value.find("local("); at != std::string_view::npos; at = value.find("local(", at + 6)) {
          size_t end = value.find(')', at);
          if (end == std::string_view::npos) break;
          c.add(unquote(trim_ascii_blanks(value.substr(at + 6, end - at - 6))));
        }
      },
      [](std::string_view) {});
  return std::move(c.names_);
}

std::vector<std::string> faces_without_fonts(std::string_view css_text,
                                             const std::function<bool(std::string_view)>& missing) {
  const std::string css = without_comments(css_text);
  std::vector<std::string> faces;
  bool in_face = false;
  std::string family;
  bool dead = false;
  walk_declarations(
      std::string_view(css),
      [&](std::string_view property, std::string_view value, size_t) {
        if (!in_face) return;
        const std::string p = utf8_lower(trim_ascii_blanks(property));
        if (p == "font-family") family = std::string(unquote(trim_ascii_blanks(value)));
        if (p != "src") return;
        const std::vector<std::string> names = local_sources_only(value);
        dead = !names.empty() && std::all_of(names.begin(), names.end(), missing);
      },
      [&](std::string_view prelude) {
        if (!prelude.empty()) {
          in_face = utf8_lower(prelude) == "@font-face";
          family.clear();
          dead = false;
          return;
        }
        if (in_face && dead && !family.empty()) faces.push_back(family);
        in_face = false;
      });
  return faces;
}

std::string without_font_families(std::string_view css_text, const std::function<bool(std::string_view)>& gone) {
  const std::string css = without_comments(css_text);
  const std::string_view s(css);
  std::string out;
  out.reserve(s.size());
  size_t copied = 0;
  walk_declarations(
      s,
      [&](std::string_view property, std::string_view value, size_t value_at) {
        if (!names_fonts(property)) return;
        // The value's comma-separated items; the first one of the font
        // shorthand holds its size as well, and stays.
        const bool shorthand = utf8_lower(trim_ascii_blanks(property)) == "font";
        const std::vector<std::string_view> items = list_items(value);
        std::vector<std::string_view> kept;
        for (size_t i = 0; i < items.size(); ++i) {
          const std::string_view name = trim_ascii_blanks(items[i]);
          const bool quoted = !name.empty() && (name.front() == '"' || name.front() == '\'');
          const bool dropped = (!shorthand || i > 0) && (quoted || is_bare_name(name)) && gone(unquote(name));
          if (!dropped) kept.push_back(items[i]);
        }
        if (kept.size() == items.size() || kept.empty()) return;
        out.append(s.substr(copied, value_at - copied));
        for (size_t i = 0; i < kept.size(); ++i) {
          if (i) out += ',';
          out.append(kept[i]);
        }
        copied = value_at + value.size();
      },
      [](std::string_view) {});
  out.append(s.substr(copied));
  return out;
}

std::map<std::string, std::string> shown_stylesheets(const std::vector<std::pair<std::string, std::string>>& sheets,
                                                    const std::vector<std::string>& missing) {
  std::map<std::string, std::string> shown;
  if (missing.empty()) return shown;
  // Names compare without case, as fontconfig compares them.
  std::set<std::string> names;
  for (const auto& m : missing) names.insert(utf8_lower(m));
  const auto named = [&](std::string_view name) { return names.count(utf8_lower(name)) > 0; };
  // A face is declared in one stylesheet and named in the others.
  std::vector<std::string> faces;
  for (const auto& [path, css] : sheets)
    for (auto& f : faces_without_fonts(css, named)) faces.push_back(std::move(f));
  for (const auto& f : faces) names.insert(utf8_lower(f));
  for (const auto& [path, css] : sheets) {
    std::string text = without_font_families(css, named);
    if (text != css) shown.emplace(path, std::move(text));
  }
  return shown;
}

}  // namespace zvx
