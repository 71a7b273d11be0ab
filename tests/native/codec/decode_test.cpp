// Decoding every supported format, from fixtures written by the formats'
// own libraries; broken and hostile inputs; the pixel budget.
#include <gif_lib.h>
#include <png.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "codec/codec.h"

namespace zvx::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 5 x 3 pixels: distinct colours, one transparent and one half-transparent.
Image sample(bool with_alpha = true) {
  Image img = *make_image(5, 3);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 5; ++x) {
      std::uint8_t* p = img.px(x, y);
      // The largest values are 4 * 60 = 240 and 2 * 120 = 240, and blue falls to 255 - 200 = 55,
      // so nothing wraps in a byte and every pixel has its own colour.
      p[0] = static_cast<std::uint8_t>(x * 60);
      p[1] = static_cast<std::uint8_t>(y * 120);
      p[2] = static_cast<std::uint8_t>(255 - x * 50);
      p[3] = 255;
    }
  }
  if (with_alpha) {
    // Opposite corners get the special alphas, which leaves 13 of the 15 pixels opaque. The
    // pixel-count test relies on these numbers.
    img.px(0, 0)[3] = 0;
    img.px(4, 2)[3] = 128;
  }
  return img;
}

Bytes webp_lossless(const Image& img) {
  std::uint8_t* out = nullptr;
  // The last size is the row stride in bytes: 5 pixels of 4 bytes make 20.
  std::size_t n = WebPEncodeLosslessRGBA(img.rgba.data(), static_cast<int>(img.width), static_cast<int>(img.height),
                                         static_cast<int>(img.width * 4), &out);
  // The buffer belongs to libwebp, so it is copied first and then released with the library's own
  // function.
  Bytes b(out, out + n);
  WebPFree(out);
  return b;
}

// Output callback for giflib. UserData is the pointer given to EGifOpen, and returning a count
// other than len would be taken as a write error.
int gif_write(GifFileType* gif, const GifByteType* data, int len) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + len);
  return len;
}

// Two frames of 4 x 2 (the second must be ignored); palette index 3 is transparent.
Bytes gif_two_frames() {
  Bytes out;
  int err = 0;
  // giflib keeps the address of out and appends to it through gif_write, so out must stay in place
  // until the file is closed.
  GifFileType* gif = EGifOpen(&out, gif_write, &err);
  // Four entries, because giflib accepts only colour maps whose size is a power of two.
  GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Selects GIF89a, the version that has the graphics control extension used for transparency.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, 4, 2, 2, 0, map);
  for (int frame = 0; frame < 2; ++frame) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = 3;
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    GifByteType ext[4];
    std::size_t n = EGifGCBToExtension(&gcb, ext);
    // A graphics control block applies to the image that follows it, so it has to be written
    // before the image descriptor, once for each frame.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    // The null map makes the frame use the global palette from the screen descriptor.
    EGifPutImageDesc(gif, 0, 0, 4, 2, false, nullptr);
    GifPixelType rows[2][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}};
    // The second frame is index 0 throughout, solid red. If a decoder drew it, blue and
    // transparent pixels of the first frame would turn red.
    if (frame == 1) std::memset(rows, 0, sizeof rows);
    EGifPutLine(gif, rows[0], 4);
    EGifPutLine(gif, rows[1], 4);
  }
  // Closing writes the trailer and frees gif, so out is a complete file only from here on. The map
  // was made here and is freed separately.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

Bytes read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

Bytes tiff_rgba(const Image& img) {
  // A writable array, because mkstemp puts the real name in place of the six X characters.
  char name[] = "/tmp/zvx-codec-XXXXXX";
  int fd = mkstemp(name);
  // Only the unique name is needed; libtiff opens the file again by that name.
  close(fd);
  TIFF* t = TIFFOpen(name, "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, img.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, img.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Declares the fourth sample as plain alpha with colours not multiplied by it, which is how
  // Image holds them.
  std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // The tags must be set before the first scanline, and rows go in ascending order, since LZW data
  // is written as one running stream.
  for (std::uint32_t y = 0; y < img.height; ++y) {
    TIFFWriteScanline(t, const_cast<std::uint8_t*>(img.px(0, y)), y, 0);
  }
  // Closing writes the remaining data and the directory, so reading the file before this would
  // give an incomplete TIFF.
  TIFFClose(t);
  Bytes b = read_all(name);
  unlink(name);
  return b;
}

// 24-bit BMP of 2 x 2: rows padded to 4 bytes, BGR order; bottom-up, or
// top-down (a negative height) with the same picture.
Bytes bmp_2x2(bool top_down = false) {
  Bytes b = {'B', 'M'};
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  // The pixels start at 54 = 14 for the file header + 40 for the info header. The 16 bytes of
  // pixels are two rows of 6, each padded to 8.
  u32(54 + 16); u32(0); u32(54);
  // A height of -2 is stored as its unsigned 32-bit pattern and marks the rows as top-down.
  u32(40); u32(2); u32(top_down ? static_cast<std::uint32_t>(-2) : 2u);
  u16(1); u16(24); u32(0); u32(16); u32(2835); u32(2835); u32(0); u32(0);
  // bottom row: blue, white; top row: red, green
  Bytes bottom = {255, 0, 0, 255, 255, 255, 0, 0}, top = {0, 0, 255, 0, 255, 0, 0, 0};
  // The first row in the file is the bottom one unless the height is negative. Swapping the rows
  // together with the sign keeps the picture the same.
  Bytes rows = top_down ? top : bottom;
  rows.insert(rows.end(), (top_down ? bottom : top).begin(), (top_down ? bottom : top).end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// Channels become int so that a failed comparison prints numbers and not characters.
std::array<int, 4> rgba_at(const Image& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = img.px(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(CodecDecode, LosslessFormatsRoundTripExactly) {
  Image src = sample();
  struct Case {
    const char* name;
    Format format;
    Bytes bytes;
  } cases[] = {
      {"png", Format::Png, *encode_png(src)},
      {"webp", Format::WebP, webp_lossless(src)},
      {"tiff", Format::Tiff, tiff_rgba(src)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sniff_format(c.bytes), c.format);
    auto img = decode_image(c.bytes);
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(img->width, 5u);
    EXPECT_EQ(img->height, 3u);
    // The transparent pixel's colour is free to change (WebP drops it).
    Image want = src;
    Image got = *img;
    // Only the colour is cleared on both sides. The alpha of this pixel is still compared and must
    // come back as 0.
    want.px(0, 0)[0] = want.px(0, 0)[1] = want.px(0, 0)[2] = 0;
    got.px(0, 0)[0] = got.px(0, 0)[1] = got.px(0, 0)[2] = 0;
    // Half-transparent pixels may be off by one (TIFF stores them premultiplied).
    ASSERT_EQ(got.rgba.size(), want.rgba.size());
    for (std::size_t i = 0; i < got.rgba.size(); ++i) EXPECT_NEAR(got.rgba[i], want.rgba[i], 1) << i;
    // The size probe has to agree with the full decode for the same bytes.
    auto size = probe_size(c.bytes);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 5u);
    EXPECT_EQ(size->height, 3u);
  }
}

TEST(CodecDecode, JpegIsCloseAndOpaque) {
  Image src = *make_image(32, 16);
  // A single flat colour keeps the loss of JPEG within a few steps, so a tolerance of 3 is enough
  // and the pixel picked does not matter.
  for (std::size_t i = 0; i < src.pixel_count(); ++i) {
    src.rgba[i * 4 + 0] = 200;
    src.rgba[i * 4 + 1] = 100;
    src.rgba[i * 4 + 2] = 50;
    src.rgba[i * 4 + 3] = 255;
  }
  auto jpg = encode_jpeg(src, {.quality = 95});
  ASSERT_TRUE(jpg) << jpg.error();
  EXPECT_EQ(sniff_format(*jpg), Format::Jpeg);
  auto img = decode_image(*jpg);
  ASSERT_TRUE(img) << img.error();
  ASSERT_EQ(img->width, 32u);
  ASSERT_EQ(img->height, 16u);
  auto p = rgba_at(*img, 10, 10);
  EXPECT_NEAR(p[0], 200, 3);
  EXPECT_NEAR(p[1], 100, 3);
  EXPECT_NEAR(p[2], 50, 3);
  // JPEG stores no alpha, so the decoder has to fill it in as opaque.
  EXPECT_EQ(p[3], 255);
}

// The samples as the file holds them, for callers with a colour model of
// their own; the budget refusal and the library's own text.
TEST(CodecDecode, JpegSamplesComeAsStoredOrWithAText) {
  Image src = *make_image(32, 16);
  // Green and blue stay 0, which makes the first sample of a pixel easy to tell from a brightness
  // value.
  for (std::size_t i = 0; i < src.pixel_count(); ++i) src.rgba[i * 4 + 0] = 200, src.rgba[i * 4 + 3] = 255;
  const Bytes jpg = *encode_jpeg(src, {.quality = 95});
  auto samples = decode_jpeg_samples(jpg, kDefaultMaxPixels);
  ASSERT_TRUE(samples) << samples.error();
  EXPECT_EQ(samples->width, 32u);
  EXPECT_EQ(samples->height, 16u);
  ASSERT_EQ(samples->components, 3);
  ASSERT_EQ(samples->bytes.size(), 32u * 16 * 3);
  // Row 5, column 7 is pixel 167, so its first sample is at 501. A value near 200 is red; a luma
  // sample would be about 60 (0.299 * 200).
  EXPECT_NEAR(samples->bytes[(5 * 32 + 7) * 3], 200, 3);

  // The image has 512 pixels, so 511 is the largest budget that must refuse it. The text names the
  // actual size.
  auto refused = decode_jpeg_samples(jpg, 32 * 16 - 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "画像が大きすぎます（32x16）");
  // Keeps the two-byte start marker and puts plain text after it, so the input begins like a JPEG
  // and fails further in.
  Bytes broken(jpg.begin(), jpg.begin() + 2);
  broken.insert(broken.end(), {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
  auto unreadable = decode_jpeg_samples(broken, kDefaultMaxPixels);
  ASSERT_FALSE(unreadable);
  EXPECT_FALSE(unreadable.error().empty());
}

TEST(CodecDecode, JpegEncodingCompositesAlphaOverTheBackground) {
  Image src = *make_image(16, 16);  // all transparent black
  auto jpg = encode_jpeg(src, {.quality = 90, .background = {0, 0, 255}});
  ASSERT_TRUE(jpg);
  // With alpha 0 everywhere only the background may show, so the result is nearly pure blue.
  // Dropping the alpha instead would give black.
  auto p = rgba_at(*decode_image(*jpg), 8, 8);
  EXPECT_LT(p[0], 8);
  EXPECT_GT(p[2], 247);
}

TEST(CodecDecode, GifTakesTheFirstFrameWithItsTransparency) {
  Bytes gif = gif_two_frames();
  auto img = decode_image(gif);
  ASSERT_TRUE(img) << img.error();
  ASSERT_EQ(img->width, 4u);
  ASSERT_EQ(img->height, 2u);
  // Row 0 holds the indices 0, 1, 2, 3 and row 1 the reverse. So (2, 0) is blue, (3, 0) and (0, 1)
  // are transparent, and (3, 1) is red again.
  EXPECT_EQ(rgba_at(*img, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(rgba_at(*img, 2, 0), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(rgba_at(*img, 3, 0)[3], 0);
  EXPECT_EQ(rgba_at(*img, 0, 1)[3], 0);
  EXPECT_EQ(rgba_at(*img, 3, 1), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(CodecDecode, BmpRowsBottomUpAndTopDown) {
  for (bool top_down : {false, true}) {
    SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
    auto img = decode_image(bmp_2x2(top_down));
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(img->width, 2u);
    EXPECT_EQ(img->height, 2u);
    // The four corners all differ, so swapped rows, swapped columns or red and blue exchanged
    // would each show up.
    EXPECT_EQ(rgba_at(*img, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(rgba_at(*img, 1, 0), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(rgba_at(*img, 0, 1), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(rgba_at(*img, 1, 1), (std::array<int, 4>{255, 255, 255, 255}));
  }
}

TEST(CodecDecode, PngGreyPaletteAnd16BitExpandToRgba) {
  // Written with libpng's simplified API in the three storage forms.
  Image src = sample(false);
  auto write = [&](std::uint32_t format, const void* pixels, const void* colormap, int entries) {
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    pi.width = 2;
    pi.height = 1;
    pi.format = format;
    pi.colormap_entries = static_cast<png_uint_32>(entries);
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call does the writing.
    // The row stride of 0 stands for tightly packed rows.
    png_image_write_to_memory(&pi, nullptr, &size, 0, pixels, 0, colormap);
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&pi, out.data(), &size, 0, pixels, 0, colormap));
    // The second call stores the number of bytes written in size, and the buffer is set to that
    // length.
    out.resize(size);
    return out;
  };
  std::uint8_t grey[2] = {0, 200};
  // Full scale in 16 bits, 65535, must come out as 255. The second pixel is white with alpha 0.
  std::uint16_t deep[2 * 4] = {0, 0, 0, 65535, 65535, 65535, 65535, 0};
  // The indices run against the palette order, so the first pixel must take the second entry, 40,
  // 50, 60, 255. A decoder that ignored the indices would fail.
  std::uint8_t index[2] = {1, 0};
  std::uint8_t map[2 * 4] = {10, 20, 30, 0, 40, 50, 60, 255};
  struct Case {
    const char* name;
    Bytes png;
    std::array<int, 4> first, second;
  } cases[] = {
      {"grey", write(PNG_FORMAT_GRAY, grey, nullptr, 0), {0, 0, 0, 255}, {200, 200, 200, 255}},
      {"16-bit", write(PNG_FORMAT_LINEAR_RGB_ALPHA, deep, nullptr, 0), {0, 0, 0, 255}, {255, 255, 255, 0}},
      {"palette+tRNS", write(PNG_FORMAT_RGBA_COLORMAP, index, map, 2), {40, 50, 60, 255}, {10, 20, 30, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = decode_image(c.png);
    ASSERT_TRUE(img) << img.error();
    ASSERT_EQ(img->width, 2u);
    EXPECT_EQ(rgba_at(*img, 0, 0), c.first);
    auto second = rgba_at(*img, 1, 0);
    if (c.second[3] == 0) std::copy_n(c.second.begin(), 3, second.begin());  // colour under alpha 0 is free
    EXPECT_EQ(second, c.second);
  }
}

std::vector<std::pair<const char*, Bytes>> all_fixtures() {
  // Only some fixtures come from this 5 x 3 image; the GIF is 4 x 2 and the BMP 2 x 2, so tests
  // must ask for the size instead of assuming it.
  Image src = sample();
  return {
      {"png", *encode_png(src)},   {"jpeg", *encode_jpeg(src)}, {"webp", webp_lossless(src)},
      {"gif", gif_two_frames()},   {"bmp", bmp_2x2()},          {"tiff", tiff_rgba(src)},
  };
}

TEST(CodecDecode, BudgetIsCheckedAtTheLimitAndOnePast) {
  for (auto& [name, bytes] : all_fixtures()) {
    SCOPED_TRACE(name);
    auto size = probe_size(bytes);
    ASSERT_TRUE(size) << size.error();
    // One side is widened first so that the product is formed in 64 bits.
    std::uint64_t pixels = std::uint64_t{size->width} * size->height;
    // The limit itself is allowed: a 5 x 3 image passes with 15 and is refused with 14.
    EXPECT_TRUE(decode_image(bytes, {.max_pixels = pixels}));
    auto refused = decode_image(bytes, {.max_pixels = pixels - 1});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("画像が大きすぎます"), std::string::npos) << refused.error();
  }
}

// A PNG whose header claims 100000 x 100000 pixels and holds nothing else.
Bytes png_header_only(std::uint32_t w, std::uint32_t h) {
  // The signature, then the length 13 and the type of the header chunk. PNG numbers are
  // big-endian, unlike those of the BMP above.
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  auto be32 = [&](std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  be32(w);
  be32(h);
  // 8 bits per channel, colour type 6 (RGBA), then the standard compression and filter methods and
  // no interlacing.
  b.insert(b.end(), {8, 6, 0, 0, 0});
  // A chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes, starting at 12.
  // A correct CRC makes the claimed size the thing under test.
  be32(static_cast<std::uint32_t>(crc32(0, b.data() + 12, 17)));
  for (const char* type : {"IDAT", "IEND"}) {  // empty chunks: nothing to decode
    // Taken before the length is written, so 4 is added to reach the chunk type, where the CRC
    // starts.
    std::size_t at = b.size() + 4;
    be32(0);
    b.insert(b.end(), type, type + 4);
    be32(static_cast<std::uint32_t>(crc32(0, b.data() + at, 4)));
  }
  return b;
}

TEST(CodecDecode, HostileHeaderIsRefusedBeforeAllocating) {
  // 100000 x 100000 is 10 thousand million pixels, or 40 GB as RGBA. The budget text shows that
  // the refusal came from the claimed size and not from the empty pixel data.
  auto r = decode_image(png_header_only(100000, 100000));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("画像が大きすぎます"), std::string::npos) << r.error();
}

TEST(CodecDecode, NotAnImageAndEmptyInputFailWithAText) {
  const std::pair<const char*, Bytes> cases[] = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"empty", Bytes{}},
      {"png signature only", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}},
      {"zero-sized png", png_header_only(0, 10)},
  };
  for (const auto& [name, bytes] : cases) {
    auto r = decode_image(bytes);
    EXPECT_FALSE(r) << name;
    if (!r) {
      EXPECT_FALSE(r.error().empty()) << name;
    }
  }
}

TEST(CodecDecode, TruncatedAndFlippedFilesNeverCrash) {
  // Each cut and each flipped byte must give an image or a failure text. A
  // flipped size field may claim a large image: a small budget keeps the
  // test fast and exercises the refusal under corruption.
  const DecodeOptions small{.max_pixels = 1 << 16};
  for (auto& [name, bytes] : all_fixtures()) {
    SCOPED_TRACE(name);
    // About 40 cuts for each file, beginning with no bytes at all. The step is at least 1, as a
    // file under 40 bytes would otherwise never advance the loop.
    for (std::size_t cut = 0; cut < bytes.size(); cut += std::max<std::size_t>(1, bytes.size() / 40)) {
      Bytes part(bytes.begin(), bytes.begin() + cut);
      auto r = decode_image(part, small);
      if (!r) {
        EXPECT_FALSE(r.error().empty());
      }
    }
    for (std::size_t i = 0; i < bytes.size(); i += std::max<std::size_t>(1, bytes.size() / 60)) {
      Bytes flipped = bytes;
      // XOR with a non-zero value changes the byte whatever it was.
      flipped[i] ^= 0xa5;
      auto r = decode_image(flipped, small);
      if (r) {
        // Damaged data may still decode, but the pixel buffer must then match the reported size.
        EXPECT_EQ(r->rgba.size(), r->pixel_count() * 4);
      }
    }
  }
}

TEST(CodecImage, PixelCounts) {
  Image img = sample();
  // Of 15 pixels one has alpha 0 and 13 have alpha 255. The one at 128 belongs to neither count.
  EXPECT_EQ(count_transparent_pixels(img.rgba), 1u);
  EXPECT_EQ(count_opaque_pixels(img.rgba), 13u);
}

TEST(CodecEncode, RefusesEmptyAndInconsistentImages) {
  Image empty;
  EXPECT_FALSE(encode_png(empty));
  EXPECT_FALSE(encode_jpeg(empty));
  Image wrong = sample();
  // One byte short: 59 where 5 x 3 x 4 = 60 are needed. An encoder that believed width and height
  // would read past the end.
  wrong.rgba.pop_back();
  EXPECT_FALSE(encode_png(wrong));
}

}  // namespace
}  // namespace zvx::codec
