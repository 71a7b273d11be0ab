// Image values shared by every codec entry point.
//
// An Image is always 8-bit RGBA, row-major, four bytes per pixel, with no
// padding between rows: rgba.size() == width * height * 4. Every buffer that
// the codec allocates for pixels is checked against a pixel budget first, so
// a hostile header ("65535 x 65535") is refused before any memory is taken.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace zvx::codec {

/// Default pixel budget: 64 Mi pixels (8192 x 8192, 256 MiB of RGBA).
/// Large camera photos fit; decompression bombs do not.
inline constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 26;

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  std::size_t pixel_count() const { return std::size_t{width} * height; }
  std::uint8_t* px(std::uint32_t x, std::uint32_t y) {
    return rgba.data() + (std::size_t{y} * width + x) * 4;
  }
  const std::uint8_t* px(std::uint32_t x, std::uint32_t y) const {
    return rgba.data() + (std::size_t{y} * width + x) * 4;
  }
};

/// Fails with a Japanese text when width x height exceeds max_pixels.
Status check_budget(std::uint64_t width, std::uint64_t height,
                    std::uint64_t max_pixels = kDefaultMaxPixels);

/// A zero-filled (transparent black) image, after the budget check.
Result<Image> make_image(std::uint32_t width, std::uint32_t height,
                         std::uint64_t max_pixels = kDefaultMaxPixels);

/// Pixels of an RGBA buffer (read four bytes at a time) whose alpha is 0.
std::uint64_t count_transparent_pixels(std::span<const std::uint8_t> rgba);
/// Pixels of an RGBA buffer whose alpha is 255.
std::uint64_t count_opaque_pixels(std::span<const std::uint8_t> rgba);

}  // namespace zvx::codec
