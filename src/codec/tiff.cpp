// TIFF through libtiff: the first directory (page), read as RGBA.
//
// libtiff's messages go to per-handle handlers (TIFFOpenOptions), never to
// stderr; the first error text is kept for the failure message.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "codec/formats.h"

namespace zvx::codec::detail {
namespace {

struct TiffSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  std::string error;
};

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t len) {
  auto* src = static_cast<TiffSource*>(h);
  if (len <= 0 || src->pos >= src->size) return 0;
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), src->size - src->pos);
  std::memcpy(buf, src->data + src->pos, n);
  src->pos += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* src = static_cast<TiffSource*>(h);
  std::uint64_t base = whence == SEEK_CUR ? src->pos : whence == SEEK_END ? src->size : 0;
  std::uint64_t to = base + off;
  if (to > src->size) to = src->size;  // libtiff checks what it reads back
  src->pos = static_cast<std::size_t>(to);
  return src->pos;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffSource*>(h)->size; }
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* src = static_cast<TiffSource*>(user);
  if (src->error.empty()) {
    char buf[256];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    src->error = buf;
  }
  return 1;
}
int tiff_on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffHandle {
  TIFF* tif = nullptr;
  TIFFOpenOptions* opts = nullptr;
  ~TiffHandle() {
    if (tif) TIFFClose(tif);
    if (opts) TIFFOpenOptionsFree(opts);
  }
};

bool open_tiff(TiffSource& src, TiffHandle& h) {
  h.opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(h.opts, tiff_on_error, &src);
  TIFFOpenOptionsSetWarningHandlerExtR(h.opts, tiff_on_warning, &src);
  // No single allocation of libtiff beyond 256 MiB (strip buffers of a lying header).
  TIFFOpenOptionsSetMaxSingleMemAlloc(h.opts, tmsize_t{256} << 20);
  h.tif = TIFFClientOpenExt("memory", "rm", &src, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                            tiff_map, tiff_unmap, h.opts);
  return h.tif != nullptr;
}

std::string tiff_error(const TiffSource& src, const char* fallback) {
  return std::string("TIFF: ") + (src.error.empty() ? fallback : src.error);
}

}  // namespace

Result<Size> probe_tiff(Bytes bytes) {
  TiffSource src{bytes.data(), bytes.size(), 0, {}};
  TiffHandle h;
  if (!open_tiff(src, h)) return fail(tiff_error(src, "ファイルを開けません"));
  std::uint32_t w = 0, hgt = 0;
  TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &hgt);
  return Size{w, hgt};
}

Result<Image> decode_tiff(Bytes bytes, std::uint64_t max_pixels) {
  TiffSource src{bytes.data(), bytes.size(), 0, {}};
  TiffHandle h;
  if (!open_tiff(src, h)) return fail(tiff_error(src, "ファイルを開けません"));
  std::uint32_t w = 0, hgt = 0;
  TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &hgt);
  if (w == 0 || hgt == 0) return fail("TIFF: 画像の大きさが不正です");
  char emsg[1024] = "";
  if (!TIFFRGBAImageOK(h.tif, emsg)) return fail(std::string("TIFF: ") + emsg);
  auto made = make_image(w, hgt, max_pixels);
  if (!made) return made;
  Image img = std::move(made).value();
  // The raster is uint32 ABGR packed, i.e. bytes R, G, B, A on little endian;
  // TIFFGetR & co. keep it right on any byte order.
  auto* raster = reinterpret_cast<std::uint32_t*>(img.rgba.data());
  if (!TIFFReadRGBAImageOriented(h.tif, w, hgt, raster, ORIENTATION_TOPLEFT, 0)) {
    return fail(tiff_error(src, "画素を読めません"));
  }
  for (std::size_t i = 0; i < img.pixel_count(); ++i) {
    std::uint32_t v = raster[i];
    std::uint8_t* p = img.rgba.data() + i * 4;
    p[0] = static_cast<std::uint8_t>(TIFFGetR(v));
    p[1] = static_cast<std::uint8_t>(TIFFGetG(v));
    p[2] = static_cast<std::uint8_t>(TIFFGetB(v));
    p[3] = static_cast<std::uint8_t>(TIFFGetA(v));
    // libtiff hands out premultiplied colour; we keep straight alpha.
    if (unsigned a = p[3]; a > 0 && a < 255) {
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
    }
  }
  return img;
}

}  // namespace zvx::codec::detail
