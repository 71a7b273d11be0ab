// Reading the values of toolbox switches from the command line.
//
// Arguments are compared as whole texts, case-sensitively. Index 0 is the
// executable's path and is searched like every other argument.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvx {

using ArgList = std::vector<std::string>;

/// Position of the first argument equal to `text`.
std::optional<std::size_t> find_arg(const ArgList& args, std::string_view text);

/// The argument at index i whatever it is, or std::nullopt past the end.
std::optional<std::string> arg_at(const ArgList& args, std::size_t i);

/// The argument at index i unless it is missing or begins with "--" (the
/// values marked with an asterisk in the switch table).
std::optional<std::string> value_at(const ArgList& args, std::size_t i);

/// The arguments after position `pos` up to, not including, the first that
/// begins with "--".
std::vector<std::string> switch_values(const ArgList& args, std::size_t pos);

/// An unsigned 8-bit decimal number: an optional "+", then digits, 0 to 255.
std::optional<std::uint8_t> parse_small_uint(std::string_view text);

}  // namespace zvx
