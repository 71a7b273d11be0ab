// ASCII85 and ASCIIHex decoders (see ascii85.h).
//
// Invariant: `used` never exceeds the input length, and the output grows by
// at most four bytes per five input digits, so max_out is checked per group.
#include "ascii85/ascii85.h"

#include <cstdio>

namespace zvx::eps {

// Decodes ASCII85 and hexadecimal text into bytes in one pass, skipping white space between
// digits. Both decoders collect bytes in a DecodeResult and set ok at their successful end. A bad
// character or a full group or byte pair that would pass max_out instead returns a fresh result
// holding the message, so bytes decoded earlier are dropped.
std::string memory_limit_text(size_t limit) {
  return "VMerror: メモリ上限（" + std::to_string(limit) + " バイト）を超えました";
}

namespace {

DecodeResult failure(std::string text) {
  DecodeResult r;
  r.error = std::move(text);
  return r;
}

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

DecodeResult decode_ascii85(std::string_view in, size_t max_out) {
  const auto* p = reinterpret_cast<const uint8_t*>(in.data());
  size_t n = in.size(), i = 0;
  while (i < n && is_ps_space(p[i])) ++i;
  if (i + 1 < n && p[i] == '<' && p[i + 1] == '~') i += 2;

  DecodeResult r;
  uint32_t digits[5];
  int k = 0;
  auto emit_group = [&](int bytes) {
    uint32_t v = 0;  // modulo 2^32 by unsigned wrap-around, as the format allows
    for (int d = 0; d < 5; ++d) v = v * 85u + digits[d];
    for (int b = 0; b < bytes; ++b) r.data.push_back(char(uint8_t(v >> (24 - 8 * b))));
  };
  // Without a '~' the whole input counts as consumed; a lone '~' ends the data as "~>" does.
  size_t used = n;
  for (; i < n; ++i) {
    uint8_t c = p[i];
    if (is_ps_space(c)) continue;
    if (c == '~') {
      used = i + 1;
      if (i + 1 < n && p[i + 1] == '>') used = i + 2;
      break;
    }
    if (c >= '!' && c <= 'u') {
      digits[k++] = uint32_t(c - '!');
      if (k == 5) {
        if (r.data.size() + 4 > max_out) return failure(memory_limit_text(max_out));
        emit_group(4);
        k = 0;
      }
      continue;
    }
    // 'z' stands for four zero bytes, only between groups; inside one it falls through to the
    // error.
    if (c == 'z' && k == 0) {
      if (r.data.size() + 4 > max_out) return failure(memory_limit_text(max_out));
      r.data.append(4, '\0');
      continue;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "ASCII85 に不正な文字 0x%02X（位置 %zu）", unsigned(c), i);
    return failure(buf);
  }
  // One digit has 85 values, too few to determine a byte.
  if (k == 1) return failure("ASCII85 の末尾グループが 1 文字です");
  if (k > 1) {
    int bytes = k - 1;
    // Padding high makes up for the digits cut off: "9`" (24, 63) gives top byte 77, where zeros
    // would give 76.
    for (; k < 5; ++k) digits[k] = 84;  // pad with 'u'
    emit_group(bytes);
  }
  r.ok = true;
  r.used = used;
  return r;
}

DecodeResult decode_ascii_hex(std::string_view in, size_t max_out) {
  DecodeResult r;
  int high = -1;
  for (unsigned char c : in) {
    if (is_ps_space(c)) continue;
    if (c == '>') break;
    int v = hex_value(c);
    if (v < 0) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "ASCIIHex に不正な文字 0x%02X", unsigned(c));
      return failure(buf);
    }
    if (high < 0) {
      high = v;
    } else {
      if (r.data.size() >= max_out) return failure(memory_limit_text(max_out));
      r.data.push_back(char((high << 4) | v));
      high = -1;
    }
  }
  // An odd last digit is the high half, so "4D7" yields 4D 70.
  if (high >= 0) r.data.push_back(char(high << 4));
  r.ok = true;
  return r;
}

}  // namespace zvx::eps
