// Text as it may stand in HTML or XML, inside an element or a quoted
// attribute value.
#pragma once
#include <string>
#include <string_view>

namespace zvx {

/// The text with &, <, > and " written as their entities.
inline std::string escape_markup(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace zvx
