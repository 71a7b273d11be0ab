// Tracer stage 2: boundary loops of the shapes on the pixel-corner grid.
//
// A loop walks the cracks between pixels with its shape on the right. At
// each corner the two pixels ahead decide: ahead-right outside the shape ->
// turn right; ahead-left inside -> turn left; else straight. Turning right
// when only the diagonal pixel is inside keeps diagonal neighbours apart,
// which matches the 4-connected regions of stage 1.
//
// Every loop has at least one crack along the top side of one of its
// shape's pixels, walked left to right, so a raster scan over top sides
// finds every loop once (a bit per pixel remembers the top sides walked).
// The first loop met for a shape starts at its first pixel in raster order
// and is therefore its outline.
#include <vector>

#include "imagetools/tracer_internal.h"

namespace zvx::imagetools::tracer {
namespace {

// Directions in screen space (y down): right, down, left, up.
constexpr int kDx[4] = {1, 0, -1, 0};
constexpr int kDy[4] = {0, 1, 0, -1};

}  // namespace

std::vector<Loop> trace_loops(const Clustering& c, bool outlines_only) {
  const std::int32_t W = static_cast<std::int32_t>(c.width), H = static_cast<std::int32_t>(c.height);
  std::vector<Loop> loops;
  std::vector<bool> has_outline(c.shapes.size(), false);
  std::vector<bool> walked_top;  // only needed when holes are traced
  if (!outlines_only) walked_top.assign(c.label.size(), false);

  auto label_at = [&](std::int32_t x, std::int32_t y) -> std::uint32_t {
    if (x < 0 || y < 0 || x >= W || y >= H) return kNoShape;
    return c.label[static_cast<std::size_t>(y) * W + x];
  };

  for (std::int32_t y = 0; y < H; ++y) {
    for (std::int32_t x = 0; x < W; ++x) {
      std::uint32_t L = c.label[static_cast<std::size_t>(y) * W + x];
      if (L == kNoShape) continue;
      if (label_at(x, y - 1) == L) continue;  // no crack on top
      if (outlines_only) {
        if (has_outline[L]) continue;
      } else if (walked_top[static_cast<std::size_t>(y) * W + x]) {
        continue;
      }
      has_outline[L] = true;

      Loop loop;
      loop.shape = L;
      std::int32_t vx = x, vy = y;
      int d = 0;  // start along the top side of (x, y), going right
      int last_d = -1;
      do {
        if (d != last_d) {
          loop.pts.push_back({vx, vy});
          last_d = d;
        }
        if (d == 0 && !outlines_only) walked_top[static_cast<std::size_t>(vy) * W + vx] = true;
        vx += kDx[d];
        vy += kDy[d];
        // The two pixels ahead of the corner (vx, vy) for direction d.
        std::int32_t arx, ary, alx, aly;
        switch (d) {
          case 0: arx = vx; ary = vy; alx = vx; aly = vy - 1; break;
          case 1: arx = vx - 1; ary = vy; alx = vx; aly = vy; break;
          case 2: arx = vx - 1; ary = vy - 1; alx = vx - 1; aly = vy; break;
          default: arx = vx; ary = vy - 1; alx = vx - 1; aly = vy - 1; break;
        }
        if (label_at(arx, ary) != L) d = (d + 1) & 3;
        else if (label_at(alx, aly) == L) d = (d + 3) & 3;
      } while (!(vx == x && vy == y && d == 0));
      // The walk ends where it began; a start point that is no corner
      // (the walk arrives going right) is dropped.
      if (last_d == 0 && loop.pts.size() > 1) loop.pts.erase(loop.pts.begin());
      loops.push_back(std::move(loop));
    }
  }
  return loops;
}

}  // namespace zvx::imagetools::tracer
