// Image tool commands: preparation pipeline and the two command bodies.
#include "imagetools/commands.h"

#include <cmath>
#include <limits>

#include "codec/base64.h"
#include "codec/codec.h"
#include "codec/resize.h"
#include "imagetools/background.h"

namespace zvx::imagetools {
namespace {

// Turns Base64 text or file bytes into SVG text or a PNG data URL. payload_bytes decodes the text,
// load_prepared decodes and shrinks the picture, and the pixel edits then work in place on one
// local image before it is traced or encoded. The first failing step ends the run, and decoding,
// tracing and encoding errors get a Japanese prefix in front of the lower layer's text.
constexpr double kPi = 3.141592653589793;

Result<std::vector<std::uint8_t>> payload_bytes(std::string_view image_base64) {
  auto bytes = codec::decode_base64_payload(image_base64);
  if (!bytes) return fail("base64 デコードに失敗しました: " + bytes.error());
  return bytes;
}

}  // namespace

tracer::Config trace_config(const TraceParams& p) {
  tracer::Config c;
  // An unknown text is no error: the three choices fall back to colour, stacked and spline.
  c.color_mode = (p.color_mode == "bw" || p.color_mode == "binary") ? tracer::ColorMode::Binary
                                                                     : tracer::ColorMode::Color;
  c.hierarchy = p.hierarchical == "cutout" ? tracer::Hierarchy::Cutout : tracer::Hierarchy::Stacked;
  if (p.mode == "none" || p.mode == "pixel") c.fitting = tracer::Fitting::None;
  else if (p.mode == "polygon") c.fitting = tracer::Fitting::Polygon;
  else c.fitting = tracer::Fitting::Spline;
  // filterSpeckle squared, saturating: a huge value simply drops everything
  // but the largest shapes instead of wrapping around.
  constexpr std::uint64_t kRoot = 0xffffffffu;
  // The limit 4294967295 is the largest root whose square fits 64 bits; one more would wrap to 0.
  // The default 4 gives 16 pixels.
  c.speckle_area = p.filter_speckle > kRoot ? std::numeric_limits<std::uint64_t>::max()
                                            : p.filter_speckle * p.filter_speckle;
  // The page sends 1..8; anything else is held to what a channel can lose.
  std::int64_t loss = 8 - std::int64_t{p.color_precision};
  // Precision 7 gives loss 1; 0 gives 8, held to 7; 9 gives -1, held to 0. The subtraction is
  // 64-bit, so an extreme negative precision cannot overflow it.
  c.precision_loss = static_cast<int>(loss < 0 ? 0 : loss > 7 ? 7 : loss);
  c.layer_difference = p.layer_difference;
  c.corner_threshold = p.corner_threshold / 180.0 * kPi;
  c.splice_threshold = p.splice_threshold / 180.0 * kPi;
  // NaN, infinity, zero and negative lengths all become 0 before they reach the fit.
  c.length_threshold = std::isfinite(p.length_threshold) && p.length_threshold > 0 ? p.length_threshold : 0.0;
  c.max_iterations = 10;
  c.path_precision = 2;
  return c;
}

Result<codec::Image> load_prepared(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> max_size) {
  auto img = codec::decode_image(bytes);
  if (!img) return fail("画像を読み込めません: " + img.error());
  return codec::fit_within(std::move(img).value(), max_size.value_or(0));
}

Result<std::string> trace_to_svg(std::span<const std::uint8_t> bytes, const TraceParams& p) {
  auto prepared = load_prepared(bytes, p.max_size);
  if (!prepared) return prepared.failure();
  codec::Image img = std::move(prepared).value();
  // Removal comes before grey because it compares colours, and different colours can share one
  // grey. Feathering stays off: the tracer keys only alpha 0 and would treat half-faded pixels as
  // opaque.
  if (p.remove_bg) remove_background(img, p.bg_tolerance, false);
  if (p.grayscale) to_grayscale(img);
  if (img.width == 0 || img.height == 0) return fail("画像サイズが不正です");
  auto svg = tracer::trace(img, trace_config(p));
  if (!svg) return fail("トレースに失敗しました: " + svg.error());
  return svg;
}

Result<std::string> trace_data_url(std::string_view image_base64, const TraceParams& p) {
  auto bytes = payload_bytes(image_base64);
  if (!bytes) return bytes.failure();
  return trace_to_svg(*bytes, p);
}

Result<std::string> remove_bg_to_png(std::string_view image_base64, const RemoveBgParams& p) {
  auto bytes = payload_bytes(image_base64);
  if (!bytes) return bytes.failure();
  auto prepared = load_prepared(*bytes, p.max_size);
  if (!prepared) return prepared.failure();
  codec::Image img = std::move(prepared).value();
  remove_background(img, p.tolerance, p.feather);
  if (p.grayscale) to_grayscale(img);
  auto png = codec::encode_png(img);
  if (!png) return fail("PNG 生成に失敗しました: " + png.error());
  return codec::data_url("image/png", *png);
}

}  // namespace zvx::imagetools
