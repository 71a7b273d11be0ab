// Dispatch by format (the format's recognition is in sniff.cpp).
#include "codec/formats.h"

namespace zvx::codec {

// Chooses the reader from the bytes' signature alone and calls the matching function in detail.
// Decoding passes the pixel budget down and returns the decoder's own failure text unchanged,
// while probing takes no budget and reports whatever size the probe gives.
Result<Image> decode_image(std::span<const std::uint8_t> bytes, const DecodeOptions& opts) {
  if (bytes.empty()) return fail("データが空です");
  // A starting value only: each supported format overwrites it and Unknown returns, so this blank
  // text never reaches the caller.
  Result<Image> r = fail("");
  switch (sniff_format(bytes)) {
    case Format::Png: r = detail::decode_png(bytes, opts.max_pixels); break;
    case Format::Jpeg: r = detail::decode_jpeg(bytes, opts.max_pixels); break;
    case Format::WebP: r = detail::decode_webp(bytes, opts.max_pixels); break;
    case Format::Gif: r = detail::decode_gif(bytes, opts.max_pixels); break;
    case Format::Bmp: r = detail::decode_bmp(bytes, opts.max_pixels); break;
    case Format::Tiff: r = detail::decode_tiff(bytes, opts.max_pixels); break;
    case Format::Unknown: return fail("対応していない画像形式です");
  }
  // check_budget lets a zero side through (0 x 500 is 0 pixels), so an empty image has to be
  // refused here.
  if (r && (r->width == 0 || r->height == 0)) return fail("画像の大きさが 0 です");
  return r;
}

Result<Size> probe_size(std::span<const std::uint8_t> bytes) {
  switch (sniff_format(bytes)) {
    case Format::Png: return detail::probe_png(bytes);
    case Format::Jpeg: return detail::probe_jpeg(bytes);
    case Format::WebP: return detail::probe_webp(bytes);
    case Format::Gif: return detail::probe_gif(bytes);
    case Format::Bmp: return detail::probe_bmp(bytes);
    case Format::Tiff: return detail::probe_tiff(bytes);
    case Format::Unknown: break;
  }
  return fail("対応していない画像形式です");
}

}  // namespace zvx::codec
