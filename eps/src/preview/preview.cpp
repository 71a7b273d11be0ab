// Encoders and resizing of the converter over the shared image codec.
//
// The codec works on RGBA; RGB pixels are widened with opaque alpha on the
// way in and narrowed on the way out, which changes no colour.
#include "preview/preview.h"

#include "codec/codec.h"
#include "codec/resize.h"

namespace zvx::eps {

namespace {

// Bridges the converter's packed pixel vectors and the codec's RGBA images. The three public
// functions pass their pixels through to_rgba first; it copies four-channel input whole and reads
// any other channel count as three, so px must then hold 3 × w × h bytes. Codec failures come back
// as text, beside an ok left false or a false return.
codec::Image to_rgba(uint32_t w, uint32_t h, const std::vector<uint8_t>& px, int channels) {
  codec::Image img;
  img.width = w;
  img.height = h;
  if (channels == 4) {
    img.rgba = px;
    return img;
  }
  // Widened before multiplying: 70000 × 70000 is 4900000000 and would wrap in 32 bits.
  const size_t n = size_t(w) * h;
  img.rgba.resize(n * 4);
  for (size_t i = 0; i < n; ++i) {
    img.rgba[4 * i] = px[3 * i];
    img.rgba[4 * i + 1] = px[3 * i + 1];
    img.rgba[4 * i + 2] = px[3 * i + 2];
    img.rgba[4 * i + 3] = 255;
  }
  return img;
}

}  // namespace

EncodeResult encode_png(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels, int channels) {
  EncodeResult r;
  auto png = codec::encode_png(to_rgba(width, height, pixels, channels));
  if (!png) {
    r.error = "PNG のエンコードに失敗しました: " + png.error();
    return r;
  }
  r.ok = true;
  r.bytes = std::move(*png);
  return r;
}

EncodeResult encode_jpeg_rgb(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb, int quality) {
  EncodeResult r;
  // JPEG stores each side in 16 bits, hence 65535; testing first also spares the RGBA copy.
  if (width < 1 || width > 65535 || height < 1 || height > 65535) {
    r.error = "JPEG のエンコードに失敗しました: 寸法 " + std::to_string(width) + "x" + std::to_string(height) +
              " は JPEG の範囲外です";
    return r;
  }
  codec::JpegOptions opts;
  opts.quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  auto jpg = codec::encode_jpeg(to_rgba(width, height, rgb, 3), opts);
  if (!jpg) {
    r.error = "JPEG のエンコードに失敗しました: " + jpg.error();
    return r;
  }
  r.ok = true;
  r.bytes = std::move(*jpg);
  return r;
}

// On failure only error is written and out keeps its old content; on success out is resized to 3 ×
// nw × nh bytes and error is untouched.
bool resize_rgb(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h, uint32_t nw, uint32_t nh,
                std::vector<uint8_t>& out, std::string& error) {
  auto img = codec::resize(to_rgba(w, h, rgb, 3), nw, nh);
  if (!img) {
    error = img.error();
    return false;
  }
  const size_t n = size_t(nw) * nh;
  out.resize(n * 3);
  for (size_t i = 0; i < n; ++i) {
    out[3 * i] = img->rgba[4 * i];
    out[3 * i + 1] = img->rgba[4 * i + 1];
    out[3 * i + 2] = img->rgba[4 * i + 2];
  }
  return true;
}

}  // namespace zvx::eps
