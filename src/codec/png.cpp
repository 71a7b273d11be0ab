// PNG through libpng.
//
// libpng reports fatal errors by longjmp. The C++ objects of a decode live
// in the caller's frame (decode_png); read_png holds only plain pointers
// between setjmp and the libpng calls, so the jump skips no destructor.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "codec/formats.h"

namespace zvx::codec::detail {
namespace {

struct PngSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

struct PngErr {
  char text[200];
};

void png_error_fn(png_structp png, png_const_charp msg) {
  auto* err = static_cast<PngErr*>(png_get_error_ptr(png));
  std::snprintf(err->text, sizeof err->text, "%s", msg ? msg : "?");
  png_longjmp(png, 1);
}
void png_warning_fn(png_structp, png_const_charp) {}

void png_read_fn(png_structp png, png_bytep out, png_size_t len) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (src->size - src->pos < len) png_error(png, "データが途中で切れています");
  std::memcpy(out, src->data + src->pos, len);
  src->pos += len;
}

// Reads the header and, when `alloc` is given, the pixels into the buffer it
// returns. False, with err.text filled, on any libpng or budget error.
bool read_png(PngSource* src, PngErr* err, png_uint_32* w, png_uint_32* h,
              std::uint8_t* (*alloc)(void*, png_uint_32, png_uint_32), void* alloc_ctx) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, err, png_error_fn, png_warning_fn);
  if (!png) {
    std::snprintf(err->text, sizeof err->text, "libpng を初期化できません");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Changed after setjmp, so volatile: its value must survive the jump.
  png_bytep* volatile rows = nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_free(png, rows);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, src, png_read_fn);
  // Ancillary chunks can be huge (zTXt, iCCP); cap what libpng may buffer.
  png_set_chunk_malloc_max(png, 8u << 20);
  png_read_info(png, info);
  *w = png_get_image_width(png, info);
  *h = png_get_image_height(png, info);
  if (!alloc) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  std::uint8_t* pixels = alloc(alloc_ctx, *w, *h);
  if (!pixels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;  // the allocator wrote its own text
  }

  int depth = png_get_bit_depth(png, info);
  int type = png_get_color_type(png, info);
  if (depth == 16) png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{*w} * 4) {
    png_error(png, "画素形式を変換できません");
  }
  png_bytep* r = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * *h));
  rows = r;
  for (png_uint_32 y = 0; y < *h; ++y) r[y] = pixels + std::size_t{y} * *w * 4;
  png_read_image(png, r);
  png_read_end(png, nullptr);
  png_free(png, rows);
  rows = nullptr;
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

struct AllocCtx {
  std::uint64_t max_pixels;
  Image* img;
  PngErr* err;
};

std::uint8_t* alloc_pixels(void* p, png_uint_32 w, png_uint_32 h) {
  auto* ctx = static_cast<AllocCtx*>(p);
  auto made = make_image(w, h, ctx->max_pixels);
  if (!made) {
    std::snprintf(ctx->err->text, sizeof ctx->err->text, "%s", made.error().c_str());
    return nullptr;
  }
  *ctx->img = std::move(made).value();
  return ctx->img->rgba.data();
}

void png_write_fn(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + len);
}
void png_flush_fn(png_structp) {}

// Compresses once, straight into `out` (the simplified write API would
// compress twice: once to learn the size, once to fill the buffer).
bool write_png(const Image& img, std::vector<std::uint8_t>& out, PngErr* err) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, err, png_error_fn, png_warning_fn);
  if (!png) {
    std::snprintf(err->text, sizeof err->text, "libpng を初期化できません");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Changed after setjmp, so volatile: its value must survive the jump.
  png_bytep* volatile rows = nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_free(png, rows);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  out.reserve(img.rgba.size() / 4);
  png_set_write_fn(png, &out, png_write_fn, png_flush_fn);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // zlib's level 6 spends most of a photo's encoding on long match
  // searches; level 5 is about 1.6 times faster there for files about 5 %
  // larger, and the same on flat pictures.
  png_set_compression_level(png, 5);
  png_write_info(png, info);
  png_bytep* r = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * img.height));
  rows = r;
  auto* base = const_cast<std::uint8_t*>(img.rgba.data());  // libpng only reads the rows
  for (png_uint_32 y = 0; y < img.height; ++y) r[y] = base + std::size_t{y} * img.width * 4;
  png_write_image(png, r);
  png_write_end(png, nullptr);
  png_free(png, rows);
  rows = nullptr;
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<Image> decode_png(Bytes bytes, std::uint64_t max_pixels) {
  PngSource src{bytes.data(), bytes.size(), 0};
  PngErr err{};
  Image img;
  AllocCtx ctx{max_pixels, &img, &err};
  png_uint_32 w = 0, h = 0;
  if (!read_png(&src, &err, &w, &h, alloc_pixels, &ctx)) return fail(std::string("PNG: ") + err.text);
  return img;
}

Result<Size> probe_png(Bytes bytes) {
  PngSource src{bytes.data(), bytes.size(), 0};
  PngErr err{};
  png_uint_32 w = 0, h = 0;
  if (!read_png(&src, &err, &w, &h, nullptr, nullptr)) return fail(std::string("PNG: ") + err.text);
  return Size{w, h};
}

}  // namespace zvx::codec::detail

namespace zvx::codec {

Result<std::vector<std::uint8_t>> encode_png(const Image& img) {
  if (img.width == 0 || img.height == 0) return fail("PNG: 幅または高さが 0 の画像は書けません");
  if (img.rgba.size() != img.pixel_count() * 4) return fail("PNG: 画素データの長さが合いません");
  std::vector<std::uint8_t> out;
  detail::PngErr err{};
  if (!detail::write_png(img, out, &err)) return fail(std::string("PNG: ") + err.text);
  return out;
}

}  // namespace zvx::codec
