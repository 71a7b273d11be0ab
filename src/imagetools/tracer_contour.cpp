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
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "imagetools/tracer_internal.h"

namespace zvx::imagetools::tracer {
namespace {

// Directions in screen space (y down): right, down, left, up.
constexpr int kDx[4] = {1, 0, -1, 0};
constexpr int kDy[4] = {0, 1, 0, -1};

// Walks one loop from the top side of pixel (x, y), going right, with the
// pixels for which `inside` holds on the right. `on_top` is told of every
// top side walked left to right. `shows(vx, vy, d)` tells whether the crack
// from corner (vx, vy) in direction d shows in the drawing; a point where
// that changes is kept, also on a straight stretch.
template <class Inside, class OnTop, class Shows>
Loop walk_loop(std::uint32_t shape, const Inside& inside, std::int32_t x, std::int32_t y, const OnTop& on_top,
               const Shows& shows) {
  Loop loop{shape, {}, {}};
  std::vector<IPoint>& pts = loop.pts;
  std::vector<bool>& flags = loop.shows;
  std::int32_t vx = x, vy = y;
  int d = 0;
  int last_d = -1;
  int last_shows = -1;
  bool mixed = false;
  do {
    const int f = shows(vx, vy, d);
    if (d != last_d || f != last_shows) {
      mixed = mixed || (last_shows >= 0 && f != last_shows);
      pts.push_back({vx, vy});
      flags.push_back(f);
      last_d = d;
      last_shows = f;
    }
    if (d == 0) on_top(vx, vy);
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
    if (!inside(arx, ary)) d = (d + 1) & 3;
    else if (inside(alx, aly)) d = (d + 3) & 3;
  } while (!(vx == x && vy == y && d == 0));
  // The walk ends where it began; a start point that is no corner (the
  // walk arrives going right) and where what shows does not change is
  // dropped.
  if (last_d == 0 && last_shows == flags[0] && pts.size() > 1) {
    pts.erase(pts.begin());
    flags.erase(flags.begin());
  }
  if (!mixed) flags.clear();
  return loop;
}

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
      auto inside = [&](std::int32_t px, std::int32_t py) { return label_at(px, py) == L; };
      auto on_top = [&](std::int32_t px, std::int32_t py) {
        if (!outlines_only) walked_top[static_cast<std::size_t>(py) * W + px] = true;
      };
      loops.push_back(walk_loop(L, inside, x, y, on_top, [](std::int32_t, std::int32_t, int) { return 1; }));
    }
  }
  return loops;
}

std::vector<Loop> trace_grown_outlines(const Clustering& c, const std::vector<std::uint32_t>& order, int grow) {
  const std::int32_t W = static_cast<std::int32_t>(c.width), H = static_cast<std::int32_t>(c.height);
  constexpr std::uint32_t kNotDrawn = 0xffffffffu;
  std::vector<std::uint32_t> rank(c.shapes.size(), kNotDrawn);
  for (std::uint32_t i = 0; i < order.size(); ++i) rank[order[i]] = i;

  // First pixel in raster order and column span of every shape: where the
  // search for its grown region's first pixel looks.
  struct Extent {
    IPoint first{-1, -1};
    std::int32_t x0 = INT32_MAX, x1 = -1;
  };
  std::vector<Extent> ext(c.shapes.size());
  for (std::int32_t y = 0; y < H; ++y)
    for (std::int32_t x = 0; x < W; ++x) {
      std::uint32_t L = c.label[static_cast<std::size_t>(y) * W + x];
      if (L == kNoShape) continue;
      Extent& e = ext[L];
      if (e.first.y < 0) e.first = {x, y};
      e.x0 = std::min(e.x0, x), e.x1 = std::max(e.x1, x);
    }

  std::vector<Loop> loops;
  loops.reserve(order.size());
  for (std::uint32_t s : order) {
    const std::uint32_t rs = rank[s];
    auto label_at = [&](std::int32_t x, std::int32_t y) {
      return c.label[static_cast<std::size_t>(y) * W + x];
    };
    auto own = [&](std::int32_t x, std::int32_t y) {
      return x >= 0 && y >= 0 && x < W && y < H && label_at(x, y) == s;
    };
    // A pixel of a shape drawn after s, which the grown region may take.
    auto later = [&](std::int32_t x, std::int32_t y) {
      if (x < 0 || y < 0 || x >= W || y >= H) return false;
      std::uint32_t L = label_at(x, y);
      return L != kNoShape && rank[L] != kNotDrawn && rank[L] > rs;
    };
    // The grown region: the shape's pixels and, ring by ring, the pixels of
    // later shapes 4-next to the region so far, so that it stays 4-connected
    // and keeps one outline. Asked only along the walk, so the cost follows
    // the outline's length rather than the shape's box.
    auto within = [&](auto&& self, std::int32_t x, std::int32_t y, int rings) -> bool {
      if (!later(x, y)) return false;
      const std::int32_t nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
      for (int k = 0; k < 4; ++k)
        if (own(nx[k], ny[k])) return true;
      if (rings > 1)
        for (int k = 0; k < 4; ++k)
          if (self(self, nx[k], ny[k], rings - 1)) return true;
      return false;
    };
    auto inside = [&](std::int32_t x, std::int32_t y) {
      return own(x, y) || (grow > 0 && within(within, x, y, grow));
    };
    // The first grown pixel in raster order lies at most `grow` rows above
    // the shape's first pixel, within `grow` columns of the shape's span.
    const Extent& e = ext[s];
    const std::int32_t x0 = std::max(0, e.x0 - grow), x1 = std::min(W - 1, e.x1 + grow);
    std::int32_t sx = -1, sy = -1;
    for (std::int32_t y = std::max(0, e.first.y - grow); y <= e.first.y && sx < 0; ++y)
      for (std::int32_t x = x0; x <= (y == e.first.y ? e.first.x : x1); ++x)
        if (inside(x, y)) {
          sx = x, sy = y;
          break;
        }
    // A crack shows when the pixel outside it is no later shape's: the
    // edge against a shape drawn before, against dropped specks, or on the
    // image's border. Elsewhere the later shape covers it.
    auto shows = [&](std::int32_t vx, std::int32_t vy, int d) -> int {
      switch (d) {
        case 0: return !later(vx, vy - 1);
        case 1: return !later(vx, vy);
        case 2: return !later(vx - 1, vy);
        default: return !later(vx - 1, vy - 1);
      }
    };
    loops.push_back(walk_loop(s, inside, sx, sy, [](std::int32_t, std::int32_t) {}, shows));
  }
  return loops;
}

}  // namespace zvx::imagetools::tracer
