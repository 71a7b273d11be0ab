// Text helpers of the EPS interpreter (see text.h).
#include "util/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zvx::eps {

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return uint8_t(c) < 0x80; });
}

std::string utf8_lossy(std::string_view s) {
  if (is_ascii(s)) return std::string(s);  // nothing to replace
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) { out.push_back(char(c)); ++i; continue; }
    // Expected continuation count and the allowed range of the second byte
    // (this excludes overlong forms, surrogates and values above U+10FFFF).
    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) { need = 2; lo = 0xA0; }
    else if (c >= 0xE1 && c <= 0xEC) need = 2;
    else if (c == 0xED) { need = 2; hi = 0x9F; }
    else if (c >= 0xEE && c <= 0xEF) need = 2;
    else if (c == 0xF0) { need = 3; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    else if (c == 0xF4) { need = 3; hi = 0x8F; }
    else { out += kReplacement; ++i; continue; }
    size_t j = 1;
    for (; j <= need; ++j) {
      if (i + j >= n) break;
      unsigned char d = p[i + j];
      unsigned char l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
      if (d < l || d > h) break;
    }
    if (j > need) {
      out.append(s.substr(i, need + 1));
      i += need + 1;
    } else {
      // The maximal invalid subpart (lead byte plus the valid continuations
      // seen so far) becomes one replacement character.
      out += kReplacement;
      i += j;
    }
  }
  return out;
}

std::string plain_shortest(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci looks like "-d.ddde+XX": split into sign, digits and exponent.
  std::string out;
  size_t pos = 0;
  if (sci[0] == '-') { out.push_back('-'); pos = 1; }
  size_t epos = sci.find('e');
  std::string digits;
  for (size_t k = pos; k < epos; ++k)
    if (sci[k] != '.') digits.push_back(sci[k]);
  int exp10 = std::stoi(sci.substr(epos + 1));
  // The value is 0.d1d2d3... * 10^(exp10 + 1).
  int point = exp10 + 1;  // digits before the decimal point
  int nd = int(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(size_t(-point), '0');
    out += digits;
  } else if (point >= nd) {
    out += digits;
    out.append(size_t(point - nd), '0');
  } else {
    out += digits.substr(0, size_t(point));
    out.push_back('.');
    out += digits.substr(size_t(point));
  }
  return out;
}

int64_t saturate_to_i64(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 is exactly representable; anything at or above it saturates.
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(v);  // truncates toward zero, in range here
}

namespace {

void append_escaped(std::string& out, uint32_t cp, char quote) {
  char buf[16];
  switch (cp) {
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case 0: out += "\\0"; return;
    default: break;
  }
  if (cp == uint32_t(quote)) { out.push_back('\\'); out.push_back(quote); return; }
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD) {
    std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(cp));
    out += buf;
    return;
  }
  if (cp < 0x80) { out.push_back(char(cp)); return; }
  if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string quoted_byte(uint8_t b) {
  std::string out = "'";
  append_escaped(out, b, '\'');
  out.push_back('\'');
  return out;
}

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    // Multi-byte UTF-8 passes through unchanged; only ASCII gets escapes.
    if (c >= 0x80) out.push_back(char(c));
    else append_escaped(out, c, '"');
  }
  out.push_back('"');
  return out;
}

}  // namespace zvx::eps
