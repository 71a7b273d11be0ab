// WebP through libwebp; the first frame of an animation through libwebpdemux.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <string>

#include "codec/formats.h"

namespace zvx::codec::detail {
namespace {

std::string status_text(VP8StatusCode s) {
  switch (s) {
    case VP8_STATUS_OUT_OF_MEMORY: return "メモリが足りません";
    case VP8_STATUS_INVALID_PARAM: return "引数が不正です";
    case VP8_STATUS_BITSTREAM_ERROR: return "データが壊れています";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "対応していない機能が使われています";
    case VP8_STATUS_SUSPENDED: return "処理が中断されました";
    case VP8_STATUS_USER_ABORT: return "処理が中止されました";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "データが途中で切れています";
    default: return "不明なエラー";
  }
}

}  // namespace

// Reads only headers and container chunks, no pixels, so it needs no pixel budget. decode_webp
// calls it too, to learn an animation's canvas size.
Result<Size> probe_webp(Bytes bytes) {
  WebPBitstreamFeatures f;
  VP8StatusCode s = WebPGetFeatures(bytes.data(), bytes.size(), &f);
  if (s != VP8_STATUS_OK) return fail("WebP: " + status_text(s));
  if (f.has_animation) {
    // The canvas size of an animation is in the VP8X chunk, read by demux.
    WebPData data{bytes.data(), bytes.size()};
    // The demuxer points into the caller's bytes instead of copying them, and it is a plain C
    // handle, so both sizes are read before the explicit delete.
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) return fail("WebP: アニメーションを読めません");
    Size sz{WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH), WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)};
    WebPDemuxDelete(demux);
    return sz;
  }
  return Size{static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height)};
}

Result<Image> decode_webp(Bytes bytes, std::uint64_t max_pixels) {
  WebPBitstreamFeatures f;
  VP8StatusCode s = WebPGetFeatures(bytes.data(), bytes.size(), &f);
  if (s != VP8_STATUS_OK) return fail("WebP: " + status_text(s));
  if (!f.has_animation) {
    auto made = make_image(static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height), max_pixels);
    if (!made) return made;
    Image img = std::move(made).value();
    // Decodes straight into the image's own buffer as unpremultiplied RGBA. The stride is four
    // bytes per pixel, so a 100-pixel-wide image has rows of 400 bytes; libwebp fails if the given
    // buffer size is too small.
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), img.rgba.data(), img.rgba.size(),
                            static_cast<int>(img.width * 4))) {
      return fail("WebP: データが壊れています");
    }
    return img;
  }

  auto size = probe_webp(bytes);
  if (!size) return size.failure();
  // Must come before WebPAnimDecoderNew, which allocates whole-canvas buffers: a small file can
  // declare a huge canvas.
  if (auto st = check_budget(size->width, size->height, max_pixels); !st) return st.failure();
  WebPAnimDecoderOptions opts;
  WebPAnimDecoderOptionsInit(&opts);
  opts.color_mode = MODE_RGBA;
  opts.use_threads = 0;
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &opts);
  if (!dec) return fail("WebP: アニメーションを読めません");
  WebPAnimInfo info;
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  // One GetNext call yields the first frame already composed onto the full canvas, even if the
  // stored frame covers only part of it.
  if (!WebPAnimDecoderGetInfo(dec, &info) || !WebPAnimDecoderGetNext(dec, &frame, &timestamp)) {
    WebPAnimDecoderDelete(dec);
    return fail("WebP: 最初のフレームを読めません");
  }
  auto made = make_image(info.canvas_width, info.canvas_height, max_pixels);
  if (!made) {
    // The decoder has no destructor to run, so each exit after its creation deletes it by hand.
    WebPAnimDecoderDelete(dec);
    return made;
  }
  Image img = std::move(made).value();
  // The frame belongs to the decoder, so it is copied before the delete. Its canvas width x height
  // x 4 bytes match the buffer made from the same info.
  std::memcpy(img.rgba.data(), frame, img.rgba.size());
  WebPAnimDecoderDelete(dec);
  return img;
}

}  // namespace zvx::codec::detail
