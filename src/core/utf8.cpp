// UTF-8 checks and decoding (see utf8.h).
//
// decode_one is the single place that knows the encoding's rules; the
// validator and the decoder both walk the text through it.
#include "core/utf8.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <locale.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zvx {
namespace {

// Any bit above the seven of ASCII, in each of four UTF-16 units.
constexpr std::uint64_t kNotAscii16 = 0xFF80FF80FF80FF80ull;

// Whether the eight units at p are all ASCII.
bool ascii8(const char16_t* p) {
  std::uint64_t a, b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 4, 8);
  return ((a | b) & kNotAscii16) == 0;
}

// Narrows the ASCII units from p on into o, sixteen at a time, up to the
// first step that holds anything else; the units done. A document's
// embedded images are tens of megabytes of ASCII, and narrowing them a few
// units at a time was most of the time of handing a save's text over.
std::size_t ascii_run(const char16_t* p, const char16_t* end, char* o) {
  std::size_t done = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  while (end - p >= 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i any_high = _mm_and_si128(_mm_or_si128(a, b), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any_high, _mm_setzero_si128())) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
    p += 16;
    o += 16;
    done += 16;
  }
#else
  (void)p, (void)end, (void)o;
#endif
  return done;
}

bool is_lead(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_trail(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Writes the UTF-8 of c at o; the end of what it wrote.
char* put_utf8(char* o, char32_t c) {
  if (c < 0x80) {
    *o++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *o++ = static_cast<char>(0xC0 | (c >> 6));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (c >> 12));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (c >> 18));
    *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return o;
}

constexpr char32_t kBad = 0xFFFFFFFF;

// Decodes the sequence at bytes[i]; advances i past it. Returns kBad (and
// advances by one byte) for an invalid sequence.
char32_t decode_one(std::string_view bytes, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kBad;
  }
  if (i + len > bytes.size()) {
    ++i;
    return kBad;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(bytes[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kBad;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kBad;
  }
  i += len;
  return cp;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    // Runs of ASCII (most of a document, all of its Base64 images) are
    // checked eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    if (decode_one(bytes, i) == kBad) return false;
  }
  return true;
}

std::u32string utf8_decode(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char32_t c = decode_one(bytes, i);
    out.push_back(c == kBad ? U'\uFFFD' : c);
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return utf8_encode(utf8_decode(bytes));
}

std::string utf8_encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  char bytes[4];
  for (char32_t c : text) out.append(bytes, static_cast<std::size_t>(put_utf8(bytes, c) - bytes));
  return out;
}

std::size_t utf16_to_utf8(std::u16string_view text, char* out) {
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  char* o = out;
  while (p < end) {
    if (end - p >= 8 && ascii8(p)) {
      for (int i = 0; i < 8; i++) o[i] = static_cast<char>(p[i]);
      p += 8;
      o += 8;
      const std::size_t run = ascii_run(p, end, o);
      p += run;
      o += run;
      continue;
    }
    const char16_t u = *p++;
    if (u < 0x80) {
      *o++ = static_cast<char>(u);
    } else if (is_lead(u) && p < end && is_trail(*p)) {
      o = put_utf8(o, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (*p++ - 0xDC00));
    } else if (is_lead(u) || is_trail(u)) {
      o = put_utf8(o, 0xFFFD);
    } else {
      o = put_utf8(o, u);
    }
  }
  return static_cast<std::size_t>(o - out);
}

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string utf8_lower(std::string_view text) {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::u32string cps = utf8_decode(text);
  for (char32_t& c : cps) {
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    else if (c >= 0x80 && loc) c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
  }
  return utf8_encode(cps);
}

std::string_view trim_ascii_blanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace zvx
