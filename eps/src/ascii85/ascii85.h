// Text-encoded data decoders: ASCII85 and ASCIIHex.
//
// Both decode a whole input at once and never read past it. Errors are the
// interpreter's texts (they reach the user through the conversion driver).
// `max_out` bounds the output: a larger result fails with the memory text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

namespace zvx::eps {

struct DecodeResult {
  bool ok = false;
  std::string data;   // decoded bytes when ok
  std::string error;  // error text otherwise
  size_t used = 0;    // input bytes consumed (ASCII85 only)
};

inline constexpr size_t kNoOutputLimit = std::numeric_limits<size_t>::max();

// Text used when a decoder's output would pass the memory budget.
std::string memory_limit_text(size_t limit);

DecodeResult decode_ascii85(std::string_view in, size_t max_out = kNoOutputLimit);
DecodeResult decode_ascii_hex(std::string_view in, size_t max_out = kNoOutputLimit);

// White space of the PostScript scanner (0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20).
inline bool is_ps_space(uint8_t c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

}  // namespace zvx::eps
