// A JPEG's samples as stored (see codec.h), through libjpeg-turbo.
//
// libjpeg's default error handler prints and ends the process; ours keeps
// the message and jumps back. Only plain data lives across setjmp; the
// vector is sized before the first scanline is read.
#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

#include "codec/codec.h"

namespace zvx::codec {
namespace {

struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX + 8];
};

void on_error(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->text);
  std::longjmp(e->jump, 1);
}

void on_message(j_common_ptr, int) {}  // warnings (short data) do not stop a decode

bool read_samples(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels, ErrorJump* err, JpegSamples* out,
                  std::string* refusal) {
  jpeg_decompress_struct cinfo;
  cinfo.err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = on_error;
  err->mgr.emit_message = on_message;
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
  if (std::uint64_t(cinfo.image_width) * cinfo.image_height > max_pixels) {
    *refusal = "画像が大きすぎます（" + std::to_string(cinfo.image_width) + "x" + std::to_string(cinfo.image_height) + "）";
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = nc == 1 ? JCS_GRAYSCALE : nc == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_start_decompress(&cinfo);
  out->width = cinfo.output_width;
  out->height = cinfo.output_height;
  out->components = cinfo.output_components;
  const std::size_t stride = std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components);
  out->bytes.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->bytes.data() + std::size_t(cinfo.output_scanline) * stride;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

Result<JpegSamples> decode_jpeg_samples(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels) {
  ErrorJump err{};
  JpegSamples samples;
  std::string refusal;
  if (!read_samples(bytes, max_pixels, &err, &samples, &refusal)) return fail(refusal.empty() ? std::string(err.text) : refusal);
  return samples;
}

}  // namespace zvx::codec
