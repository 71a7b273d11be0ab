// Splitting a text answer for the page (see text_pieces.h).
#include "platform/text_pieces.h"

#include <cstdint>
#include <cstring>

#include "core/utf8.h"

namespace zvx {
namespace {

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The end of the ASCII run that starts at i: eight bytes at a time, the
// documents this serves being megabytes of it.
std::size_t ascii_end(std::string_view s, std::size_t i) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  while (i + 8 <= s.size()) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & kHigh) break;
    i += 8;
  }
  while (i < s.size() && is_ascii(s[i])) ++i;
  return i;
}

std::size_t non_ascii_end(std::string_view s, std::size_t i) {
  while (i < s.size() && !is_ascii(s[i])) ++i;
  return i;
}

}  // namespace

std::optional<std::vector<TextPiece>> text_pieces(std::string_view text, std::size_t min_ascii) {
  std::vector<TextPiece> out;
  std::size_t start = 0;  // where the mixed piece being gathered began
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_ascii(text[i])) {
      const std::size_t end = ascii_end(text, i);
      if (end - i >= min_ascii) {
        if (i > start) out.push_back({start, i - start});
        out.push_back({i, end - i});
        start = end;
      }
      i = end;
      continue;
    }
    // ASCII bytes never occur inside a UTF-8 sequence: the text is valid
    // exactly when each of its runs of other bytes is.
    const std::size_t end = non_ascii_end(text, i);
    if (!is_valid_utf8(text.substr(i, end - i))) return std::nullopt;
    i = end;
  }
  if (text.size() > start) out.push_back({start, text.size() - start});
  return out;
}

}  // namespace zvx
