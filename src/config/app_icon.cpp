// The application icon, drawn from a few shapes so the executable needs no
// image file: a blue tile holding a white page with a folded corner and three
// coloured blocks, the parts a document is built from.
#include <algorithm>
#include <cmath>

#include "config/app_config.h"

namespace zvx {
namespace {

struct Rgba {
  double r, g, b, a;
};

// Coverage of a rounded rectangle at (x, y): 1 inside, 0 outside.
bool in_round_rect(double x, double y, double x0, double y0, double x1, double y1, double radius) {
  double cx = std::clamp(x, x0 + radius, x1 - radius);
  double cy = std::clamp(y, y0 + radius, y1 - radius);
  double dx = x - cx, dy = y - cy;
  return x >= x0 && x <= x1 && y >= y0 && y <= y1 && dx * dx + dy * dy <= radius * radius;
}

// The page with its top-right corner cut along a diagonal.
bool in_page(double x, double y, double s) {
  double x0 = 0.27 * s, y0 = 0.18 * s, x1 = 0.73 * s, y1 = 0.84 * s, fold = 0.14 * s;
  if (!in_round_rect(x, y, x0, y0, x1, y1, 0.03 * s)) return false;
  return (x1 - x) + (y - y0) >= fold;
}

bool in_fold(double x, double y, double s) {
  double x1 = 0.73 * s, y0 = 0.18 * s, fold = 0.14 * s;
  return x <= x1 && y >= y0 && (x1 - x) + (y - y0) < fold && x >= x1 - fold && y <= y0 + fold &&
         (x - (x1 - fold)) <= (y - y0) + 0.5;
}

Rgba sample(double x, double y, double s) {
  Rgba out{0, 0, 0, 0};
  auto over = [&](Rgba c) {
    double a = c.a + out.a * (1 - c.a);
    if (a <= 0) return;
    out.r = (c.r * c.a + out.r * out.a * (1 - c.a)) / a;
    out.g = (c.g * c.a + out.g * out.a * (1 - c.a)) / a;
    out.b = (c.b * c.a + out.b * out.a * (1 - c.a)) / a;
    out.a = a;
  };
  if (in_round_rect(x, y, 0.04 * s, 0.04 * s, 0.96 * s, 0.96 * s, 0.2 * s)) {
    double t = y / s;  // vertical gradient from the accent blue to a deeper one
    over({(31 - 14 * t) / 255, (111 - 40 * t) / 255, (178 - 50 * t) / 255, 1});
  }
  if (in_page(x, y, s)) over({1, 1, 1, 1});
  if (in_fold(x, y, s)) over({0.80, 0.87, 0.95, 1});
  struct Block {
    double y0, y1, x1;
    Rgba c;
  };
  const Block blocks[] = {
      {0.34, 0.42, 0.62, {0.12, 0.44, 0.70, 1}},
      {0.48, 0.60, 0.66, {0.95, 0.62, 0.18, 1}},
      {0.66, 0.72, 0.58, {0.55, 0.62, 0.70, 1}},
  };
  for (const auto& b : blocks)
    if (in_round_rect(x, y, 0.34 * s, b.y0 * s, b.x1 * s, b.y1 * s, 0.015 * s)) over(b.c);
  return out;
}

}  // namespace

std::vector<std::uint8_t> draw_app_icon(int size) {
  std::vector<std::uint8_t> px(static_cast<size_t>(size) * size * 4);
  constexpr int kSub = 4;  // 4 x 4 supersampling for smooth edges
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          Rgba c = sample(x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub, size);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      size_t i = (static_cast<size_t>(y) * size + x) * 4;
      auto to8 = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
      px[i + 0] = a > 0 ? to8(r / a) : 0;
      px[i + 1] = a > 0 ? to8(g / a) : 0;
      px[i + 2] = a > 0 ? to8(b / a) : 0;
      px[i + 3] = to8(a / (kSub * kSub));
    }
  }
  return px;
}

}  // namespace zvx
