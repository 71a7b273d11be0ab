// Strict standard Base64.
#include "codec/base64.h"

#include <array>

namespace zvx::codec {
namespace {

// Converts between bytes and padded Base64 text, with one alphabet behind both directions:
// encoding indexes it, decoding uses the reverse table built from it at compile time. Decoding
// first checks every symbol and the padding, then converts groups of four, so the second pass
// meets only known symbols.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for alphabet symbols, 64 for '=', 255 for everything else.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = 255;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  t['='] = 64;
  return t;
}
constexpr auto kTable = make_table();

// Visible ASCII is shown in quotes and other bytes in hex, so a space reads 0x20 and a line feed
// 0x0A.
std::string symbol_error(std::size_t offset, unsigned char c) {
  std::string shown = (c >= 0x21 && c < 0x7f) ? std::string("'") + static_cast<char>(c) + "'"
                                               : "0x" + std::string{"0123456789ABCDEF"[c >> 4]} +
                                                     "0123456789ABCDEF"[c & 15];
  return "位置 " + std::to_string(offset) + " に使えない文字 " + shown + " があります";
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Four symbols per started group of three: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (std::size_t rest = bytes.size() - i; rest > 0) {
    // The missing bytes count as zero bits: the single byte 0x4D gives indexes 19 and 16, hence
    // "TQ==".
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Report a bad symbol before a bad length: it is the more useful message
  // for a text with a line break or a space in it.
  std::size_t pad_at = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    std::uint8_t v = kTable[c];
    if (v == 255) return fail(symbol_error(i, c));
    if (v == 64) {
      // Keeps the first '='; pad_at equal to the text's size means none was seen yet.
      if (pad_at == text.size()) pad_at = i;
    } else if (pad_at != text.size()) {
      return fail(symbol_error(i, c));  // data after padding
    }
  }
  if (text.size() % 4 != 0) {
    return fail("長さ " + std::to_string(text.size()) + " が 4 の倍数ではありません（パディングが必要です）");
  }
  // Only '=' can follow pad_at by now, so the distance to the end is the number of pads.
  std::size_t pads = text.size() - pad_at;
  if (pads > 2) return fail("パディングが不正です（位置 " + std::to_string(pad_at) + "）");

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    std::size_t n_pad = last ? pads : 0;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::uint8_t s = kTable[static_cast<unsigned char>(text[i + k])];
      // Padding adds six zero bits, which keeps the data bytes at the same shifts in every group.
      v = (v << 6) | (s == 64 ? 0 : s);
    }
    // Canonical form: the bits that the padding leaves unused must be zero.
    if ((n_pad == 1 && (v & 0xff) != 0) || (n_pad == 2 && (v & 0xffff) != 0)) {
      // Names the last data symbol: "TR==" leaves v = 0x4D1000 with low bits set, and 0 + 3 - 2
      // points at the R.
      return fail("位置 " + std::to_string(i + 3 - n_pad) + " の末尾の記号が正規形ではありません");
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (n_pad < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
    if (n_pad < 1) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

Result<std::vector<std::uint8_t>> decode_base64_payload(std::string_view text) {
  // A comma is no Base64 symbol, so cutting through the first one takes off a data URL's head;
  // text without a comma is decoded whole.
  if (auto comma = text.find(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
  return base64_decode(text);
}

std::string data_url(std::string_view mime, std::span<const std::uint8_t> bytes) {
  std::string out = "data:";
  out += mime;
  out += ";base64,";
  out += base64_encode(bytes);
  return out;
}

}  // namespace zvx::codec
