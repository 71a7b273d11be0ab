// The clipboard image reader and its reply.
#include "clipboard/clipboard.h"
#include "codec/base64.h"
#include "platform/shell.h"

namespace zvx {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool is_png_file(const std::string& b) {
  return b.size() > 8 && std::equal(kPngSignature, kPngSignature + 8, b.begin(),
                                    [](unsigned char a, char c) { return a == static_cast<unsigned char>(c); });
}

}  // namespace

ClipImage clip_read_image(SystemClipboard& cb) {
  // 1. PNG bytes as they are (a browser's copy offers them beside a bitmap).
  auto png = cb.data("image/png");
  if (!png) return {ClipImage::Kind::Failure, png.error()};
  if (*png && is_png_file(**png)) return {ClipImage::Kind::Png, std::move(**png)};

  // 2. A bitmap, through the DIB rules.
  auto bmp = cb.data("image/bmp");
  if (!bmp) return {ClipImage::Kind::Failure, bmp.error()};
  if (*bmp && !(*bmp)->empty()) {
    auto encoded = clip_dib_to_png(clip_bmp_payload(bytes_of(**bmp)));
    if (encoded) return {ClipImage::Kind::Png, std::string(encoded->begin(), encoded->end())};
  }

  // 3. The first file of a copied file list, when it is an image.
  for (const char* target : {"text/uri-list", "x-special/gnome-copied-files"}) {
    auto list = cb.data(target);
    if (!list) return {ClipImage::Kind::Failure, list.error()};
    if (!*list) continue;
    auto path = clip_first_file(**list);
    if (path && clip_is_image_extension(clip_extension(*path))) return {ClipImage::Kind::Path, *path};
    return {};  // a file list whose first file is no image: nothing
  }
  return {};
}

Json clip_image_json(const ClipImage& img) {
  switch (img.kind) {
    case ClipImage::Kind::Png:
      return Json{{"kind", "png"}, {"dataUrl", codec::data_url("image/png", bytes_of(img.data))}};
    case ClipImage::Kind::Path:
      return Json{{"kind", "path"}, {"path", img.data}};
    default:
      return Json{{"kind", "none"}};
  }
}

}  // namespace zvx
