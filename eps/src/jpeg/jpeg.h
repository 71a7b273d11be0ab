// JPEG of photo EPS files: the SOF header probe and the decoder that hands
// back the components as the file holds them (grey, RGB or CMYK), so the
// photo path converts CMYK with its own model and inversion rule.
//
// The samples come from the program's image codec, which never lets
// libjpeg print or end the process. The size in the header is checked
// against kJpegMaxPixels before the pixel buffer is allocated, so a file
// that lies about its size costs nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ps/canvas.h"

namespace zvx::eps {

// 32 Mi pixels: a 7000 × 4700 photo fits; a progressive CMYK file of that
// size already needs about half a GiB while it decodes.
inline constexpr uint64_t kJpegMaxPixels = uint64_t(1) << 25;

struct JpegSofInfo {
  uint32_t width = 0;
  uint32_t height = 0;
};

std::optional<JpegSofInfo> probe_jpeg_sof(std::string_view bytes);

struct Photo {
  std::vector<uint8_t> rgb;  // three bytes per pixel, rows from the top
  uint32_t width = 0;
  uint32_t height = 0;
};

struct PhotoResult {
  bool ok = false;
  Photo photo;
  std::string error;  // the whole Decode text
};

// Decodes and converts to RGB; CMYK bytes are inverted first unless
// `inverted` (a /Decode array beginning with 1).
PhotoResult decode_photo_jpeg(std::string_view bytes, bool inverted, CmykMode mode);

}  // namespace zvx::eps
