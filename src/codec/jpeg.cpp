// JPEG through libjpeg-turbo.
//
// libjpeg's default error handler prints and exits the process; ours copies
// the message and longjmps back to the decode frame. As with PNG, only plain
// pointers live between setjmp and the library calls.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <cstring>
#include <string>

#include "codec/formats.h"

namespace zvx::codec::detail {
namespace {

// Reads and writes JPEG with one shared way of catching fatal errors. jpeg_error_exit formats the
// message into text and jumps to the setjmp in read_jpeg, write_jpeg or read_samples, which
// destroys the libjpeg object and returns false; the calling function then turns the text into a
// failure. mgr must stay the first member, because the handler casts cinfo->err back to the whole
// struct. Each setjmp has to run before the first libjpeg call that can fail, or the jump would
// have no valid target.
struct JpegErr {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX + 8];
};

// libjpeg requires that this handler does not return, as the library cannot go on after a fatal
// error.
void jpeg_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->text);
  std::longjmp(err->jump, 1);
}
void jpeg_emit_message(j_common_ptr, int) {}  // warnings (truncated data) are not errors

// libjpeg's error manager with the two handlers above, for cinfo.err.
jpeg_error_mgr* catching_errors(JpegErr* err) {
  // jpeg_std_error fills in every handler, so the two replacements must be set after it.
  jpeg_error_mgr* mgr = jpeg_std_error(&err->mgr);
  mgr->error_exit = jpeg_error_exit;
  mgr->emit_message = jpeg_emit_message;
  return mgr;
}

// text points at the JpegErr's buffer, so a refused allocation and a libjpeg error leave their
// message in the same place.
struct AllocCtx {
  std::uint64_t max_pixels;
  Image* img;
  char* text;
  std::size_t text_size;
};

// Kept apart from read_jpeg so that the Result and its strings are already destroyed when a later
// libjpeg error jumps, since longjmp runs no destructors. A long message is cut to the buffer's
// size.
bool alloc_image(AllocCtx* ctx, JDIMENSION w, JDIMENSION h) {
  auto made = make_image(w, h, ctx->max_pixels);
  if (!made) {
    std::snprintf(ctx->text, ctx->text_size, "%s", made.error().c_str());
    return false;
  }
  *ctx->img = std::move(made).value();
  return true;
}

// Decodes into ctx->img; with ctx null only reads the header into w and h.
bool read_jpeg(const std::uint8_t* data, std::size_t size, JpegErr* err, AllocCtx* ctx,
               JDIMENSION* w, JDIMENSION* h) {
  jpeg_decompress_struct cinfo;
  cinfo.err = catching_errors(err);
  // Changed after setjmp, so volatile: its value must survive the jump.
  JSAMPLE* volatile cmyk_row = nullptr;
  // Reached a second time, with a nonzero value, when a libjpeg call below fails. cmyk_row is null
  // unless the CMYK branch is running.
  if (setjmp(err->jump)) {
    delete[] cmyk_row;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  *w = cinfo.image_width;
  *h = cinfo.image_height;
  if (!ctx) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  if (!alloc_image(ctx, cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // Adobe writes CMYK inverted (0 = full ink); that is what an APP14 marker means.
  bool inverted = cmyk && cinfo.saw_Adobe_marker;
  // libjpeg does not convert CMYK to RGB, so those files are taken as CMYK (YCCK included) and
  // converted below. For the others libjpeg-turbo writes RGBA directly, with alpha 255.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  // The image was sized from the header and rows are written straight into it, so a larger output
  // would run past its end.
  if (cinfo.output_width != ctx->img->width || cinfo.output_height != ctx->img->height) {
    std::snprintf(err->text, sizeof err->text, "出力サイズがヘッダーと一致しません");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  std::uint8_t* pixels = ctx->img->rgba.data();
  std::size_t stride = std::size_t{cinfo.output_width} * 4;
  if (cmyk) {
    JSAMPLE* row = new JSAMPLE[stride];
    // Recorded before any scanline is read, so that the error path can free the row.
    cmyk_row = row;
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW rp = row;
      std::uint8_t* o = pixels + cinfo.output_scanline * stride;
      jpeg_read_scanlines(&cinfo, &rp, 1);
      for (JDIMENSION x = 0; x < cinfo.output_width; ++x, o += 4) {
        unsigned c = row[x * 4], m = row[x * 4 + 1], y = row[x * 4 + 2], k = row[x * 4 + 3];
        // Brings both conventions to 0 = full ink. Plain CMYK with c = 255, k = 0 becomes c = 0, k
        // = 255 and gives red 0; an Adobe file's c = 200, k = 128 is left alone and gives 200 *
        // 128 / 255 = 100.
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        // Now 255 means no ink: value = (1 - ink) * (1 - black).
        o[0] = static_cast<std::uint8_t>(c * k / 255);
        o[1] = static_cast<std::uint8_t>(m * k / 255);
        o[2] = static_cast<std::uint8_t>(y * k / 255);
        o[3] = 255;
      }
    }
    // Cleared because jpeg_finish_decompress can still fail, and the error path would then free
    // the row a second time.
    cmyk_row = nullptr;
    delete[] row;
  } else {
    while (cinfo.output_scanline < cinfo.output_height) {
      // Decodes in place without a row buffer; jpeg_read_scanlines advances output_scanline, which
      // moves the target row on.
      JSAMPROW rp = pixels + cinfo.output_scanline * stride;
      jpeg_read_scanlines(&cinfo, &rp, 1);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

Result<Image> decode_jpeg(Bytes bytes, std::uint64_t max_pixels) {
  JpegErr err{};
  Image img;
  AllocCtx ctx{max_pixels, &img, err.text, sizeof err.text};
  JDIMENSION w = 0, h = 0;
  if (!read_jpeg(bytes.data(), bytes.size(), &err, &ctx, &w, &h)) return fail(std::string("JPEG: ") + err.text);
  return img;
}

// The null context stops read_jpeg after the header, so no pixels are allocated and no budget is
// applied.
Result<Size> probe_jpeg(Bytes bytes) {
  JpegErr err{};
  JDIMENSION w = 0, h = 0;
  if (!read_jpeg(bytes.data(), bytes.size(), &err, nullptr, &w, &h)) return fail(std::string("JPEG: ") + err.text);
  return Size{w, h};
}

}  // namespace zvx::codec::detail

namespace zvx::codec {
namespace {

// rgb holds width * height * 3 bytes without row padding. libjpeg allocates the output and hands
// it back through buf and size, and the caller frees it.
bool write_jpeg(const Image& img, const JpegOptions& opts, detail::JpegErr* err, unsigned char** buf,
                unsigned long* size, const std::uint8_t* rgb) {
  jpeg_compress_struct cinfo;
  cinfo.err = detail::catching_errors(err);
  if (setjmp(err->jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, buf, size);
  cinfo.image_width = img.width;
  cinfo.image_height = img.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; they also reset the quantisation
  // tables, so the quality must come after.
  jpeg_set_defaults(&cinfo);
  // TRUE limits the quantisation values to 8 bits, which keeps the file baseline even at very low
  // quality.
  jpeg_set_quality(&cinfo, opts.quality < 1 ? 1 : opts.quality > 100 ? 100 : opts.quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::size_t stride = std::size_t{img.width} * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rp = const_cast<JSAMPROW>(rgb + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &rp, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// The samples as stored, for decode_jpeg_samples. Only plain data lives
// across setjmp; the vector is sized before the first scanline is read.
bool read_samples(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels, detail::JpegErr* err,
                  JpegSamples* out, std::string* refusal) {
  jpeg_decompress_struct cinfo;
  cinfo.err = detail::catching_errors(err);
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  const int nc = cinfo.num_components;
  if (nc != 1 && nc != 3 && nc != 4) {
    std::snprintf(err->text, sizeof err->text, "成分数 %d は非対応です", nc);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Multiplied in 64 bits. This refusal goes into its own string, leaving err->text empty.
  if (std::uint64_t(cinfo.image_width) * cinfo.image_height > max_pixels) {
    *refusal = "画像が大きすぎます（" + std::to_string(cinfo.image_width) + "x" + std::to_string(cinfo.image_height) + "）";
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // YCbCr comes out as RGB and YCCK as CMYK. Unlike read_jpeg, nothing here undoes Adobe's
  // inversion, so such samples keep the file's sense.
  cinfo.out_color_space = nc == 1 ? JCS_GRAYSCALE : nc == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_start_decompress(&cinfo);
  out->width = cinfo.output_width;
  out->height = cinfo.output_height;
  out->components = cinfo.output_components;
  const std::size_t stride = std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components);
  out->bytes.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->bytes.data() + std::size_t(cinfo.output_scanline) * stride;
    // Without the break, a call that yields no row would repeat forever. jpeg_finish_decompress
    // then raises an error for the missing rows, so the decode fails.
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_jpeg(const Image& img, const JpegOptions& opts) {
  if (img.width == 0 || img.height == 0) return fail("JPEG: 幅または高さが 0 の画像は書けません");
  // The loop below reads four bytes for each pixel, so a shorter buffer would be read past its
  // end.
  if (img.rgba.size() != img.pixel_count() * 4) return fail("JPEG: 画素データの長さが合いません");
  // Composite over the background: JPEG has no alpha.
  std::vector<std::uint8_t> rgb(img.pixel_count() * 3);
  for (std::size_t i = 0; i < img.pixel_count(); ++i) {
    const std::uint8_t* p = img.rgba.data() + i * 4;
    unsigned a = p[3];
    for (int c = 0; c < 3; ++c) {
      // Adding 127 rounds to the nearest value: colour 101 at alpha 128 over 255 is (12928 + 32385
      // + 127) / 255 = 178, where the exact result is about 177.7.
      rgb[i * 3 + c] = static_cast<std::uint8_t>((p[c] * a + opts.background[c] * (255 - a) + 127) / 255);
    }
  }
  detail::JpegErr err{};
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  bool ok = write_jpeg(img, opts, &err, &buf, &size, rgb.data());
  std::vector<std::uint8_t> out;
  if (ok) out.assign(buf, buf + size);
  // The buffer comes from libjpeg's malloc, so it is released with free, after its bytes were
  // copied out.
  std::free(buf);
  if (!ok) return fail(std::string("JPEG: ") + err.text);
  return out;
}

Result<JpegSamples> decode_jpeg_samples(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels) {
  detail::JpegErr err{};
  JpegSamples samples;
  std::string refusal;
  // A budget refusal takes precedence over err.text; neither gets the "JPEG: " prefix that
  // decode_jpeg adds.
  if (!read_samples(bytes, max_pixels, &err, &samples, &refusal))
    return fail(refusal.empty() ? std::string(err.text) : refusal);
  return samples;
}

}  // namespace zvx::codec
