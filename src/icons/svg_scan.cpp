// The SVG text scanner (see svg_scan.h).
#include "icons/svg_scan.h"

#include <cstring>

namespace zvx {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` at `pos` begins with `marker` (an ASCII lower-case text),
// ASCII letters compared without regard to case. The markers are ASCII, so
// comparing bytes finds exactly what comparing characters would: no byte of
// a multi-byte UTF-8 sequence equals an ASCII byte.
bool at_ci(std::string_view text, std::size_t pos, std::string_view marker) {
  if (text.size() - pos < marker.size()) return false;
  for (std::size_t i = 0; i < marker.size(); ++i) {
    if (ascii_lower(text[pos + i]) != marker[i]) return false;
  }
  return true;
}

// The position of the next `marker` from `from` on, or npos.
std::size_t find_ci(std::string_view text, std::size_t from, std::string_view marker) {
  const char first = marker[0];
  const char upper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 'a' + 'A') : first;
  for (std::size_t i = from; i + marker.size() <= text.size(); ++i) {
    if ((text[i] == first || text[i] == upper) && at_ci(text, i, marker)) return i;
  }
  return std::string_view::npos;
}

// The end of the svg element whose start tag ends at `body`: just after the
// matching "</svg>", or the end of the text when it is never closed.
std::size_t svg_element_end(std::string_view text, std::size_t body) {
  int depth = 1;
  std::size_t i = body;
  while (depth > 0 && i < text.size()) {
    const void* lt = std::memchr(text.data() + i, '<', text.size() - i);
    if (!lt) return text.size();
    i = static_cast<std::size_t>(static_cast<const char*>(lt) - text.data());
    if (at_ci(text, i, "</svg>")) {
      --depth;
      i += 6;
    } else if (at_ci(text, i, "<svg")) {
      ++depth;
      i += 4;
    } else {
      ++i;
    }
  }
  return i;
}

// The tag pairs stepped over as a whole: their content is never looked at.
struct SkippedSpan {
  std::string_view open;
  std::string_view close;
};
constexpr SkippedSpan kSkipped[] = {{"<!--", "-->"}, {"<script", "</script>"}, {"<style", "</style>"}};

bool is_tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The start tag of an svg element at `pos` ("<svg" checked by the caller),
// read the way an HTML parser reads attributes: names in any letter case,
// blanks around "=", values double-quoted, single-quoted or bare. `end` is
// the position of the closing ">" (npos when the tag never closes); `id`
// the value of the id attribute ("" without one).
struct SvgStartTag {
  std::size_t end = std::string_view::npos;
  std::string_view id;
};

SvgStartTag read_svg_start_tag(std::string_view text, std::size_t pos) {
  SvgStartTag out;
  std::size_t i = pos + 4;
  bool have_id = false;
  while (i < text.size()) {
    while (i < text.size() && (is_tag_space(text[i]) || text[i] == '/')) ++i;
    if (i >= text.size()) break;
    if (text[i] == '>') {
      out.end = i;
      return out;
    }
    const std::size_t name_start = i;
    while (i < text.size() && !is_tag_space(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
    const std::string_view name = text.substr(name_start, i - name_start);
    std::size_t j = i;
    while (j < text.size() && is_tag_space(text[j])) ++j;
    std::string_view value;
    if (j < text.size() && text[j] == '=') {
      ++j;
      while (j < text.size() && is_tag_space(text[j])) ++j;
      if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
        const std::size_t close = text.find(text[j], j + 1);
        if (close == std::string_view::npos) return out;
        value = text.substr(j + 1, close - j - 1);
        j = close + 1;
      } else {
        const std::size_t start = j;
        while (j < text.size() && !is_tag_space(text[j]) && text[j] != '>') ++j;
        value = text.substr(start, j - start);
      }
      i = j;
    }
    // The first id attribute counts, as in HTML.
    if (!have_id && name.size() == 2 && at_ci(name, 0, "id")) {
      out.id = value;
      have_id = true;
    }
  }
  return out;
}

// Calls `visit` with the position and start tag of every svg element
// outside comments, script and style, in text order; `visit` answers where
// the walk goes on (npos ends it). An unclosed comment, script, style or
// start tag ends the walk: nothing after it is markup.
template <class Visit>
void walk_svg_start_tags(std::string_view text, Visit visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    const void* lt = std::memchr(text.data() + i, '<', text.size() - i);
    if (!lt) return;
    i = static_cast<std::size_t>(static_cast<const char*>(lt) - text.data());
    bool skipped = false;
    for (const SkippedSpan& span : kSkipped) {
      if (!at_ci(text, i, span.open)) continue;
      const std::size_t close = find_ci(text, i + span.open.size(), span.close);
      if (close == std::string_view::npos) return;
      i = close + span.close.size();
      skipped = true;
      break;
    }
    if (skipped) continue;
    if (!at_ci(text, i, "<svg")) {
      ++i;
      continue;
    }
    const SvgStartTag tag = read_svg_start_tag(text, i);
    if (tag.end == std::string_view::npos) return;
    i = visit(i, tag);
  }
}

}  // namespace

std::vector<IconDefinition> scan_icon_definitions(std::string_view text) {
  std::vector<IconDefinition> defs;
  walk_svg_start_tags(text, [&](std::size_t at, const SvgStartTag& tag) {
    if (!tag.id.starts_with("svg_")) return at + 1;
    const std::size_t end = svg_element_end(text, tag.end + 1);
    defs.push_back({std::string(tag.id), std::string(text.substr(at, end - at))});
    return end;
  });
  return defs;
}

bool holds_svg_element(std::string_view text) {
  bool found = false;
  walk_svg_start_tags(text, [&](std::size_t at, const SvgStartTag&) {
    // "<svg" must end the tag name: "<svgx>" is another element.
    const char next = at + 4 < text.size() ? text[at + 4] : '>';
    if (is_tag_space(next) || next == '/' || next == '>') {
      found = true;
      return std::string_view::npos;
    }
    return at + 1;
  });
  return found;
}

}  // namespace zvx
