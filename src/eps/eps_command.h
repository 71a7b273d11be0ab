// The EPS conversion command: an EPS file, given by its path, converted
// natively into an image record that the page embeds (SVG for drawings the
// interpreter draws, JPEG or PNG for photos and embedded previews).
//
// Only the path crosses the bridge, never the file's bytes: a photo EPS can
// be tens of megabytes, which as Base64 JSON would be a third larger still.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "convert/convert.h"

namespace zvx::epscmd {

/// The photo long-side limit used when the caller gives none.
inline constexpr std::uint32_t kDefaultMaxPixels = 2400;

/// The options of one conversion: the converter's defaults, with a given
/// limit replacing the photo pixel limit (0 means none).
eps::ConvertOptions options_for(std::optional<std::uint32_t> max_dim);

/// The reply record EpsImageResult of a conversion (keys in alphabetical
/// order: dataUri, fallback, heightPt, isVector, kind, mime, notes,
/// pixelSize, widthPt). The conversion's data is released once encoded, so
/// a large image is not held twice.
Json eps_image_result(eps::Conversion c);

/// Reads the file and converts it; the failure is the file-read text (path,
/// ": ", system text) or the converter's message. A path that is not
/// absolute is refused (not_absolute_message).
Result<Json> eps_file_to_image(const std::string& path, std::optional<std::uint32_t> max_dim);

/// One file of the EPS self-test: the same conversion with the limit 2400,
/// for a path from the command line (relative ones included).
Result<Json> eps_selftest_convert(const std::string& path);

}  // namespace zvx::epscmd
