// Image budget and pixel counts.
#include "codec/image.h"

#include <string>

#include "core/fresh_pages.h"

namespace zvx::codec {

Status check_budget(std::uint64_t width, std::uint64_t height, std::uint64_t max_pixels) {
  // Both factors fit in 32 bits for every caller, so the product cannot wrap;
  // guard anyway for 64-bit header fields (BigTIFF).
  if (width != 0 && height > max_pixels / width) {
    return fail("画像が大きすぎます（" + std::to_string(width) + "×" + std::to_string(height) +
                "、上限 " + std::to_string(max_pixels) + " 画素）");
  }
  return ok_status();
}

Result<Image> make_image(std::uint32_t width, std::uint32_t height, std::uint64_t max_pixels) {
  if (auto st = check_budget(width, height, max_pixels); !st) return st.failure();
  Image img;
  img.width = width;
  img.height = height;
  const std::size_t bytes = std::size_t{width} * height * 4;
  img.rgba.reserve(bytes);
  fault_in_pages(img.rgba.data(), bytes);
  img.rgba.assign(bytes, 0);
  return img;
}

std::uint64_t count_transparent_pixels(std::span<const std::uint8_t> rgba) {
  std::uint64_t n = 0;
  for (std::size_t i = 3; i < rgba.size(); i += 4) n += rgba[i] == 0;
  return n;
}

std::uint64_t count_opaque_pixels(std::span<const std::uint8_t> rgba) {
  std::uint64_t n = 0;
  for (std::size_t i = 3; i < rgba.size(); i += 4) n += rgba[i] == 255;
  return n;
}

}  // namespace zvx::codec
