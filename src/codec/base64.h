// Standard Base64 (RFC 4648 alphabet) with canonical padding.
//
// The decoder is strict on purpose: the input length must be a multiple of
// four, "=" may only close the last group, and the unused low bits of the
// last symbol must be zero. White space and line breaks are errors, so the
// same text always has exactly one meaning.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zvx::codec {

std::string base64_encode(std::span<const std::uint8_t> bytes);

/// Decodes strictly; the failure text names the problem and its offset.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

/// Image payloads from the page: a data URL or bare Base64. Everything up to
/// and including the first comma is dropped, the rest decoded strictly.
Result<std::vector<std::uint8_t>> decode_base64_payload(std::string_view text);

/// "data:" + mime + ";base64," + the Base64 of the bytes.
std::string data_url(std::string_view mime, std::span<const std::uint8_t> bytes);

}  // namespace zvx::codec
