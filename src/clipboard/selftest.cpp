// --clip-selftest: the image reader run once without a window.
#include "clipboard/clipboard.h"
#include "codec/codec.h"
#include "platform/shell.h"
#include "toolbox/selftests.h"

namespace zvx {

// Runs the image reader on a clipboard obtained from g_system_clipboard_opener and passes
// clip_selftest_run two callbacks: one fetches the content, the other turns PNG bytes into RGBA
// pixels. The clipboard is opened inside the first callback, so a missing opener or a failed open
// becomes a Failure result.
int clip_selftest_switch(const std::vector<std::string>& args, std::size_t pos) {
  const std::string out = arg_at(args, pos + 1).value_or("clip.png");
  auto source = []() -> ClipSource {
    if (!g_system_clipboard_opener) return {ClipSource::Kind::Failure, "clipboard unavailable"};
    auto cb = g_system_clipboard_opener();
    if (!cb) return {ClipSource::Kind::Failure, cb.error()};
    ClipImage img = clip_read_image(**cb);
    switch (img.kind) {
      case ClipImage::Kind::Png: return {ClipSource::Kind::Png, std::move(img.data)};
      case ClipImage::Kind::Path: return {ClipSource::Kind::Path, std::move(img.data)};
      case ClipImage::Kind::None: return {ClipSource::Kind::None, ""};
      case ClipImage::Kind::Failure: break;
    }
    return {ClipSource::Kind::Failure, std::move(img.data)};
  };
  auto decode = [](const std::string& png) -> Result<RgbaImage> {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    // decode_image also takes BMP data, so without this check bytes that are not PNG could still
    // decode.
    if (codec::sniff_format(bytes) != codec::Format::Png) return fail("PNG ではありません");
    auto img = codec::decode_image(bytes);
    if (!img) return img.failure();
    return RgbaImage{img->width, img->height, std::move(img->rgba)};
  };
  return clip_selftest_run(out, source, decode);
}

}  // namespace zvx
