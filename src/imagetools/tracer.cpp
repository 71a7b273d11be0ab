// Tracer driver: shape order and the SVG document.
//
// Stacked: each shape is drawn as its filled outline, holes included, from
// the largest filled outline to the smallest. A shape that sits in a hole of
// another has a smaller filled outline than that hole's owner, so it is
// drawn later, on top. Each outline is then grown by kStackGrow pixels into
// the shapes drawn after it: two neighbours' fitted curves never meet
// exactly, and without the overlap the page would show through between them
// as a thin light seam. What is visible does not change, since the grown
// part lies under shapes painted later.
// Cut-out (and binary): each shape is drawn with its holes as further
// subpaths (opposite winding, non-zero fill), so no shape covers another.
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "imagetools/tracer_internal.h"

namespace zvx::imagetools::tracer {
namespace {

// Rings of pixels a stacked shape reaches under the shapes above it: the
// staircase smoothing and the fit move an edge by up to about a pixel, on
// each of the two sides.
constexpr int kStackGrow = 2;

double ring_area(const std::vector<IPoint>& p) {
  double a = 0;
  for (std::size_t i = 0, n = p.size(); i < n; ++i) {
    const IPoint& u = p[i];
    const IPoint& v = p[(i + 1) % n];
    a += double(u.x) * v.y - double(v.x) * u.y;
  }
  return a / 2;
}

}  // namespace

Result<std::string> trace(const codec::Image& img, const Config& cfg) {
  if (img.width == 0 || img.height == 0) return fail("image is empty");
  if (img.pixel_count() > kMaxTracePixels) {
    return fail("image too large to trace (" + std::to_string(img.width) + "x" + std::to_string(img.height) +
                ", at most " + std::to_string(kMaxTracePixels) + " pixels)");
  }
  auto clustered = cluster_image(img, cfg);
  if (!clustered) return clustered.failure();
  const Clustering& c = *clustered;

  const bool stacked = cfg.hierarchy == Hierarchy::Stacked && cfg.color_mode == ColorMode::Color;
  std::vector<Loop> loops = trace_loops(c, stacked);

  // Loops per shape; the first one of each shape is its outline.
  std::vector<std::vector<std::uint32_t>> of_shape(c.shapes.size());
  for (std::uint32_t i = 0; i < loops.size(); ++i) of_shape[loops[i].shape].push_back(i);

  std::vector<std::uint32_t> order;
  std::vector<double> filled(c.shapes.size(), 0);
  for (std::uint32_t s = 0; s < c.shapes.size(); ++s) {
    if (of_shape[s].empty()) continue;
    filled[s] = ring_area(loops[of_shape[s][0]].pts);
    order.push_back(s);
  }
  if (stacked) {
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return filled[a] > filled[b]; });
    loops = trace_grown_outlines(c, order, kStackGrow);
    for (auto& of : of_shape) of.clear();
    for (std::uint32_t i = 0; i < loops.size(); ++i) of_shape[loops[i].shape].push_back(i);
  }

  std::string svg;
  svg.reserve(1024 + loops.size() * 64);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<!-- Generator: Zentrivox tracer -->\n";
  svg += "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(c.width) +
         "\" height=\"" + std::to_string(c.height) + "\">\n";
  std::string d;
  for (std::uint32_t s : order) {
    const Shape& sh = c.shapes[s];
    const std::vector<IPoint>& outline = loops[of_shape[s][0]].pts;
    int ox = outline[0].x, oy = outline[0].y;
    for (const IPoint& p : outline) ox = std::min(ox, p.x), oy = std::min(oy, p.y);
    d.clear();
    for (std::uint32_t li : of_shape[s]) append_loop_path(loops[li], cfg, ox, oy, d);
    char fill[8];
    std::snprintf(fill, sizeof fill, "#%02x%02x%02x", sh.r, sh.g, sh.b);
    svg += "<path d=\"";
    svg += d;
    svg += "\" fill=\"";
    svg += fill;
    svg += "\" transform=\"translate(";
    svg += std::to_string(ox);
    svg += ',';
    svg += std::to_string(oy);
    svg += ")\"/>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace zvx::imagetools::tracer
