// TIFF preview decoder: the baseline subset that DOS EPS previews use.
//
// One image, strips, chunky samples, uncompressed, LZW or PackBits;
// bilevel, grey, RGB or palette, optional alpha. Every read is checked
// against the data; short or missing strip data reads as zeros. Buffers are
// measured against kTiffMaxPixels and kTiffMaxRawBytes before anything is
// allocated, so a header claiming 32768 × 32768 is refused, not attempted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zvx::eps {

inline constexpr uint32_t kTiffMaxSide = 32768;
// 32 Mi pixels: 128 MiB of RGBA, far beyond any real preview.
inline constexpr uint64_t kTiffMaxPixels = uint64_t(1) << 25;
inline constexpr uint64_t kTiffMaxRawBytes = uint64_t(512) << 20;

struct PreviewImage {
  std::vector<uint8_t> pixels;  // RGBA, rows from the top
  uint32_t width = 0;
  uint32_t height = 0;
  // False for a grey or bilevel picture (Photometric 0 or 1) and for a
  // palette whose used entries are all grey: such a preview says nothing
  // about the colours of the drawing.
  bool colour = false;
};

struct TiffResult {
  bool ok = false;
  PreviewImage image;
  std::string error;
};

TiffResult decode_tiff_preview(std::string_view bytes);

// RGB bytes composited over white: (255·(255 − a) + c·a) / 255, truncated.
std::vector<uint8_t> preview_to_rgb(const PreviewImage& img);

// The preview as RGB bytes composited over white, rows from the top, for
// the colour calibration. An uncompressed 8-bit RGB image without alpha
// whose strips follow one another in the file (what EPS tools write) is
// read where it lies: `rgb` then points into the bytes given, which must
// outlive the result. Any other image is decoded into `storage`. Fails with
// the texts of decode_tiff_preview.
struct PreviewRgb {
  PreviewRgb() = default;
  PreviewRgb(PreviewRgb&&) = default;  // a moved vector keeps its bytes where they were
  PreviewRgb& operator=(PreviewRgb&&) = default;
  PreviewRgb(const PreviewRgb&) = delete;  // a copy's rgb would point into the original

  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
  bool colour = false;  // as PreviewImage::colour
  const uint8_t* rgb = nullptr;
  std::vector<uint8_t> storage;
  std::string error;
};

PreviewRgb decode_tiff_preview_rgb(std::string_view bytes);

std::string unpack_packbits(std::string_view in, size_t expected);

}  // namespace zvx::eps
