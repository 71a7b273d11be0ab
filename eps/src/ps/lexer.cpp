// Lexical analyser (see lexer.h).
#include "ps/lexer.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <vector>

#include "ascii85/ascii85.h"
#include "util/text.h"

namespace zvx::eps {

// Turns raw bytes into tokens, one per next_token call, with the caller's position linking one
// call to the next. next_token skips white space and comments, chooses a reader by the first byte
// and treats whatever is left as a number or a name. Number-like text meets plain_number_token
// first and parse_number only when that declines, so the two must agree on any text both accept.
// read_procedure pulls tokens until the brace its caller consumed is matched. Failures come back
// as Error tokens or error texts, and the position then stays where reading stopped.
std::string nesting_limit_text() {
  return "limitcheck: 入れ子が深すぎます（上限 " + std::to_string(kMaxNesting) + "）";
}

namespace {

Token error_token(std::string text) {
  Token t;
  t.kind = TokenKind::Error;
  t.error = std::move(text);
  return t;
}

Token object_token(PsObject o) {
  Token t;
  t.kind = TokenKind::Object;
  t.object = std::move(o);
  return t;
}

int hex_digit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Lossy conversion alters malformed text, so text that survives it unchanged is valid; the ASCII
// test spares the usual case that copy.
bool valid_utf8(std::string_view s) { return is_ascii(s) || utf8_lossy(s) == s; }

// Reads a decimal text of the grammar below in the "C" locale whatever the
// process locale is; overflow gives an infinity and underflow zero, as
// strtod does. from_chars reads the same nearest double without a copy;
// what it leaves (out of range, a leading +) goes to strtod.
double read_decimal(std::string_view text) {
  // from_chars takes a minus but rejects a plus, hence the cut.
  const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  double v = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (r.ec == std::errc() && r.ptr == digits.data() + digits.size()) return v;
  // Created on first use and kept for the life of the process. The string copy below supplies the
  // terminating zero that strtod_l needs and a view lacks.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return strtod_l(std::string(text).c_str(), nullptr, c_locale);
}

// Optional sign, digits with an optional point (not both sides empty),
// optional exponent with optional sign and at least one digit.
bool decimal_grammar(std::string_view s) {
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t before = 0, after = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; ++before; }
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; ++after; }
  }
  // "1." and ".5" pass here; "." and "-" do not.
  if (before + after == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t ed = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; ++ed; }
    if (ed == 0) return false;
  }
  // Left-over text refuses the whole, as in "1-2", which parse_number's character filter lets
  // through.
  return i == n;
}

// `hash` is the index of the first '#'. The sign belongs after it: "16#-1F" gives magnitude
// 1*16+15 = 31 and returns -31. A second '#' fails as a digit.
std::optional<double> parse_radix(std::string_view text, size_t hash) {
  std::string_view base_text = text.substr(0, hash), digits = text.substr(hash + 1);
  if (base_text.empty() || digits.empty()) return std::nullopt;
  size_t i = 0;
  if (base_text[0] == '+') i = 1;
  if (i == base_text.size()) return std::nullopt;
  uint64_t base = 0;
  for (; i < base_text.size(); ++i) {
    char c = base_text[i];
    if (c < '0' || c > '9') return std::nullopt;
    base = base * 10 + uint64_t(c - '0');
    // Tested after each digit, so the next multiplication by ten cannot wrap 64 bits however long
    // the base text is.
    if (base > 0xFFFFFFFFull) return std::nullopt;
  }
  if (base < 2 || base > 36) return std::nullopt;
  bool negative = false;
  i = 0;
  if (digits[0] == '+' || digits[0] == '-') { negative = digits[0] == '-'; i = 1; }
  if (i == digits.size()) return std::nullopt;
  // Accumulate the magnitude; the signed range allows 2^63 only when negative.
  uint64_t mag = 0;
  const uint64_t cap = negative ? (uint64_t(1) << 63) : (uint64_t(1) << 63) - 1;
  for (; i < digits.size(); ++i) {
    char c = digits[i];
    int v = c >= '0' && c <= '9' ? c - '0'
          : c >= 'a' && c <= 'z' ? c - 'a' + 10
          : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : -1;
    if (v < 0 || uint64_t(v) >= base) return std::nullopt;
    // The test mag * base + v <= cap, rearranged so that nothing overflows; v is below 36, so cap
    // - v cannot wrap. 16#7FFFFFFFFFFFFFFF passes, 16#8000000000000000 is refused, and
    // 16#-8000000000000000 passes.
    if (mag > (cap - uint64_t(v)) / base) return std::nullopt;
    mag = mag * base + uint64_t(v);
  }
  // Magnitudes above 2^53 may be rounded here.
  double d = double(mag);
  return negative ? -d : d;
}

// Starts just past the opening bracket. `depth` counts unescaped brackets, so (a(b)c) yields a(b)c
// with the inner pair kept.
Token read_string(const uint8_t* p, size_t len, size_t& pos) {
  std::string out;
  int depth = 1;
  while (true) {
    if (pos >= len) return error_token("文字列 ( ) が閉じていません");
    uint8_t c = p[pos++];
    if (c == '\\') {
      if (pos >= len) return error_token("文字列 ( ) が閉じていません");
      uint8_t e = p[pos++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case '\n': break;  // line continuation
        case '\r':
          // CR LF counts as one line end, so both bytes vanish from the string.
          if (pos < len && p[pos] == '\n') ++pos;
          break;
        default:
          if (e >= '0' && e <= '7') {
            // Takes at most three octal digits: \0053 is byte 5 followed by the character 3.
            // Values past 255 keep their low eight bits, so \400 gives byte 0.
            unsigned v = unsigned(e - '0');
            for (int k = 0; k < 2 && pos < len && p[pos] >= '0' && p[pos] <= '7'; ++k)
              v = v * 8 + unsigned(p[pos++] - '0');
            out.push_back(char(uint8_t(v & 0xFF)));
          } else {
            // Any other escaped byte stands for itself, which is how \\, \( and \) work. They
            // never reach the depth count below.
            out.push_back(char(e));
          }
      }
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) break;
    out.push_back(char(c));
  }
  return object_token(new_string_object(std::move(out)));
}

Token read_hex_string(const uint8_t* p, size_t len, size_t& pos) {
  std::string out;
  // The first digit of an unfinished pair, or -1 between pairs. White space may split a pair.
  int high = -1;
  while (true) {
    if (pos >= len) return error_token("16進文字列 < > が閉じていません");
    uint8_t c = p[pos++];
    if (c == '>') break;
    if (is_ps_space(c)) continue;
    int v = hex_digit(c);
    if (v < 0) return error_token("16進文字列に不正な文字 " + quoted_byte(c));
    if (high < 0) high = v;
    else { out.push_back(char((high << 4) | v)); high = -1; }
  }
  // An odd last digit is padded with zero: <ABC> gives the bytes AB C0.
  if (high >= 0) out.push_back(char(high << 4));
  return object_token(new_string_object(std::move(out)));
}

// The bulk of a drawing's numbers in one pass: an optional sign and digits
// with at most one point, read as parse_number and the token rules below
// read them (an integer of up to 15 digits is exact, so it is summed
// directly). None for anything else, which takes the general road.
std::optional<Token> plain_number_token(std::string_view raw) {
  // Needs non-empty text, as it reads the first byte unchecked.
  size_t i = raw[0] == '+' || raw[0] == '-' ? 1 : 0;
  const bool negative = raw[0] == '-';
  size_t digits = 0;
  bool point = false;
  int64_t value = 0;
  for (; i < raw.size(); ++i) {
    const char ch = raw[i];
    if (ch >= '0' && ch <= '9') {
      // Counting goes on after summing stops: a text with a point ignores `value`, and one without
      // is declined below for having over 15 digits.
      if (++digits <= 15) value = value * 10 + (ch - '0');
    } else if (ch == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  // A point alone makes it a real, so "5." is not an integer.
  if (point) return object_token(PsObject::real(read_decimal(raw)));
  if (digits > 15) return std::nullopt;
  return object_token(PsObject::integer(negative ? -value : value));
}

}  // namespace

std::optional<double> parse_number(std::string_view text) {
  if (text.empty() || !valid_utf8(text)) return std::nullopt;
  // Radix text must branch off first, since the filter below would refuse its letter digits.
  size_t hash = text.find('#');
  if (hash != std::string_view::npos) return parse_radix(text, hash);
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return std::nullopt;
  }
  if (!digit || !decimal_grammar(text)) return std::nullopt;
  return read_decimal(text);
}

std::string read_name_token(const uint8_t* p, size_t len, size_t& pos) {
  size_t start = pos;
  while (pos < len && !is_delimiter(p[pos])) ++pos;
  // Malformed bytes are replaced, so names that differ only in those can become equal. The result
  // is empty when pos already rests on a delimiter.
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(p + start), pos - start));
}

Token next_token(const uint8_t* p, size_t len, size_t& pos) {
  while (true) {
    while (pos < len && is_ps_space(p[pos])) ++pos;
    // The line end is left for the next turn, which also handles several comments in a row.
    if (pos < len && p[pos] == '%') {
      while (pos < len && p[pos] != '\n' && p[pos] != '\r') ++pos;
      continue;
    }
    break;
  }
  if (pos >= len) return Token{};
  uint8_t c = p[pos];
  switch (c) {
    case '(': ++pos; return read_string(p, len, pos);
    case ')': ++pos; return error_token("対応しない ) です");
    case '/': {
      ++pos;
      bool immediate = pos < len && p[pos] == '/';
      if (immediate) ++pos;
      // A //name is an executable name marked for its reader (the token
      // loop, read_procedure), which replaces it by its value.
      Token t = object_token(PsObject::name(read_name_token(p, len, pos), immediate));
      t.immediate = immediate;
      return t;
    }
    case '<':
      ++pos;
      if (pos < len && p[pos] == '~') {
        ++pos;
        DecodeResult r = decode_ascii85(std::string_view(reinterpret_cast<const char*>(p + pos), len - pos));
        if (!r.ok) return error_token(r.error);
        pos += r.used;
        return object_token(new_string_object(std::move(r.data)));
      }
      // Like the square brackets below, this is an ordinary executable name, so its meaning comes
      // from look-up.
      if (pos < len && p[pos] == '<') { ++pos; return object_token(PsObject::name("<<", true)); }
      return read_hex_string(p, len, pos);
    case '>':
      ++pos;
      if (pos < len && p[pos] == '>') { ++pos; return object_token(PsObject::name(">>", true)); }
      return error_token("単独の > です");
    case '[': ++pos; return object_token(PsObject::name("[", true));
    case ']': ++pos; return object_token(PsObject::name("]", true));
    // Brace tokens carry no object; whoever receives an open brace calls read_procedure for the
    // body.
    case '{': { ++pos; Token t; t.kind = TokenKind::OpenBrace; return t; }
    case '}': { ++pos; Token t; t.kind = TokenKind::CloseBrace; return t; }
    default: break;
  }
  size_t start = pos;
  while (pos < len && !is_delimiter(p[pos])) ++pos;
  std::string_view raw(reinterpret_cast<const char*>(p + start), pos - start);
  // None of these bytes is a delimiter, so `raw` holds at least one byte, as plain_number_token
  // requires.
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
    if (std::optional<Token> t = plain_number_token(raw)) return std::move(*t);
    if (auto v = parse_number(raw)) {
      bool has_hash = raw.find('#') != std::string_view::npos;
      // In radix text an E is a digit: 16#1E is the integer 30, not a real.
      bool realish = raw.find_first_of(".eE") != std::string_view::npos && !has_hash;
      // Below 9e15, which is under 2^53, a double holds whole numbers exactly, so the cast loses
      // nothing. Larger integers become reals: 8999999999999999 stays an integer, 9000000000000000
      // does not.
      if (realish || !(std::fabs(*v) < 9e15)) return object_token(PsObject::real(*v));
      return object_token(PsObject::integer(int64_t(*v)));
    }
  }
  // Text that only began like a number, such as "1a" or a lone "-", ends up here as a name.
  return object_token(PsObject::name(utf8_lossy(raw), true));
}

std::optional<std::string> read_procedure(const uint8_t* p, size_t len, size_t& pos, PsObject& out,
                                          const ImmediateLookup& lookup) {
  // One element vector per open brace; the innermost is at the back.
  std::vector<std::vector<PsObject>> open;
  // Stands for the brace the caller already consumed, so it counts towards the nesting limit: with
  // 1000 open, the next one is refused.
  open.emplace_back();
  while (true) {
    Token t = next_token(p, len, pos);
    switch (t.kind) {
      case TokenKind::Error: return t.error;
      case TokenKind::End: return std::string("手続き { } が閉じていません");
      case TokenKind::OpenBrace:
        if (open.size() >= kMaxNesting) return nesting_limit_text();
        open.emplace_back();
        break;
      case TokenKind::CloseBrace: {
        // A finished body becomes one element of the body around it; the outermost goes to `out`,
        // which errors leave untouched.
        PsObject proc = new_procedure_object(std::move(open.back()));
        open.pop_back();
        if (open.empty()) { out = std::move(proc); return std::nullopt; }
        open.back().push_back(std::move(proc));
        break;
      }
      case TokenKind::Object:
        // Without a lookup the name is stored as a plain executable name, and its immediate mark
        // is lost with the token.
        if (t.immediate && lookup)
          if (auto err = lookup(t.object)) return err;
        open.back().push_back(std::move(t.object));
        break;
    }
  }
}

}  // namespace zvx::eps
