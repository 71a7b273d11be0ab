/*
 * Walks the UTF-8 bytes once, copying ASCII straight through and decoding, checking and escaping
 * the rest. The output built so far doubles as state: its trailing backslashes decide whether the
 * next escape needs one of its own.
 */
#include "ascii_script.h"

#include <cstdint>
#include <stdexcept>

namespace zvx::embed {
namespace {

void append_unit(std::string& out, std::uint32_t unit, bool backslash) {
  static const char kHex[] = "0123456789abcdef";
  if (backslash) out += '\\';
  out += 'u';
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xf];
}

[[noreturn]] void refuse(std::size_t line, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line) + " of the joined script: " + what);
}

}  // namespace

std::string ascii_script(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 16);
  std::size_t line = 1;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      line += c == '\n';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    int extra = c >= 0xf0 && c < 0xf5 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 && c < 0xe0 ? 1 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= utf8.size()) refuse(line, "not UTF-8");
    // The lead byte keeps 5, 4 or 3 payload bits for 1, 2 or 3 following bytes: E3 81 82 gives 3,
    // then 0xc1, then 0x3042.
    std::uint32_t cp = c & (0x3f >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xc0) != 0x80) refuse(line, "not UTF-8");
      cp = (cp << 6) | (next & 0x3f);
    }
    static const std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) refuse(line, "not UTF-8");
    if (cp == 0x2028 || cp == 0x2029) refuse(line, "write U+2028 and U+2029 as \\u escapes");
    i += static_cast<std::size_t>(extra) + 1;

    // After one backslash あ adds only u3042, completing the escape; after two, which are an
    // escaped backslash, it adds its own.
    std::size_t backslashes = 0;
    for (std::size_t j = out.size(); j > 0 && out[j - 1] == '\\'; --j) ++backslashes;
    const bool escaped = backslashes % 2 == 1;  // the character is already an escape's body
    if (cp < 0x10000) {
      append_unit(out, cp, !escaped);
    } else {
      const std::uint32_t v = cp - 0x10000;
      append_unit(out, 0xd800 + (v >> 10), !escaped);
      append_unit(out, 0xdc00 + (v & 0x3ff), true);
    }
  }
  return out;
}

}  // namespace zvx::embed
