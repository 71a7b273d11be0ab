// The two image tool commands and their shared preparation pipeline.
//
// Pipeline, in this order for both commands: Base64 payload -> decode (any
// supported format, first frame) -> shrink to fit maxSize (triangle filter,
// never enlarged) -> RGBA8 -> optional background removal -> optional grey
// conversion. The commands answer one string: SVG text, or a PNG data URL.
// Nothing is written anywhere; every failure is one Japanese message.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "codec/image.h"
#include "core/result.h"
#include "imagetools/tracer.h"

namespace zvx::imagetools {

/// Arguments of trace_image_to_svg (the image itself travels separately).
struct TraceParams {
  std::string color_mode = "color";      // "bw" or "binary": binary tracing
  std::string hierarchical = "stacked";  // "cutout": cut-out layering
  std::string mode = "spline";           // "none"/"pixel", "polygon", else spline
  std::uint64_t filter_speckle = 4;
  std::int32_t color_precision = 7;
  std::int32_t layer_difference = 43;
  std::int32_t corner_threshold = 70;    // degrees
  double length_threshold = 7.5;
  std::int32_t splice_threshold = 45;    // degrees
  std::optional<std::uint32_t> max_size; // absent or 0: no limit
  bool remove_bg = false;
  std::uint8_t bg_tolerance = 13;
  bool grayscale = false;
};

/// Arguments of remove_bg_to_png besides the image.
struct RemoveBgParams {
  std::uint8_t tolerance = 13;
  bool feather = true;
  bool grayscale = false;
  std::optional<std::uint32_t> max_size;
};

/// The tracer configuration for the parameters (exact, case-sensitive
/// comparisons of the three texts).
tracer::Config trace_config(const TraceParams& p);

/// Decode, fit and convert (steps 1-3 of the pipeline).
Result<codec::Image> load_prepared(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> max_size);

/// File bytes to SVG text: the whole pipeline, then the tracer.
Result<std::string> trace_to_svg(std::span<const std::uint8_t> bytes, const TraceParams& p);

/// A data URL or bare Base64 to SVG text.
Result<std::string> trace_data_url(std::string_view image_base64, const TraceParams& p);

/// A data URL or bare Base64 to "data:image/png;base64,…" with the
/// background made transparent.
Result<std::string> remove_bg_to_png(std::string_view image_base64, const RemoveBgParams& p);

}  // namespace zvx::imagetools
