// Fidelity: the traced SVG, rendered by librsvg's rsvg-convert, must stay
// close to its source. Skipped where rsvg-convert is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "fixtures.h"
#include "imagetools/commands.h"

namespace zvx::imagetools {
namespace {

bool have_rsvg() { return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0; }

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/zvx-render-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// Traces the image, renders the SVG at the image's size and measures the
// mean channel error against the source.
double traced_error(const codec::Image& src, const TraceParams& p, const std::string& dir, std::size_t* bytes) {
  auto png = codec::encode_png(src);
  auto svg = trace_to_svg(*png, p);
  EXPECT_TRUE(svg) << (svg ? "" : svg.error());
  if (!svg) return 255;
  *bytes = svg->size();
  std::string in = dir + "/t.svg", out = dir + "/t.png";
  std::FILE* f = std::fopen(in.c_str(), "wb");
  std::fwrite(svg->data(), 1, svg->size(), f);
  std::fclose(f);
  std::string cmd = "rsvg-convert -w " + std::to_string(src.width) + " -h " + std::to_string(src.height) + " '" + in +
                    "' -o '" + out + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  auto rendered = codec::decode_image(fixtures::read_bytes(out));
  EXPECT_TRUE(rendered);
  if (!rendered) return 255;
  return fixtures::mean_error(src, *rendered);
}

TEST(ImageToolsRender, TracedImagesStayCloseToTheirSource) {
  if (!have_rsvg()) GTEST_SKIP() << "rsvg-convert is not installed";
  TempDir dir;
  // Limits, in mean channel error out of 255 (composited over white):
  // - the flat logo has five colours and smooth edges: only the
  //   anti-aliased rims differ, so a few units at most;
  // - the photo-like image is reduced to layers 43 apart (the default
  //   gradient step), so half a step is expected at worst in a smooth
  //   gradient; grain adds its own +-6.
  struct Case {
    const char* name;
    codec::Image img;
    const char* mode;
    double limit;
  } cases[] = {
      {"logo spline", fixtures::logo(480), "spline", 2.5},
      {"logo polygon", fixtures::logo(480), "polygon", 2.5},
      {"photo spline", fixtures::photo(480), "spline", 12.0},
      {"pixel art pixel", fixtures::pixel_art(320), "pixel", 0.5},
      // Every edge of pixel art is straight and on the pixel grid, so the
      // stacked splines reproduce it exactly: where a shape reaches under
      // a later neighbour, the edge it shows beside an earlier one must
      // not slant (it did, by up to a pixel: an error of 0.75).
      {"pixel art spline", fixtures::pixel_art(320), "spline", 0.05},
  };
  for (const Case& c : cases) {
    TraceParams p;
    p.mode = c.mode;
    std::size_t bytes = 0;
    double err = traced_error(c.img, p, dir.path, &bytes);
    std::printf("[ render ] %-16s error %.2f  svg %zu bytes\n", c.name, err, bytes);
    EXPECT_LT(err, c.limit) << c.name;
  }
}

// Stacked shapes reach under their neighbours, so the page never shows
// through where two shapes meet: the render has (almost) no near-white
// pixel where the source has none.
TEST(ImageToolsRender, StackedShapesLeaveNoSeams) {
  if (!have_rsvg()) GTEST_SKIP() << "rsvg-convert is not installed";
  TempDir dir;
  const codec::Image src = fixtures::photo(480);
  auto png = codec::encode_png(src);
  TraceParams p;  // stacked colour splines
  auto svg = trace_to_svg(*png, p);
  ASSERT_TRUE(svg) << svg.error();
  std::string in = dir.path + "/s.svg", out = dir.path + "/s.png";
  std::FILE* f = std::fopen(in.c_str(), "wb");
  std::fwrite(svg->data(), 1, svg->size(), f);
  std::fclose(f);
  ASSERT_EQ(std::system(("rsvg-convert -w 480 -h 320 '" + in + "' -o '" + out + "'").c_str()), 0);
  auto rendered = codec::decode_image(fixtures::read_bytes(out));
  ASSERT_TRUE(rendered);
  auto light = [](const std::uint8_t* q) {
    for (int k = 0; k < 3; ++k)
      if ((q[k] * q[3] + 255.0 * (255 - q[3])) / 255.0 < 235) return false;
    return true;
  };
  std::size_t seams = 0;
  for (std::uint32_t y = 0; y < src.height; ++y)
    for (std::uint32_t x = 0; x < src.width; ++x) seams += light(rendered->px(x, y)) && !light(src.px(x, y));
  // Only the outer rim of the picture may lose coverage to the curves.
  EXPECT_LE(seams, src.width + src.height) << seams << " seam pixels";
}

}  // namespace
}  // namespace zvx::imagetools
