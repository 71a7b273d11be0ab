// Raster-to-vector tracer: an RGBA image becomes SVG text.
//
// Three stages, one file each:
//   tracer_cluster.cpp  pixels -> regions (colour clustering, speckle filter,
//                       key colour for transparent backgrounds)
//   tracer_contour.cpp  regions -> closed boundary loops on the pixel grid
//   tracer_fit.cpp      loops -> pixel outlines, polygons or cubic splines
// and tracer.cpp, which orders the shapes (stacked or cut-out) and writes
// the SVG. Output form: an XML declaration, a generator comment, one `svg`
// (version 1.1, width and height = the image's pixel size, no viewBox) with
// one `path` per shape, each with its fill colour and a translation to the
// shape's top-left corner; the text ends with "</svg>\n".
#pragma once
#include <cstdint>
#include <string>

#include "codec/image.h"
#include "core/result.h"

namespace zvx::imagetools::tracer {

enum class ColorMode { Color, Binary };
enum class Hierarchy { Stacked, Cutout };
enum class Fitting { None, Polygon, Spline };

struct Config {
  ColorMode color_mode = ColorMode::Color;
  Hierarchy hierarchy = Hierarchy::Stacked;
  Fitting fitting = Fitting::Spline;
  /// Shapes of fewer pixels are merged into their closest neighbour.
  std::uint64_t speckle_area = 16;
  /// Low bits dropped per channel before pixels are grouped (0..7).
  int precision_loss = 1;
  /// Neighbouring regions whose mean colours differ by less than this
  /// (sum of the channel differences) merge into one layer; two regions
  /// that are each large already merge under 0.85 of it.
  int layer_difference = 43;
  /// A polygon vertex turning by at least this much (radians) stays sharp.
  double corner_threshold = 70.0 / 180.0 * 3.141592653589793;
  /// A spline piece is at least this long (pixels) before it may be spliced.
  double length_threshold = 7.5;
  /// A smooth run is spliced after turning by this much (radians).
  double splice_threshold = 45.0 / 180.0 * 3.141592653589793;
  /// Newton steps of the curve fit per piece.
  int max_iterations = 10;
  /// Decimal places of the path coordinates.
  int path_precision = 2;
};

/// Images above this many pixels are refused: tracing needs about 60 bytes
/// of working memory per pixel.
inline constexpr std::uint64_t kMaxTracePixels = std::uint64_t{1} << 24;

/// Traces the image. Fails (with the tracer's English text, like the
/// library it stands in for) when no key colour is free or the image is too
/// large.
Result<std::string> trace(const codec::Image& img, const Config& cfg);

}  // namespace zvx::imagetools::tracer
