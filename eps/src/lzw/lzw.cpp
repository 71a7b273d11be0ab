// LZW decoder (see lzw.h).
//
// The string table stores, per code, its prefix code, last byte and length,
// so an entry is written out by walking prefixes backwards into place. The
// table never holds more than 4096 entries; a full table stays full until a
// Clear code.
#include "lzw/lzw.h"

#include <cstdint>
#include <vector>

namespace zvx::eps {

namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr uint32_t kFirstFree = 258;
constexpr uint32_t kMaxEntries = 4096;
constexpr uint32_t kNoPrefix = 0xFFFFFFFF;

struct Entry {
  uint32_t prefix;
  uint8_t last;
  uint32_t length;
};

}  // namespace

DecodeResult decode_lzw(std::string_view in, bool early, size_t max_out) {
  DecodeResult r;
  std::vector<Entry> table;
  table.reserve(kMaxEntries);
  auto reset = [&] {
    table.clear();
    for (uint32_t c = 0; c < 256; ++c) table.push_back({kNoPrefix, uint8_t(c), 1});
    table.push_back({kNoPrefix, 0, 0});  // Clear
    table.push_back({kNoPrefix, 0, 0});  // End of data
  };
  reset();
  size_t reserve = in.size() <= max_out / 3 ? in.size() * 3 : max_out;
  r.data.reserve(reserve);

  auto first_byte = [&](uint32_t code) {
    while (table[code].prefix != kNoPrefix) code = table[code].prefix;
    return table[code].last;
  };
  auto write = [&](uint32_t code) -> bool {
    size_t len = table[code].length;
    if (len > max_out - r.data.size()) return false;
    size_t at = r.data.size();
    r.data.resize(at + len);
    for (size_t k = len; k-- > 0;) {
      r.data[at + k] = char(table[code].last);
      code = table[code].prefix;
    }
    return true;
  };

  const auto* p = reinterpret_cast<const uint8_t*>(in.data());
  size_t total_bits = in.size() * 8, bitpos = 0;
  uint32_t width = 9;
  uint32_t prev = kNoPrefix;
  while (bitpos + width <= total_bits) {
    uint32_t code = 0;
    for (uint32_t b = 0; b < width; ++b, ++bitpos)
      code = (code << 1) | ((p[bitpos >> 3] >> (7 - (bitpos & 7))) & 1u);
    if (code == kClear) {
      reset();
      width = 9;
      prev = kNoPrefix;
      continue;
    }
    if (code == kEnd) break;
    uint32_t size = uint32_t(table.size());
    if (code < size) {
      if (!write(code)) { r.error = memory_limit_text(max_out); return r; }
      if (prev != kNoPrefix && size < kMaxEntries)
        table.push_back({prev, first_byte(code), table[prev].length + 1});
    } else if (code == size) {
      if (prev == kNoPrefix) {
        r.error = "LZW: 先行コード無しで未定義コード " + std::to_string(code);
        return r;
      }
      if (size < kMaxEntries) {
        table.push_back({prev, first_byte(prev), table[prev].length + 1});
        if (!write(code)) { r.error = memory_limit_text(max_out); return r; }
      } else {
        // A full table has no entry for this code: its string would be the
        // previous string plus its own first byte, written directly.
        uint8_t fb = first_byte(prev);
        if (!write(prev) || r.data.size() >= max_out) { r.error = memory_limit_text(max_out); return r; }
        r.data.push_back(char(fb));
      }
    } else {
      r.error = "LZW: 不正なコード " + std::to_string(code) + "（テーブル長 " + std::to_string(size) +
                "・出力 " + std::to_string(r.data.size()) + " バイト時点）";
      return r;
    }
    prev = code;
    uint32_t next = uint32_t(table.size());
    if (width < 12 && next + (early ? 1u : 0u) >= (1u << width)) ++width;
  }
  r.ok = true;
  return r;
}

}  // namespace zvx::eps
