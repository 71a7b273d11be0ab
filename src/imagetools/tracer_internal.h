// Stage interfaces of the tracer (internal to imagetools).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imagetools/tracer.h"

namespace zvx::imagetools::tracer {

/// Label of pixels that belong to no drawn shape (key colour, dropped
/// speckles, the background class of binary tracing).
inline constexpr std::uint32_t kNoShape = 0xffffffffu;

struct Shape {
  std::uint8_t r = 0, g = 0, b = 0;  // mean colour of its pixels
  std::uint32_t area = 0;            // pixels
};

struct Clustering {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> label;  // per pixel: index into shapes, or kNoShape
  std::vector<Shape> shapes;
};

/// Stage 1. Fails only when a key colour is needed and none is free.
Result<Clustering> cluster_image(const codec::Image& img, const Config& cfg);

/// A boundary point on the pixel-corner grid.
struct IPoint {
  std::int32_t x, y;
};

/// One closed boundary: the direction-change points, walked with the shape
/// on the right (clockwise on screen for an outline, counter-clockwise for a
/// hole).
struct Loop {
  std::uint32_t shape;
  std::vector<IPoint> pts;
  /// Empty, or one flag per point: whether the stretch from this point to
  /// the next shows in the drawing. Only a grown outline has both kinds:
  /// where it runs along a shape drawn before it, a dropped speck or the
  /// image's border, it is what shows; where it runs under a later shape,
  /// that shape covers it. The fit keeps the points between the two kinds
  /// as corners, so that simplifying the hidden part never moves the part
  /// that shows.
  std::vector<bool> shows;
};

/// Stage 2. Every shape's outline comes before its holes; with
/// `outlines_only` the holes are not traced at all.
std::vector<Loop> trace_loops(const Clustering& c, bool outlines_only);

/// Stage 2 of stacked tracing: the filled outline of each shape of `order`
/// (the drawing order), grown by up to `grow` rings of pixels into shapes
/// drawn after it. Where two shapes meet, the one below then reaches under
/// the one above, so the curves of the two edges leave no gap between them.
std::vector<Loop> trace_grown_outlines(const Clustering& c, const std::vector<std::uint32_t>& order, int grow);

/// Stage 3: appends the subpath of one loop ("M … Z") to `d`, with the
/// coordinates relative to (ox, oy).
void append_loop_path(const Loop& loop, const Config& cfg, int ox, int oy, std::string& d);

/// Appends v rounded to `decimals` places, without trailing zeros.
void append_number(std::string& out, double v, int decimals);

}  // namespace zvx::imagetools::tracer
