// Text helpers of the EPS interpreter: lossy UTF-8, number texts, escapes.
//
// Everything here is pure and allocation-bounded by its input. The number
// texts are the ones the object model needs for dictionary keys and `cvs`:
// shortest round-trip digits, laid out without an exponent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zvx::eps {

// True when every byte is ASCII (names and numbers nearly always are).
bool is_ascii(std::string_view bytes);

// Bytes read as UTF-8; every maximal invalid subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The shortest decimal text that reads back as the same double, written
// without an exponent and without a trailing ".0": 1.0 -> "1", 0.5 -> "0.5",
// 1e21 -> "1" and 21 zeros, -0.0 -> "-0"; "NaN", "inf", "-inf".
std::string plain_shortest(double v);

// Truncates toward zero and saturates to the 64-bit range; NaN gives 0.
// Never undefined behaviour, whatever the double.
int64_t saturate_to_i64(double v);

// A byte shown as a quoted character the way error texts show it: 'z',
// '\'' , '\n', '\u{7f}'. Bytes from 0x80 up stand for the Latin-1 character.
std::string quoted_byte(uint8_t b);

// Text in double quotes with the usual escapes (\" \\ \n \r \t \0, other
// control characters as \u{..}).
std::string quoted_text(std::string_view text);

}  // namespace zvx::eps
