// BMP through stb_image (only its BMP reader is compiled in).
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <climits>
#include <cstring>
#include <string>

#include "codec/formats.h"

namespace zvx::codec::detail {
namespace {

int clamp_len(std::size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

}  // namespace

Result<Size> probe_bmp(Bytes bytes) {
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bytes.data(), clamp_len(bytes.size()), &w, &h, &comp)) {
    return fail(std::string("BMP: ") + stbi_failure_reason());
  }
  // A negative height marks a top-down bitmap. stb's loader turns it
  // positive, its probe does not, so the size would read as ~4 billion rows.
  if (h < 0) {
    if (h == INT_MIN) return fail("BMP: 高さが不正です");
    h = -h;
  }
  return Size{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

Result<Image> decode_bmp(Bytes bytes, std::uint64_t max_pixels) {
  auto size = probe_bmp(bytes);
  if (!size) return size.failure();
  if (auto st = check_budget(size->width, size->height, max_pixels); !st) return st.failure();
  int w = 0, h = 0, comp = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), clamp_len(bytes.size()), &w, &h, &comp, 4);
  if (!pixels) return fail(std::string("BMP: ") + stbi_failure_reason());
  auto made = make_image(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), max_pixels);
  if (!made) {
    stbi_image_free(pixels);
    return made;
  }
  Image img = std::move(made).value();
  std::memcpy(img.rgba.data(), pixels, img.rgba.size());
  stbi_image_free(pixels);
  return img;
}

}  // namespace zvx::codec::detail
