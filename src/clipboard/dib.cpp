// Device-independent bitmaps to PNG.
//
// A DIB is a BMP file without its 14-byte file header: the info header comes
// first, then the colour table, optional channel masks and the pixels. To
// decode it with the BMP reader we put a file header in front, and the only
// hard part is the pixel offset: the reader trusts it, and writers disagree
// on whether the three masks of a bit-field bitmap with a large header are
// repeated after the header. They count only when the bytes prove it.
#include <algorithm>
#include <cstring>
#include <limits>

#include "clipboard/clipboard.h"
#include "codec/codec.h"

namespace zvx {
namespace {

std::uint32_t rd32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t rd16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

constexpr std::size_t kInfoHeader = 40;  // BITMAPINFOHEADER
constexpr std::size_t kMasksInHeader = 52;  // up to and including the blue mask
constexpr std::uint32_t kBitFields = 3, kAlphaBitFields = 6;

}  // namespace

std::optional<std::vector<std::uint8_t>> clip_dib_to_bmp(std::span<const std::uint8_t> dib) {
  const std::uint64_t n = dib.size();
  // 1. Acceptable header.
  if (n < kInfoHeader || n > std::numeric_limits<std::uint32_t>::max() - 14) return std::nullopt;
  const std::uint64_t header = rd32(dib, 0);
  const std::int32_t width = static_cast<std::int32_t>(rd32(dib, 4));
  const std::int32_t height = static_cast<std::int32_t>(rd32(dib, 8));
  const std::uint16_t bpp = rd16(dib, 14);
  const std::uint32_t compression = rd32(dib, 16);
  const std::uint64_t colours_used = rd32(dib, 32);
  if (header < kInfoHeader || header > n) return std::nullopt;
  if (bpp < 1 || bpp > 32 || width <= 0 || height == 0) return std::nullopt;

  // 2. Colour table: only bitmaps of 8 bits or fewer have one that counts.
  std::uint64_t table = 0;
  if (bpp <= 8) table = 4 * (colours_used ? colours_used : (std::uint64_t{1} << bpp));

  // 3. Masks after the header.
  std::uint64_t masks = compression == kBitFields ? 12 : compression == kAlphaBitFields ? 16 : 0;
  if (masks && header > kInfoHeader) {
    const std::uint64_t row = ((std::uint64_t{bpp} * static_cast<std::uint64_t>(width) + 31) / 8) & ~std::uint64_t{3};
    const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    const bool repeated = header >= kMasksInHeader && n >= header + table + masks + rows * row &&
                          std::memcmp(dib.data() + header, dib.data() + kInfoHeader, 12) == 0;
    if (!repeated) masks = 0;
  }

  // 4. File header. An offset beyond the data cannot lead to pixels.
  const std::uint64_t offset = 14 + header + table + masks;
  if (offset > n + 14) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(n) + 14);
  out.push_back('B');
  out.push_back('M');
  put32(out, static_cast<std::uint32_t>(n + 14));
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(offset));
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

// A top-down bitmap (negative height) turned bottom-up in place: the BMP
// reader's size probe takes the height as unsigned. Only uncompressed rows
// can be reordered; anything else is left as it is.
void make_bottom_up(std::vector<std::uint8_t>& bmp) {
  std::span<const std::uint8_t> b(bmp);
  const std::int32_t height = static_cast<std::int32_t>(rd32(b.subspan(14), 8));
  const std::uint32_t compression = rd32(b.subspan(14), 16);
  if (height >= 0 || height == std::numeric_limits<std::int32_t>::min()) return;
  if (compression != 0 && compression != kBitFields && compression != kAlphaBitFields) return;
  const std::uint64_t width = rd32(b.subspan(14), 4);
  const std::uint64_t row = ((std::uint64_t{rd16(b.subspan(14), 14)} * width + 31) / 8) & ~std::uint64_t{3};
  const std::uint64_t rows = static_cast<std::uint64_t>(-static_cast<std::int64_t>(height));
  const std::uint64_t offset = rd32(b, 10);
  if (row == 0 || offset + rows * row > bmp.size()) return;
  for (std::uint64_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(bmp.begin() + static_cast<std::ptrdiff_t>(offset + top * row),
                     bmp.begin() + static_cast<std::ptrdiff_t>(offset + (top + 1) * row),
                     bmp.begin() + static_cast<std::ptrdiff_t>(offset + bottom * row));
  }
  const std::uint32_t up = static_cast<std::uint32_t>(rows);
  for (int i = 0; i < 4; ++i) bmp[14 + 8 + i] = static_cast<std::uint8_t>(up >> (8 * i));
}

// Masks repeated after a large header are counted in the pixel offset, but
// the BMP reader wants the pixels right after such a header (it reads the
// masks from inside it): the copy is dropped for decoding.
void drop_repeated_masks(std::vector<std::uint8_t>& bmp) {
  std::span<const std::uint8_t> b(bmp);
  const std::uint64_t header = rd32(b, 14);
  if (header <= kInfoHeader) return;
  const std::uint16_t bpp = rd16(b, 14 + 14);
  const std::uint64_t used = rd32(b, 14 + 32);
  const std::uint64_t table = bpp <= 8 ? 4 * (used ? used : (std::uint64_t{1} << bpp)) : 0;
  const std::uint64_t offset = rd32(b, 10);
  const std::uint64_t at = 14 + header + table;
  if (offset != at + 12 && offset != at + 16) return;
  bmp.erase(bmp.begin() + static_cast<std::ptrdiff_t>(at), bmp.begin() + static_cast<std::ptrdiff_t>(offset));
  const std::uint32_t size = static_cast<std::uint32_t>(bmp.size());
  const std::uint32_t off = static_cast<std::uint32_t>(at);
  for (int i = 0; i < 4; ++i) {
    bmp[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    bmp[10 + i] = static_cast<std::uint8_t>(off >> (8 * i));
  }
}

Result<std::vector<std::uint8_t>> clip_dib_to_png(std::span<const std::uint8_t> dib) {
  auto bmp = clip_dib_to_bmp(dib);
  if (!bmp) return fail("invalid bitmap header");
  drop_repeated_masks(*bmp);
  make_bottom_up(*bmp);
  auto img = codec::decode_image(*bmp);
  if (!img) return img.failure();
  // A 32-bit bitmap whose fourth byte was never filled reads as fully
  // transparent; it is meant to be seen.
  codec::Image& im = *img;
  if (im.width && im.height) {
    bool any = false;
    for (std::size_t i = 3; i < im.rgba.size() && !any; i += 4) any = im.rgba[i] != 0;
    if (!any)
      for (std::size_t i = 3; i < im.rgba.size(); i += 4) im.rgba[i] = 255;
  }
  return codec::encode_png(im);
}

std::span<const std::uint8_t> clip_bmp_payload(std::span<const std::uint8_t> data) {
  if (data.size() > 14 && data[0] == 'B' && data[1] == 'M') return data.subspan(14);
  return data;
}

}  // namespace zvx
