// The application icon, drawn from a few shapes so the executable needs no
// image file: a blue tile holding a white page with a folded corner and three
// coloured blocks, the parts a document is built from.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "config/app_config.h"

namespace zvx {
namespace {

struct Rgba {
  double r, g, b, a;
};

// The drawing, in fractions of the icon's side; the raster sampler and the
// scalable copy both read it, so the two always show the same picture.
constexpr double kTile0 = 0.04, kTile1 = 0.96, kTileRadius = 0.2;
constexpr Rgba kTileTop{31 / 255.0, 111 / 255.0, 178 / 255.0, 1};
constexpr Rgba kTileBottom{17 / 255.0, 71 / 255.0, 128 / 255.0, 1};  // a deeper blue
constexpr double kPageX0 = 0.27, kPageY0 = 0.18, kPageX1 = 0.73, kPageY1 = 0.84, kPageRadius = 0.03, kFold = 0.14;
constexpr Rgba kFoldColour{0.80, 0.87, 0.95, 1};
constexpr double kBlockX0 = 0.34, kBlockRadius = 0.015;
struct Block {
  double y0, y1, x1;
  Rgba c;
};
constexpr Block kBlocks[] = {
    {0.34, 0.42, 0.62, {0.12, 0.44, 0.70, 1}},
    {0.48, 0.60, 0.66, {0.95, 0.62, 0.18, 1}},
    {0.66, 0.72, 0.58, {0.55, 0.62, 0.70, 1}},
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
  double x0 = kPageX0 * s, y0 = kPageY0 * s, x1 = kPageX1 * s, y1 = kPageY1 * s, fold = kFold * s;
  if (!in_round_rect(x, y, x0, y0, x1, y1, kPageRadius * s)) return false;
  return (x1 - x) + (y - y0) >= fold;
}

// The half-pixel edge along the cut.
bool in_fold(double x, double y, double s) {
  double x1 = kPageX1 * s, y0 = kPageY0 * s, fold = kFold * s;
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
  if (in_round_rect(x, y, kTile0 * s, kTile0 * s, kTile1 * s, kTile1 * s, kTileRadius * s)) {
    double t = y / s;  // vertical gradient over the whole side
    over({kTileTop.r + (kTileBottom.r - kTileTop.r) * t, kTileTop.g + (kTileBottom.g - kTileTop.g) * t,
          kTileTop.b + (kTileBottom.b - kTileTop.b) * t, 1});
  }
  if (in_page(x, y, s)) over({1, 1, 1, 1});
  if (in_fold(x, y, s)) over(kFoldColour);
  for (const auto& b : kBlocks)
    if (in_round_rect(x, y, kBlockX0 * s, b.y0 * s, b.x1 * s, b.y1 * s, kBlockRadius * s)) over(b.c);
  return out;
}

std::string hex(Rgba c) {
  char buf[8];
  auto to8 = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", to8(c.r), to8(c.g), to8(c.b));
  return buf;
}

// A number of the 100-unit view box, without trailing zeros.
std::string num(double fraction) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", fraction * 100);
  return buf;
}

std::string round_rect_svg(double x0, double y0, double x1, double y1, double radius, const std::string& fill) {
  return "<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(x1 - x0) + "\" height=\"" + num(y1 - y0) +
         "\" rx=\"" + num(radius) + "\" fill=\"" + fill + "\"/>\n";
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

std::string draw_app_icon_svg() {
  const double x0 = kPageX0, y0 = kPageY0, x1 = kPageX1, y1 = kPageY1, r = kPageRadius, fold = kFold;
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 100 100\">\n"
      "<defs><linearGradient id=\"tile\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"100\">"
      "<stop offset=\"0\" stop-color=\"" + hex(kTileTop) + "\"/><stop offset=\"1\" stop-color=\"" + hex(kTileBottom) +
      "\"/></linearGradient></defs>\n" +
      round_rect_svg(kTile0, kTile0, kTile1, kTile1, kTileRadius, "url(#tile)");
  // The page: rounded corners but the top-right one, which is cut.
  svg += "<path fill=\"#ffffff\" d=\"M" + num(x0 + r) + " " + num(y0) + "H" + num(x1 - fold) + "L" + num(x1) + " " +
         num(y0 + fold) + "V" + num(y1 - r) + "A" + num(r) + " " + num(r) + " 0 0 1 " + num(x1 - r) + " " + num(y1) +
         "H" + num(x0 + r) + "A" + num(r) + " " + num(r) + " 0 0 1 " + num(x0) + " " + num(y1 - r) + "V" +
         num(y0 + r) + "A" + num(r) + " " + num(r) + " 0 0 1 " + num(x0 + r) + " " + num(y0) + "Z\"/>\n";
  svg += "<path fill=\"none\" stroke=\"" + hex(kFoldColour) + "\" stroke-width=\"0.2\" d=\"M" + num(x1 - fold) + " " +
         num(y0) + "L" + num(x1) + " " + num(y0 + fold) + "\"/>\n";
  for (const auto& b : kBlocks) svg += round_rect_svg(kBlockX0, b.y0, b.x1, b.y1, kBlockRadius, hex(b.c));
  return svg + "</svg>\n";
}

}  // namespace zvx
