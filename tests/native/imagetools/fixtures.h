// Synthetic images for the image tool tests and the tracing benchmark:
// a hard-edged disc, a flat anti-aliased logo, a photo-like image (smooth
// gradients, soft blobs, grain) and blocky pixel art. All deterministic.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/codec.h"

namespace zvx::fixtures {

inline codec::Image filled(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                           std::uint8_t a = 255) {
  codec::Image img = *codec::make_image(w, h);
  for (std::size_t i = 0; i < img.pixel_count(); ++i) {
    img.rgba[i * 4] = r;
    img.rgba[i * 4 + 1] = g;
    img.rgba[i * 4 + 2] = b;
    img.rgba[i * 4 + 3] = a;
  }
  return img;
}

/// White square with a black disc (radius 30 % of the side), no smoothing.
inline codec::Image disc(std::uint32_t side = 200) {
  codec::Image img = filled(side, side, 255, 255, 255);
  double c = side / 2.0, r = side * 0.3;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      double dx = x + 0.5 - c, dy = y + 0.5 - c;
      if (dx * dx + dy * dy <= r * r) {
        std::uint8_t* p = img.px(x, y);
        p[0] = p[1] = p[2] = 0;
      }
    }
  }
  return img;
}

/// Flat shapes in five colours on white, anti-aliased (4 x 4 samples).
inline codec::Image logo(std::uint32_t w) {
  std::uint32_t h = w * 3 / 4;
  codec::Image img = filled(w, h, 255, 255, 255);
  struct Col {
    double r, g, b;
  };
  auto shade = [&](double u, double v) -> Col {  // u, v in 0..1 of the width
    double x = u * 4, y = v * 4;                  // a 4 x 3 design space
    auto in_circle = [&](double cx, double cy, double rad) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad; };
    if (in_circle(1.0, 1.0, 0.28)) return {255, 255, 255};           // hole in the ring
    if (in_circle(1.0, 1.0, 0.6)) return {230, 120, 20};             // orange ring
    if (x > 1.9 && x < 3.6 && y > 0.4 && y < 1.6) {
      bool corner_cut = (x - 1.9 < 0.2 && y - 0.4 < 0.2 && (x - 2.1) * (x - 2.1) + (y - 0.6) * (y - 0.6) > 0.04);
      if (!corner_cut) return {30, 80, 200};                          // blue box
    }
    if (y > 1.9 && y < 2.7 && x > 0.4 + (2.7 - y) * 0.5 && x < 1.6 - (2.7 - y) * 0.5) return {40, 160, 70};  // triangle
    for (int i = 0; i < 3; ++i) {
      if (x > 2.0 && x < 3.6 - i * 0.4 && y > 1.95 + i * 0.3 && y < 2.1 + i * 0.3) return {40, 40, 50};  // text bars
    }
    return {255, 255, 255};
  };
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      double r = 0, g = 0, b = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          Col c = shade((x + (sx + 0.5) / 4) / w, (y + (sy + 0.5) / 4) / w);
          r += c.r, g += c.g, b += c.b;
        }
      }
      std::uint8_t* p = img.px(x, y);
      p[0] = static_cast<std::uint8_t>(std::lround(r / 16));
      p[1] = static_cast<std::uint8_t>(std::lround(g / 16));
      p[2] = static_cast<std::uint8_t>(std::lround(b / 16));
    }
  }
  return img;
}

/// Sky-like vertical gradient, a warm horizontal sweep, soft blobs and grain.
inline codec::Image photo(std::uint32_t w) {
  std::uint32_t h = w * 2 / 3;
  codec::Image img = filled(w, h, 0, 0, 0);
  std::uint32_t seed = 12345;
  auto noise = [&]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % 13) - 6;
  };
  struct Blob {
    double x, y, rad, r, g, b;
  } blobs[] = {{0.3, 0.55, 0.18, 200, 60, 50}, {0.7, 0.4, 0.22, 40, 120, 60}, {0.55, 0.8, 0.12, 240, 220, 120},
               {0.15, 0.2, 0.1, 250, 250, 250}};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      double u = double(x) / w, v = double(y) / h;
      double r = 90 + 120 * v + 30 * u, g = 140 + 60 * v - 20 * u, b = 230 - 150 * v;
      for (const Blob& bl : blobs) {
        double dx = (u - bl.x) * w / h, dy = v - bl.y;
        double k = std::exp(-(dx * dx + dy * dy) / (bl.rad * bl.rad));
        r = r * (1 - k) + bl.r * k;
        g = g * (1 - k) + bl.g * k;
        b = b * (1 - k) + bl.b * k;
      }
      int n = noise();
      std::uint8_t* p = img.px(x, y);
      auto clamp = [](double c) { return static_cast<std::uint8_t>(std::max(0.0, std::min(255.0, std::round(c)))); };
      p[0] = clamp(r + n);
      p[1] = clamp(g + n);
      p[2] = clamp(b + n);
    }
  }
  return img;
}

/// 32 x 24 cells from an eight-colour palette, scaled up without smoothing.
inline codec::Image pixel_art(std::uint32_t w) {
  std::uint32_t h = w * 3 / 4;
  const std::uint8_t pal[8][3] = {{20, 20, 30},   {240, 240, 230}, {200, 40, 40}, {40, 160, 60},
                                  {50, 90, 210},  {240, 200, 40},  {140, 70, 30}, {120, 120, 140}};
  std::uint8_t cells[24][32];
  std::uint32_t seed = 777;
  for (auto& row : cells) {
    for (auto& c : row) {
      seed = seed * 1664525u + 1013904223u;
      c = static_cast<std::uint8_t>((seed >> 24) % 8);
    }
  }
  // Some larger blocks so the art has shapes, not only noise.
  for (int y = 4; y < 12; ++y) for (int x = 5; x < 14; ++x) cells[y][x] = 4;
  for (int y = 14; y < 22; ++y) for (int x = 18; x < 29; ++x) cells[y][x] = 5;
  codec::Image img = filled(w, h, 0, 0, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* c = pal[cells[y * 24 / h][x * 32 / w]];
      std::uint8_t* p = img.px(x, y);
      p[0] = c[0], p[1] = c[1], p[2] = c[2];
    }
  }
  return img;
}

inline bool write_png(const std::string& path, const codec::Image& img) {
  auto png = codec::encode_png(img);
  if (!png) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png->data(), 1, png->size(), f) == png->size();
  return std::fclose(f) == 0 && ok;
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::vector<std::uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  std::uint8_t buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

/// Mean absolute channel difference (0..255) of two images of one size,
/// both composited over white first.
inline double mean_error(const codec::Image& a, const codec::Image& b) {
  if (a.width != b.width || a.height != b.height) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixel_count(); ++i) {
    const std::uint8_t* p = a.rgba.data() + i * 4;
    const std::uint8_t* q = b.rgba.data() + i * 4;
    for (int c = 0; c < 3; ++c) {
      double u = (p[c] * p[3] + 255.0 * (255 - p[3])) / 255.0;
      double v = (q[c] * q[3] + 255.0 * (255 - q[3])) / 255.0;
      sum += std::abs(u - v);
    }
  }
  return sum / (a.pixel_count() * 3.0);
}

}  // namespace zvx::fixtures
