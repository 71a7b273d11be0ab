// zvx_trace_bench fixtures DIR            logo/photo/pixelart PNGs at 480, 900, 1920 px
// zvx_trace_bench trace IN OUT [REPEAT]   trace IN (file bytes) to OUT; prints "<best ms> <paths>"
// zvx_trace_bench compare A B             prints the mean channel error of two PNGs
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures.h"
#include "imagetools/commands.h"

using namespace zvx;

namespace {

int make_fixtures(const std::string& dir) {
  for (std::uint32_t w : {480u, 900u, 1920u}) {
    const std::pair<const char*, codec::Image> all[] = {
        {"logo", fixtures::logo(w)}, {"photo", fixtures::photo(w)}, {"pixelart", fixtures::pixel_art(w)}};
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
  for (int i = 0; i < repeat; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = imagetools::trace_to_svg(bytes, params());
    auto t1 = std::chrono::steady_clock::now();
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 2;
    }
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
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

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "fixtures" && argc == 3) return make_fixtures(argv[2]);
  if (cmd == "trace" && argc >= 4) return trace(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 1);
  if (cmd == "compare" && argc == 4) return compare(argv[2], argv[3]);
  std::fprintf(stderr, "usage: zvx_trace_bench fixtures DIR | trace IN OUT [REPEAT] | compare A B\n");
  return 64;
}
