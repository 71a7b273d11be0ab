// zvx_trace_bench fixtures DIR            logo/photo/pixelart/poster/gradient PNGs at 480, 900, 1920 px
// zvx_trace_bench trace IN OUT [REPEAT]   trace IN (file bytes) to OUT once untimed, then REPEAT times;
//                                         prints "<best ms> <paths>"
// zvx_trace_bench compare A B             prints the mean channel error of two PNGs
// zvx_trace_bench seams SRC RENDER        prints the pixels near white in RENDER but not in SRC
// zvx_trace_bench bgphoto OUT             a 1400 x 1050 photo on a light, grainy backdrop
// zvx_trace_bench transparent PNG         prints the number of fully transparent pixels
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures.h"
#include "imagetools/commands.h"

using namespace zvx;

namespace {

std::uint8_t clamp8(double c) { return static_cast<std::uint8_t>(std::max(0.0, std::min(255.0, std::round(c)))); }

// A flat illustration: bands and wedges of eleven colours that meet each
// other along slanted and curved edges, anti-aliased (4 x 4 samples). Every
// edge is shared by two shapes, which is where stacked tracing can leave
// seams.
codec::Image poster(std::uint32_t w) {
  const std::uint32_t h = w * 3 / 4;
  const std::uint8_t pal[11][3] = {{231, 76, 60},  {46, 204, 113}, {52, 152, 219}, {155, 89, 182},
                                   {241, 196, 15}, {230, 126, 34}, {26, 188, 156}, {52, 73, 94},
                                   {236, 240, 241}, {149, 165, 166}, {192, 57, 43}};
  auto colour_at = [&](double u, double v) {
    double ring = std::hypot(u - 0.5, (v - 0.5) * 0.75);
    if (ring < 0.12) return 8;
    if (ring < 0.22) return int(std::atan2(v - 0.5, u - 0.5) * 3 / M_PI + 3) % 6;
    int band = int((u + 0.6 * v + 0.1 * std::sin(v * 9)) * 5);
    return 6 + (band % 5 + 5) % 5;
  };
  codec::Image img = fixtures::filled(w, h, 0, 0, 0);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      double sum[3] = {0, 0, 0};
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const std::uint8_t* c = pal[colour_at((x + (sx + 0.5) / 4) / w, (y + (sy + 0.5) / 4) / h)];
          for (int k = 0; k < 3; ++k) sum[k] += c[k];
        }
      std::uint8_t* p = img.px(x, y);
      for (int k = 0; k < 3; ++k) p[k] = clamp8(sum[k] / 16);
    }
  return img;
}

// A smooth two-way gradient with a soft vignette and fine grain: many
// layers that each touch two neighbours.
codec::Image gradient(std::uint32_t w) {
  const std::uint32_t h = w * 3 / 4;
  codec::Image img = fixtures::filled(w, h, 0, 0, 0);
  std::uint32_t seed = 4242;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      double u = double(x) / w, v = double(y) / h;
      double vig = 1 - 0.35 * ((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5));
      seed = seed * 1103515245u + 12345u;
      int n = static_cast<int>((seed >> 16) % 7) - 3;
      std::uint8_t* p = img.px(x, y);
      p[0] = clamp8((250 - 180 * u) * vig + n);
      p[1] = clamp8((80 + 150 * v) * vig + n);
      p[2] = clamp8((120 + 100 * u * v) * vig + n);
    }
  return img;
}

// A photo-like subject (the photo fixture) inside a soft-edged ellipse on
// a light, grainy backdrop: what background removal is for.
codec::Image bg_photo() {
  const std::uint32_t w = 1400, h = 1050;
  codec::Image subject = fixtures::photo(w);
  codec::Image img = fixtures::filled(w, h, 0, 0, 0);
  std::uint32_t seed = 99;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      int n = static_cast<int>((seed >> 16) % 5) - 2;
      double dx = (double(x) - w / 2.0) / (w * 0.36), dy = (double(y) - h / 2.0) / (h * 0.36);
      std::uint8_t* p = img.px(x, y);
      if (dx * dx + dy * dy <= 1) {
        const std::uint8_t* s = subject.px(x, std::min<std::uint32_t>(y, subject.height - 1));
        // Darkened so that no subject pixel comes near the backdrop.
        for (int k = 0; k < 3; ++k) p[k] = clamp8(s[k] * 0.7);
      } else {
        p[0] = clamp8(243 + n), p[1] = clamp8(241 + n), p[2] = clamp8(236 + n);
      }
    }
  return img;
}

int make_fixtures(const std::string& dir) {
  for (std::uint32_t w : {480u, 900u, 1920u}) {
    const std::pair<const char*, codec::Image> all[] = {
        {"logo", fixtures::logo(w)},     {"photo", fixtures::photo(w)},     {"pixelart", fixtures::pixel_art(w)},
        {"poster", poster(w)},           {"gradient", gradient(w)}};
    for (const auto& [name, img] : all) {
      std::string path = dir + "/" + name + "-" + std::to_string(w) + ".png";
      if (!fixtures::write_png(path, img)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}

// The configuration of the trace self-test, without a size limit.
imagetools::TraceParams params() {
  imagetools::TraceParams p;
  p.color_mode = "color";
  p.hierarchical = "stacked";
  p.mode = "spline";
  p.filter_speckle = 4;
  p.color_precision = 7;
  p.layer_difference = 43;
  p.corner_threshold = 70;
  p.length_threshold = 7.5;
  p.splice_threshold = 45;
  return p;
}

int trace(const std::string& in, const std::string& out, int repeat) {
  auto bytes = fixtures::read_bytes(in);
  double best = 1e300;
  std::string svg;
  // One untimed trace first: the first in a process pays for the
  // allocator's first pages, which the peer, tracing in a process that has
  // traced before, does not.
  for (int i = -1; i < repeat; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = imagetools::trace_to_svg(bytes, params());
    auto t1 = std::chrono::steady_clock::now();
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 2;
    }
    if (i >= 0) best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    svg = std::move(r).value();
  }
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) return 1;
  std::fwrite(svg.data(), 1, svg.size(), f);
  std::fclose(f);
  std::size_t paths = 0;
  for (std::size_t p = svg.find("<path"); p != std::string::npos; p = svg.find("<path", p + 5)) ++paths;
  std::printf("%.2f %zu\n", best, paths);
  return 0;
}

int compare(const std::string& a, const std::string& b) {
  auto x = codec::decode_image(fixtures::read_bytes(a));
  auto y = codec::decode_image(fixtures::read_bytes(b));
  if (!x || !y) {
    std::fprintf(stderr, "cannot read the images\n");
    return 1;
  }
  std::printf("%.3f\n", fixtures::mean_error(*x, *y));
  return 0;
}

// Pixels where the page shows through the drawing: near white (every
// channel 235 or more, over white) in the render, not near white in the
// source.
int seams(const std::string& src_path, const std::string& render_path) {
  auto src = codec::decode_image(fixtures::read_bytes(src_path));
  auto out = codec::decode_image(fixtures::read_bytes(render_path));
  if (!src || !out || src->width != out->width || src->height != out->height) {
    std::fprintf(stderr, "cannot read the images, or their sizes differ\n");
    return 1;
  }
  auto light = [](const std::uint8_t* p) {
    for (int k = 0; k < 3; ++k)
      if ((p[k] * p[3] + 255.0 * (255 - p[3])) / 255.0 < 235) return false;
    return true;
  };
  std::size_t n = 0;
  for (std::uint32_t y = 0; y < src->height; ++y)
    for (std::uint32_t x = 0; x < src->width; ++x) n += light(out->px(x, y)) && !light(src->px(x, y));
  std::printf("%zu\n", n);
  return 0;
}

int write_bg_photo(const std::string& out) { return fixtures::write_png(out, bg_photo()) ? 0 : 1; }

int transparent(const std::string& path) {
  auto img = codec::decode_image(fixtures::read_bytes(path));
  if (!img) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(codec::count_transparent_pixels(img->rgba)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "fixtures" && argc == 3) return make_fixtures(argv[2]);
  if (cmd == "trace" && argc >= 4) return trace(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 1);
  if (cmd == "compare" && argc == 4) return compare(argv[2], argv[3]);
  if (cmd == "seams" && argc == 4) return seams(argv[2], argv[3]);
  if (cmd == "bgphoto" && argc == 3) return write_bg_photo(argv[2]);
  if (cmd == "transparent" && argc == 3) return transparent(argv[2]);
  std::fprintf(stderr,
               "usage: zvx_trace_bench fixtures DIR | trace IN OUT [REPEAT] | compare A B | seams SRC RENDER |"
               " bgphoto OUT | transparent PNG\n");
  return 64;
}
