// DSC comment reader (see dsc.h).
#include "dsc/dsc.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "util/text.h"

namespace zvx::eps {

namespace {

bool is_break(char c) { return c == '\n' || c == '\r'; }

// Length of the Unicode white-space character at p of UTF-8 text, or 0.
size_t space_at(std::string_view t, size_t p) {
  auto u = [&](size_t i) { return static_cast<unsigned char>(t[i]); };
  unsigned char c = u(p);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // C2 85 is U+0085 and C2 A0 the no-break space; a sequence cut off by the end of the text falls
  // through to 0.
  if (c == 0xC2 && p + 1 < t.size() && (u(p + 1) == 0x85 || u(p + 1) == 0xA0)) return 2;
  if (c == 0xE1 && p + 2 < t.size() && u(p + 1) == 0x9A && u(p + 2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && p + 2 < t.size()) {
    unsigned char b1 = u(p + 1), b2 = u(p + 2);
    // E2 80 followed by 80 to 8A covers U+2000 to U+200A; A8, A9 and AF give U+2028, U+2029 and
    // U+202F. The zero-width space, E2 80 8B, is not matched.
    if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
    if (b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
  }
  if (c == 0xE3 && p + 2 < t.size() && u(p + 1) == 0x80 && u(p + 2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length of the white space that ends at `end` (last character), or 0.
size_t space_before(std::string_view t, size_t end) {
  // Takes a suffix of one to three bytes when space_at consumes exactly that many, so the match
  // ends at `end`. For E3 80 80 the one- and two-byte suffixes start on 80 and yield 0; the full
  // three match.
  for (size_t len = 1; len <= 3 && len <= end; ++len)
    if (space_at(t, end - len) == len) return len;
  return 0;
}

// A decimal floating-point token: sign, digits with optional fraction,
// optional exponent; or inf, infinity, nan in any letter case.
std::optional<double> read_decimal(const std::string& s) {
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::string rest = s.substr(i);
  std::string lower;
  for (char c : rest) lower += char(std::tolower(static_cast<unsigned char>(c)));
  // These spellings count as numbers, so a box can be read with them in it; box_valid is what
  // rejects it.
  if (lower == "inf" || lower == "infinity" || lower == "nan") {
    double v = lower == "nan" ? std::nan("") : HUGE_VAL;
    return s[0] == '-' ? -v : v;
  }
  size_t digits = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    size_t ed = 0;
    while (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) ++j, ++ed;
    if (ed == 0) return std::nullopt;
    i = j;
  }
  // The whole token must be used up: 612 and 6.12e2 pass, while 612pt is no number at all rather
  // than 612.
  if (i != n) return std::nullopt;
  // from_chars, not strtod: the reading must not follow the process locale.
  size_t b = s[0] == '+' ? 1 : 0;
  double v = 0;
  // from_chars accepts a leading minus but not a plus, which b has stepped over. The scan above
  // has already settled the syntax, so the range is what remains to be handled.
  auto r = std::from_chars(s.data() + b, s.data() + n, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the double range: overflow reads as infinity, underflow as 0.
    bool big = s.find_first_of("eE") == std::string::npos || s[s.find_first_of("eE") + 1] != '-';
    v = big ? HUGE_VAL : 0.0;
    if (s[0] == '-') v = -v;
  }
  return v;
}

}  // namespace

size_t unicode_space_at(std::string_view t, size_t p) { return p < t.size() ? space_at(t, p) : 0; }

std::string trim_unicode(std::string_view t) {
  size_t b = 0, e = t.size();
  while (b < e) {
    size_t l = space_at(t, b);
    if (!l) break;
    b += l;
  }
  while (e > b) {
    size_t l = space_before(t, e);
    if (!l) break;
    e -= l;
  }
  return std::string(t.substr(b, e - b));
}

bool at_line_start(std::string_view bytes, size_t pos) { return pos == 0 || is_break(bytes[pos - 1]); }

std::optional<size_t> find_at_line_start(std::string_view bytes, std::string_view needle, size_t from) {
  while (from <= bytes.size()) {
    size_t p = bytes.find(needle, from);
    if (p == std::string_view::npos) return std::nullopt;
    if (at_line_start(bytes, p)) return p;
    from = p + 1;
  }
  return std::nullopt;
}

size_t next_line_start(std::string_view bytes, size_t pos) {
  size_t p = pos;
  while (p < bytes.size() && !is_break(bytes[p])) ++p;
  if (p < bytes.size()) {
    if (bytes[p] == '\r' && p + 1 < bytes.size() && bytes[p + 1] == '\n') ++p;
    ++p;
  }
  return p;
}

std::string line_at(std::string_view bytes, size_t start) {
  size_t b = std::min(start, bytes.size());
  size_t e = b;
  while (e < bytes.size() && !is_break(bytes[e])) ++e;
  return utf8_lossy(bytes.substr(b, e - b));
}

std::optional<std::string> find_dsc_value(std::string_view bytes, std::string_view key) {
  // Without an %%EndComments line the whole input counts as header, so a deferral is honoured
  // wherever the first key stands.
  size_t header_end = find_at_line_start(bytes, "%%EndComments").value_or(bytes.size());
  auto first = find_at_line_start(bytes, key, 0);
  if (!first) return std::nullopt;
  auto value_at = [&](size_t p) { return trim_unicode(line_at(bytes, p).substr(key.size())); };
  std::string v = value_at(*first);
  // The first occurrence wins unless it is a deferral inside the header; after the header, a value
  // holding (atend) is returned as it stands.
  if (*first >= header_end || v.find("(atend)") == std::string::npos) return v;
  std::optional<std::string> kept;
  size_t from = next_line_start(bytes, *first);
  while (auto p = find_at_line_start(bytes, key, from)) {
    std::string later = value_at(*p);
    // Later lines that say (atend) again are passed over and the last real value is kept; with
    // none, the result is absent, not the text (atend).
    if (later.find("(atend)") == std::string::npos) kept = std::move(later);
    from = *p + 1;
  }
  return kept;
}

NumberTokens::NumberTokens(std::string_view value) {
  std::string cur;
  size_t p = 0;
  while (p < value.size()) {
    if (size_t l = space_at(value, p)) {
      if (!cur.empty()) tokens_.push_back(std::move(cur)), cur.clear();
      p += l;
    } else {
      cur += value[p++];
    }
  }
  if (!cur.empty()) tokens_.push_back(std::move(cur));
}

std::optional<double> NumberTokens::next() {
  while (at_ < tokens_.size()) {
    // at_ moves on before the token is judged, so a non-number is consumed and skipped: "0 x 612"
    // yields 0, then 612, then nothing.
    if (auto v = read_decimal(tokens_[at_++])) return v;
  }
  return std::nullopt;
}

bool box_valid(const Box& b) {
  for (double v : b)
    if (!std::isfinite(v)) return false;
  // Strict comparison also rejects a box without width or height: 0 0 0 792 fails on the first
  // pair.
  return b[0] < b[2] && b[1] < b[3];
}

namespace {

std::optional<Box> read_box(std::string_view section, std::string_view key) {
  auto v = find_dsc_value(section, key);
  if (!v) return std::nullopt;
  NumberTokens t(*v);
  Box b;
  for (double& x : b) {
    auto n = t.next();
    // Fewer than four numbers make the whole box absent; a fifth and later ones are ignored.
    // Corner order and finiteness are not checked here but by box_valid.
    if (!n) return std::nullopt;
    x = *n;
  }
  return b;
}

}  // namespace

DscInfo read_dsc(std::string_view section) {
  DscInfo d;
  d.bounding_box = read_box(section, "%%BoundingBox:");
  d.hires_bounding_box = read_box(section, "%%HiResBoundingBox:");
  d.creator = find_dsc_value(section, "%%Creator:");
  return d;
}

}  // namespace zvx::eps
