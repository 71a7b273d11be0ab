// JPEG probe and decoder of photo EPS files (see jpeg.h).
#include "jpeg/jpeg.h"

#include <csetjmp>
#include <cmath>
#include <cstdio>

#include <jpeglib.h>

namespace zvx::eps {

std::optional<JpegSofInfo> probe_jpeg_sof(std::string_view b) {
  const size_t n = b.size();
  auto u = [&](size_t i) { return uint8_t(b[i]); };
  if (n < 6 || u(0) != 0xFF || u(1) != 0xD8) return std::nullopt;
  size_t i = 2;
  // Each move must leave at least 4 bytes behind the new position.
  auto move_to = [&](size_t next) {
    if (next > n || n - next < 4) return false;
    i = next;
    return true;
  };
  while (i < n) {
    if (u(i) != 0xFF) {
      if (!move_to(i + 1)) return std::nullopt;
      continue;
    }
    if (i + 1 >= n) return std::nullopt;
    uint8_t m = u(i + 1);
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      if (!move_to(i + 2)) return std::nullopt;
      continue;
    }
    if (m == 0xFF) {
      if (!move_to(i + 1)) return std::nullopt;
      continue;
    }
    if (i + 3 >= n) return std::nullopt;
    size_t len = size_t(u(i + 2)) << 8 | u(i + 3);
    if (m == 0xD9 || m == 0xDA) return std::nullopt;
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      size_t payload_end = std::min(i + 2 + len, n);
      if (payload_end < i + 4 || payload_end - (i + 4) < 6) return std::nullopt;
      uint32_t h = uint32_t(u(i + 5)) << 8 | u(i + 6);
      uint32_t w = uint32_t(u(i + 7)) << 8 | u(i + 8);
      return JpegSofInfo{w, h};
    }
    if (len < 2) return std::nullopt;
    if (!move_to(i + 2 + len)) return std::nullopt;
  }
  return std::nullopt;
}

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

// Raw decode: components as stored (CMYK and YCCK both come out as CMYK).
// Only plain data lives across setjmp; the vector is sized before it.
bool decode_raw(std::string_view bytes, ErrorJump* err, std::vector<uint8_t>* out, uint32_t* w, uint32_t* h,
                int* comps, std::string* refusal) {
  jpeg_decompress_struct cinfo;
  cinfo.err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = on_error;
  err->mgr.emit_message = on_message;
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  const int nc = cinfo.num_components;
  if (nc != 1 && nc != 3 && nc != 4) {
    std::snprintf(err->text, sizeof err->text, "成分数 %d は非対応です", nc);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (uint64_t(cinfo.image_width) * cinfo.image_height > kJpegMaxPixels) {
    *refusal = "画像が大きすぎます（" + std::to_string(cinfo.image_width) + "x" + std::to_string(cinfo.image_height) + "）";
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = nc == 1 ? JCS_GRAYSCALE : nc == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_start_decompress(&cinfo);
  *w = cinfo.output_width;
  *h = cinfo.output_height;
  *comps = cinfo.output_components;
  const size_t stride = size_t(cinfo.output_width) * size_t(cinfo.output_components);
  out->resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->data() + size_t(cinfo.output_scanline) * stride;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

PhotoResult decode_photo_jpeg(std::string_view bytes, bool inverted, CmykMode mode) {
  PhotoResult res;
  ErrorJump err{};
  std::vector<uint8_t> raw;
  uint32_t w = 0, h = 0;
  int comps = 0;
  std::string refusal;
  if (!decode_raw(bytes, &err, &raw, &w, &h, &comps, &refusal)) {
    res.error = "JPEG のデコードに失敗しました: " + (refusal.empty() ? std::string(err.text) : refusal);
    return res;
  }
  if (w == 0 || h == 0) {
    res.error = "JPEG の情報を取得できません";
    return res;
  }
  Photo& p = res.photo;
  p.width = w;
  p.height = h;
  const size_t count = size_t(w) * h;
  if (comps == 3) {
    p.rgb = std::move(raw);
  } else if (comps == 1) {
    p.rgb.resize(count * 3);
    for (size_t i = 0; i < count; ++i) p.rgb[3 * i] = p.rgb[3 * i + 1] = p.rgb[3 * i + 2] = raw[i];
  } else {
    p.rgb.resize(count * 3);
    auto byte = [](double x) {
      double s = std::round(x * 255);
      return uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
    };
    for (size_t i = 0; i < count; ++i) {
      double v[4];
      for (int k = 0; k < 4; ++k) {
        uint8_t b = raw[4 * i + k];
        v[k] = double(inverted ? b : 255 - b) / 255.0;
      }
      Rgb c = cmyk_to_rgb(v[0], v[1], v[2], v[3], mode);
      p.rgb[3 * i] = byte(c.r), p.rgb[3 * i + 1] = byte(c.g), p.rgb[3 * i + 2] = byte(c.b);
    }
  }
  res.ok = true;
  return res;
}

}  // namespace zvx::eps
