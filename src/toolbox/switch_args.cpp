// Reading the values of toolbox switches (see switch_args.h).
#include "toolbox/switch_args.h"

namespace zvx {

// A switch given twice is found at its first place only, and an operand that equals `text` counts
// as a match too.
std::optional<std::size_t> find_arg(const ArgList& args, std::string_view text) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == text) return i;
  }
  return std::nullopt;
}

std::optional<std::string> arg_at(const ArgList& args, std::size_t i) {
  if (i >= args.size()) return std::nullopt;
  return args[i];
}

// The range test must come first, because the second test reads args[i]. A single dash is
// accepted, so "-5" is a value.
std::optional<std::string> value_at(const ArgList& args, std::size_t i) {
  if (i >= args.size() || args[i].starts_with("--")) return std::nullopt;
  return args[i];
}

std::vector<std::string> switch_values(const ArgList& args, std::size_t pos) {
  std::vector<std::string> out;
  for (std::size_t i = pos + 1; i < args.size() && !args[i].starts_with("--"); ++i) out.push_back(args[i]);
  return out;
}

std::optional<std::uint8_t> parse_small_uint(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after every digit, so a long number stops before `value` can overflow. "256" fails
    // at its last digit, while "007" gives 7.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace zvx
