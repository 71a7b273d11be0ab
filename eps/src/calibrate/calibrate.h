// Colour calibration against the EPS file's own TIFF preview.
//
// The vector colours come from a fixed model (CMYK through cmyk_to_rgb) and
// can differ from what the producing application showed. The recorded
// paints are rasterised at the preview's resolution; for every paint colour
// the preview pixels where that colour is unambiguously the visible paint
// (the pixel and its eight neighbours owned by fills of that colour) are
// averaged, and colours whose average differs are rewritten in the SVG.
//
// Memory is bounded before anything is allocated: previews above
// kCalibrateMaxPixels are not used, and clip masks are built when a paint
// first needs them, kept within kClipMaskBudget bytes. Time is bounded by
// kCalibrateMaxWork pixel visits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dsc/dsc.h"
#include "ps/canvas.h"

namespace zvx::eps {

inline constexpr uint64_t kCalibrateMaxPixels = uint64_t(1) << 24;
inline constexpr uint64_t kClipMaskBudget = uint64_t(64) << 20;
// Pixel visits (rasterising paints and clips) one calibration may spend; a
// drawing of huge strokes over a large preview gives up with a note instead.
inline constexpr uint64_t kCalibrateMaxWork = uint64_t(1) << 28;

struct PreviewPoint {
  double x = 0, y = 0;
};
using Polyline = std::vector<PreviewPoint>;

// The path in preview pixels, curves cut into 4 to 64 straight pieces.
std::vector<Polyline> flatten_path(const Path& segments, double sx, double sy);

// Rewrites colour attributes of `svg` in place; may append one note.
void calibrate_colors(std::string& svg, const std::vector<PaintRecord>& paints, const std::vector<ClipPath>& clips,
                      std::optional<std::string_view> preview_tiff, const Box& box, bool enabled,
                      std::vector<std::string>& notes, uint64_t max_work = kCalibrateMaxWork);

// Replaces every fill="{old}" and stroke="{old}" in one pass over the
// original text, so a replacement is never replaced again.
std::string replace_colors(std::string_view svg, const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace zvx::eps
