// UTF-8 checks and decoding for texts that come from files and file names,
// and UTF-8 from the UTF-16 of the page's strings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zvx {

/// True when the bytes form valid UTF-8 (shortest forms only, no surrogates,
/// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// Decodes UTF-8 into code points; each byte of an invalid sequence becomes
/// U+FFFD.
std::u32string utf8_decode(std::string_view bytes);

/// The text with each byte of an invalid sequence replaced by U+FFFD; valid
/// UTF-8 comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

/// Encodes code points as UTF-8.
std::string utf8_encode(std::u32string_view text);

/// The most bytes the UTF-8 of `units` UTF-16 units can take: three a unit
/// (a surrogate pair is two units and four bytes).
constexpr std::size_t utf8_capacity(std::size_t units) { return units * 3; }

/// Writes the UTF-8 of UTF-16 `text` (what a page's script engine holds) to
/// `out`, which holds utf8_capacity(text.size()) bytes; returns the bytes
/// written. A lone surrogate becomes U+FFFD. ASCII goes eight units a step:
/// the engine's own conversion, a call per code point, is several times
/// slower on a document being saved, which is mostly markup and Base64.
std::size_t utf16_to_utf8(std::u16string_view text, char* out);

/// Unicode White_Space property (the ideographic space U+3000 included).
bool is_unicode_space(char32_t c);

/// The text in Unicode lower case, per code point (ASCII only when the
/// system has no Unicode case tables); invalid bytes become U+FFFD.
std::string utf8_lower(std::string_view text);

/// The text without the ASCII blanks (space, tab, CR, LF, FF, VT) at its
/// ends, whatever the process's locale.
std::string_view trim_ascii_blanks(std::string_view text);

}  // namespace zvx
