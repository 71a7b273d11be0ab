// File names as the page sees them (see path_text.h).
#include "core/path_text.h"

#include "core/os_error.h"
#include "core/utf8.h"

namespace zvx {
namespace {

constexpr char32_t kEscapeBase = 0xF700;  // U+F780..U+F7FF carry bytes 0x80..0xFF

bool is_escape(char32_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

void push_escaped(std::u32string& out, std::string_view bytes) {
  for (unsigned char b : bytes) out.push_back(kEscapeBase + b);
}

}  // namespace

std::string path_to_page(std::string_view bytes) {
  // Fast path: valid UTF-8 with no lead byte of U+F780..U+F7FF (EF 9E / EF 9F).
  if (is_valid_utf8(bytes) && bytes.find("\xEF\x9E") == std::string_view::npos &&
      bytes.find("\xEF\x9F") == std::string_view::npos)
    return std::string(bytes);
  std::u32string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Find the longest valid prefix starting here, one character at a time.
    std::size_t len = 1;
    while (len <= 4 && i + len <= bytes.size() && !is_valid_utf8(bytes.substr(i, len))) ++len;
    if (len > 4 || i + len > bytes.size()) {
      push_escaped(out, bytes.substr(i, 1));
      ++i;
      continue;
    }
    const char32_t c = utf8_decode(bytes.substr(i, len))[0];
    if (is_escape(c)) push_escaped(out, bytes.substr(i, len));
    else out.push_back(c);
    i += len;
  }
  return utf8_encode(out);
}

std::string path_from_page(std::string_view text) {
  if (!has_path_escapes(text)) return std::string(text);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Escapes are three bytes EF 9E/9F xx; everything else is copied.
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF) {
      const std::u32string c = utf8_decode(text.substr(i, 3));
      if (c.size() == 1 && is_escape(c[0])) {
        out.push_back(static_cast<char>(c[0] - kEscapeBase));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

std::string not_absolute_message(std::string_view path) {
  return io_error_message(path, custom_error(kNotAbsolutePath));
}

bool has_path_escapes(std::string_view text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]), b1 = static_cast<unsigned char>(text[i + 1]);
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    if (b0 == 0xEF && (b1 == 0x9E || b1 == 0x9F) && b2 >= 0x80 && b2 <= 0xBF) return true;
  }
  return false;
}

}  // namespace zvx
