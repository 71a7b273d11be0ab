// JPEG probe and decoder of photo EPS files (see jpeg.h).
#include "jpeg/jpeg.h"

#include <cmath>
#include <span>

#include "codec/codec.h"

namespace zvx::eps {

std::optional<JpegSofInfo> probe_jpeg_sof(std::string_view b) {
  const size_t n = b.size();
  auto u = [&](size_t i) { return uint8_t(b[i]); };
  if (n < 6 || u(0) != 0xFF || u(1) != 0xD8) return std::nullopt;
  size_t i = 2;
  // Each move must leave at least 4 bytes behind the new position.
  auto move_to = [&](size_t next) {
    // next > n is tested first so that n - next cannot wrap around. A segment length that points
    // past the data ends the probe here.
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
    // These markers stand alone, without a length field, so the bytes after them must not be read
    // as one.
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
    // End of image or start of scan before a frame header ends the search, since compressed data
    // follows a scan header.
    if (m == 0xD9 || m == 0xDA) return std::nullopt;
    // C4, C8 and CC lie within the range of the frame markers but do not start a frame header.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      // The length counts its own two bytes, so the segment ends at i + 2 + len. Height comes
      // before width: a header beginning FF C0 00 11 08 02 58 03 20 gives h = 0x0258 = 600 and w =
      // 0x0320 = 800.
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

PhotoResult decode_photo_jpeg(std::string_view bytes, bool inverted, CmykMode mode) {
  PhotoResult res;
  auto samples = codec::decode_jpeg_samples(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), kJpegMaxPixels);
  if (!samples) {
    res.error = "JPEG のデコードに失敗しました: " + samples.error();
    return res;
  }
  const uint32_t w = samples->width, h = samples->height;
  const int comps = samples->components;
  std::vector<uint8_t>& raw = samples->bytes;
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
      // The value is clamped before the cast because converting an out-of-range double to uint8_t
      // is undefined.
      double s = std::round(x * 255);
      return uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
    };
    for (size_t i = 0; i < count; ++i) {
      double v[4];
      for (int k = 0; k < 4; ++k) {
        uint8_t b = raw[4 * i + k];
        // Byte 0 becomes 1.0 and 255 becomes 0.0; with inverted set the ends swap, so 255 gives
        // 1.0.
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
