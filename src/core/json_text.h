// JSON that enters and leaves the native side: one nesting limit for every
// JSON text that comes in, and reply texts that never fail to encode.
//
// nlohmann::json parses without recursion but copies, compares and dumps
// values recursively, so a value nested 100,000 deep exhausts the stack of
// the first code that walks it. Every JSON text from outside (a page call,
// a command-line argument, a file) is therefore checked against the limit
// before it is parsed, and nothing deeper ever exists as a value.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace zvx {

/// The deepest nesting of arrays and objects accepted anywhere.
inline constexpr int kJsonMaxDepth = 512;

/// True when the brackets outside strings nest deeper than `max_depth`.
/// Cheap: one pass, no allocation; the text need not be valid JSON.
bool json_nests_deeper(std::string_view text, int max_depth = kJsonMaxDepth);

/// Parses one JSON text from outside. Fails with "JSON が深すぎます…" for
/// nesting beyond `max_depth` and "JSON として読めません" for anything else
/// that is no JSON value.
Result<Json> parse_json_text(std::string_view text, int max_depth = kJsonMaxDepth);

/// The compact JSON text of a value; bytes that are not UTF-8 inside
/// strings become U+FFFD, so encoding a reply never throws.
std::string json_text(const Json& value);

/// At most `max_chars` characters of a text for quoting in a message, with
/// invalid UTF-8 replaced and "…（全 N バイト）" when it was cut, so an error
/// never repeats a huge input whole.
std::string quoted_excerpt(std::string_view text, std::size_t max_chars = 200);

/// quoted_excerpt of a value's JSON text.
std::string json_excerpt(const Json& value, std::size_t max_chars = 200);

}  // namespace zvx
