// PNG and JPEG output of the converter, through the shared image codec:
// the photo path's encoders and the PNG of the preview fallback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvx::eps {

struct EncodeResult {
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::string error;  // the whole Decode text
};

// 8-bit RGB (channels 3) or RGBA (channels 4) pixels, rows from the top.
EncodeResult encode_png(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels, int channels);

// Baseline JFIF of RGB pixels; quality 0 is taken as 1, above 100 as 100.
EncodeResult encode_jpeg_rgb(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb, int quality);

// RGB pixels resampled with the triangle filter to exactly width × height.
bool resize_rgb(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h, uint32_t nw, uint32_t nh,
                std::vector<uint8_t>& out, std::string& error);

}  // namespace zvx::eps
