// Photo EPS: one JPEG wrapped in a little PostScript (as Photoshop writes
// it). The JPEG is cut out of the file without running the PostScript,
// decoded, CMYK converted with the photo model, scaled down to the pixel
// limit and encoded once, as JPEG or, on request, PNG.
//
// Only the 4096 bytes before "%%BeginBinary" are read for the image
// dictionary; the pixel data is never scanned for markers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "convert/convert.h"
#include "jpeg/jpeg.h"

namespace zvx::eps {

enum class PhotoEncoding : uint8_t { Ascii85Text = 0, HexText = 1, Raw = 2 };

struct PhotoSource {
  std::string jpeg;
  PhotoEncoding encoding = PhotoEncoding::Raw;
  bool decode_inverted = false;  // the image's /Decode array begins with 1
};

struct PhotoOutput {
  OutputFormat format = OutputFormat::Jpeg;
  std::vector<uint8_t> bytes;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<std::string> notes;
};

using PhotoConversion = std::variant<PhotoOutput, EpsError>;

PhotoConversion convert_photo_eps(std::string_view section, std::optional<uint32_t> max_pixels, bool as_png,
                                  uint8_t jpeg_quality, CmykMode mode);

// Cuts the JPEG out of the section (steps up to the FF D8 check).
std::variant<PhotoSource, EpsError> extract_photo_jpeg(std::string_view section);

// The photo scaled so that its longer side is at most `limit` (none or 0:
// unchanged); the triangle filter widens with the reduction.
std::variant<Photo, EpsError> downscale_to_max(Photo photo, std::optional<uint32_t> limit);

}  // namespace zvx::eps
