// Format recognition and dispatch.
#include <cstring>

#include "codec/formats.h"

namespace zvx::codec {

Format sniff_format(std::span<const std::uint8_t> b) {
  auto starts = [&](const char* sig, std::size_t n, std::size_t at = 0) {
    return b.size() >= at + n && std::memcmp(b.data() + at, sig, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return Format::Png;
  if (starts("\xff\xd8\xff", 3)) return Format::Jpeg;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return Format::Gif;
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return Format::WebP;
  if (starts("BM", 2) && b.size() >= 26) return Format::Bmp;
  if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) return Format::Tiff;
  return Format::Unknown;
}

std::string_view format_name(Format f) {
  switch (f) {
    case Format::Png: return "png";
    case Format::Jpeg: return "jpeg";
    case Format::WebP: return "webp";
    case Format::Gif: return "gif";
    case Format::Bmp: return "bmp";
    case Format::Tiff: return "tiff";
    case Format::Unknown: break;
  }
  return "unknown";
}

Result<Image> decode_image(std::span<const std::uint8_t> bytes, const DecodeOptions& opts) {
  if (bytes.empty()) return fail("データが空です");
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
