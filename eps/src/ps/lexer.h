// Lexical analyser of the PostScript interpreter.
//
// Works on bytes from a position that it advances, so the file operators can
// read the same input between tokens. After a name or number the position
// rests on the delimiter that ended it; after a string it is past the
// closing bracket. Procedures are read without native recursion: nesting is
// bounded by kMaxNesting and reported with limit_text().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ps/value.h"

namespace zvx::eps {

// One limit for every kind of nesting (procedure braces while scanning,
// procedures, strings and files executed inside each other).
inline constexpr uint32_t kMaxNesting = 1000;
std::string nesting_limit_text();

enum class TokenKind : uint8_t { Object = 0, OpenBrace = 14, CloseBrace = 15, End = 16, Error = 17 };

struct Token {
  TokenKind kind = TokenKind::End;
  PsObject object;    // Object
  std::string error;  // Error
  bool immediate = false;  // Object: an executable name written //name
};

// Replaces an immediately evaluated name by its value, or gives the error.
using ImmediateLookup = std::function<std::optional<std::string>(PsObject& name)>;

Token next_token(const uint8_t* data, size_t len, size_t& pos);

// Called after an open brace: the body up to its matching close brace.
// On success `out` holds the procedure; otherwise the error text is returned.
// Each //name inside is handed to `lookup` when one is given.
std::optional<std::string> read_procedure(const uint8_t* data, size_t len, size_t& pos, PsObject& out,
                                          const ImmediateLookup& lookup = {});

// The decimal or radix number grammar shared by the scanner, cvi and cvr.
std::optional<double> parse_number(std::string_view text);

// The bytes from pos up to the next delimiter, as lossy UTF-8.
std::string read_name_token(const uint8_t* data, size_t len, size_t& pos);

inline bool is_delimiter(uint8_t c) {
  switch (c) {
    case 0: case 9: case 10: case 12: case 13: case 32:
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
      return true;
    default:
      return false;
  }
}

}  // namespace zvx::eps
