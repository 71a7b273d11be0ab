// Format recognition by signature. Needs no format library, so it stays
// in the program when the decoders are a module of their own.
#include <cstring>

#include "codec/codec.h"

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

}  // namespace zvx::codec
