// The tracer on small fixtures: shape counts, layering order, fitting modes,
// the SVG form, keying of transparent pixels.
#include <gtest/gtest.h>

#include <regex>

#include "fixtures.h"
#include "imagetools/tracer.h"

namespace zvx::imagetools::tracer {
namespace {

using fixtures::filled;

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
  return n;
}

std::vector<std::string> fills(const std::string& svg) {
  std::vector<std::string> out;
  std::regex re("fill=\"(#[0-9a-f]{6})\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

std::vector<std::string> path_data(const std::string& svg) {
  std::vector<std::string> out;
  std::regex re("<path d=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

std::string must_trace(const codec::Image& img, const Config& cfg) {
  auto r = trace(img, cfg);
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? *r : std::string();
}

void rect(codec::Image& img, int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      std::uint8_t* p = img.px(x, y);
      p[0] = r, p[1] = g, p[2] = b;
    }
}

TEST(ImageToolsTracer, DocumentForm) {
  std::string svg = must_trace(fixtures::disc(50), Config{});
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<!--"), std::string::npos);
  EXPECT_NE(svg.find("<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"50\">"),
            std::string::npos);
  EXPECT_EQ(svg.find("viewBox"), std::string::npos);
  ASSERT_GE(svg.size(), 7u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  std::regex path_re("<path d=\"[^\"]+\" fill=\"#[0-9a-f]{6}\" transform=\"translate\\(-?\\d+,-?\\d+\\)\"/>");
  EXPECT_EQ(std::distance(std::sregex_iterator(svg.begin(), svg.end(), path_re), std::sregex_iterator()),
            static_cast<long>(count(svg, "<path")));
  // At most two decimals in every coordinate.
  EXPECT_FALSE(std::regex_search(svg, std::regex("\\d\\.\\d{3}")));
}

TEST(ImageToolsTracer, ShapeCountsPerMode) {
  codec::Image disc = fixtures::disc(200);
  struct Case {
    const char* name;
    ColorMode colour;
    Hierarchy layering;
    Fitting fitting;
    std::size_t paths, subpaths;
    std::vector<std::string> fills;
  } cases[] = {
      // Stacked: the white field filled whole, the disc on top.
      {"stacked spline", ColorMode::Color, Hierarchy::Stacked, Fitting::Spline, 2, 2, {"#ffffff", "#000000"}},
      {"stacked polygon", ColorMode::Color, Hierarchy::Stacked, Fitting::Polygon, 2, 2, {"#ffffff", "#000000"}},
      // Cut-out: the white field has the disc as a hole.
      {"cutout pixel", ColorMode::Color, Hierarchy::Cutout, Fitting::None, 2, 3, {"#ffffff", "#000000"}},
      // Binary: only the ink.
      {"binary", ColorMode::Binary, Hierarchy::Stacked, Fitting::Spline, 1, 1, {"#000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config cfg;
    cfg.color_mode = c.colour;
    cfg.hierarchy = c.layering;
    cfg.fitting = c.fitting;
    std::string svg = must_trace(disc, cfg);
    EXPECT_EQ(count(svg, "<path"), c.paths);
    EXPECT_EQ(count(svg, "M"), c.subpaths);
    EXPECT_EQ(fills(svg), c.fills);
  }
}

TEST(ImageToolsTracer, FittingModesUseTheirCommands) {
  codec::Image disc = fixtures::disc(100);
  auto data_of = [&](Fitting f) {
    Config cfg;
    cfg.fitting = f;
    return path_data(must_trace(disc, cfg)).back();  // the disc
  };
  std::string pixel = data_of(Fitting::None), polygon = data_of(Fitting::Polygon), spline = data_of(Fitting::Spline);
  // Pixel outlines: integer corners only, axis-parallel.
  EXPECT_FALSE(std::regex_search(pixel, std::regex("[.C]")));
  EXPECT_EQ(polygon.find('C'), std::string::npos);
  EXPECT_NE(spline.find('C'), std::string::npos);
  // Fewer points the smoother the fit.
  EXPECT_GT(count(pixel, "L"), count(polygon, "L"));
  EXPECT_GT(count(polygon, "L"), count(spline, "C") + count(spline, "L"));
}

TEST(ImageToolsTracer, PixelOutlineOfARectangleIsExact) {
  codec::Image img = filled(10, 8, 255, 255, 255);
  rect(img, 2, 3, 7, 6, 0, 0, 0);
  Config cfg;
  cfg.fitting = Fitting::None;
  cfg.speckle_area = 0;
  std::string svg = must_trace(img, cfg);
  EXPECT_NE(svg.find("<path d=\"M0 0L5 0L5 3L0 3Z\" fill=\"#000000\" transform=\"translate(2,3)\"/>"),
            std::string::npos)
      << svg;
  // A polygon keeps the real corners of a rectangle.
  cfg.fitting = Fitting::Polygon;
  svg = must_trace(img, cfg);
  EXPECT_NE(svg.find("<path d=\"M0 0L5 0L5 3L0 3Z\""), std::string::npos) << svg;
}

TEST(ImageToolsTracer, StackedOrderFollowsNesting) {
  // A thin black ring around a large red disc: the ring has fewer pixels
  // than the disc but must be drawn first, or it would cover it.
  codec::Image img = filled(120, 120, 255, 255, 255);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x) {
      double d = std::hypot(x + 0.5 - 60, y + 0.5 - 60);
      std::uint8_t* p = img.px(x, y);
      if (d < 50) p[0] = 220, p[1] = 20, p[2] = 20;
      else if (d < 54) p[0] = p[1] = p[2] = 0;
    }
  std::string svg = must_trace(img, Config{});
  EXPECT_EQ(fills(svg), (std::vector<std::string>{"#ffffff", "#000000", "#dc1414"}));
}

TEST(ImageToolsTracer, SpeckleFilterDropsSmallShapes) {
  codec::Image img = filled(60, 40, 255, 255, 255);
  rect(img, 5, 5, 8, 8, 0, 0, 0);      // 9 pixels
  rect(img, 20, 5, 24, 9, 0, 0, 200);  // 16 pixels: kept at speckle 16
  rect(img, 40, 20, 45, 25, 200, 0, 0);
  struct Case {
    std::uint64_t area;
    std::size_t paths;
  } cases[] = {{0, 4}, {1, 4}, {9, 4}, {10, 3}, {16, 3}, {17, 2}, {26, 1}};
  for (const Case& c : cases) {
    Config cfg;
    cfg.speckle_area = c.area;
    EXPECT_EQ(count(must_trace(img, cfg), "<path"), c.paths) << "speckle " << c.area;
  }
}

TEST(ImageToolsTracer, LayerDifferenceSetsTheGradientSteps) {
  // A grey ramp 0..255 across 256 columns.
  codec::Image img = filled(256, 20, 0, 0, 0);
  for (std::uint32_t y = 0; y < 20; ++y)
    for (std::uint32_t x = 0; x < 256; ++x) std::fill_n(img.px(x, y), 3, static_cast<std::uint8_t>(x));
  std::size_t last = ~std::size_t{0};
  for (int step : {0, 12, 43, 120, 800}) {
    Config cfg;
    cfg.layer_difference = step;
    std::size_t n = count(must_trace(img, cfg), "<path");
    EXPECT_LT(n, last) << "step " << step;
    last = n;
  }
  EXPECT_EQ(last, 1u);
}

TEST(ImageToolsTracer, LargeRegionsJoinUnderASmallerDifference) {
  // A grey field with a patch `diff` lighter per channel (the layer
  // difference counts the three channels: 43 by default).
  struct Case {
    int patch;  // side of the square patch
    std::uint8_t diff;
    std::size_t paths;
  } cases[] = {
      {30, 10, 1},  // two large regions 30 apart: one layer
      {30, 13, 2},  // 39 apart: two layers, though under the difference
      {8, 13, 1},   // a small patch 39 apart still joins the field
      {30, 15, 2},  // 45 apart: over the difference in any case
  };
  for (const Case& c : cases) {
    codec::Image img = filled(60, 60, 100, 100, 100);
    rect(img, 10, 10, 10 + c.patch, 10 + c.patch, 100 + c.diff, 100 + c.diff, 100 + c.diff);
    EXPECT_EQ(count(must_trace(img, Config{}), "<path"), c.paths) << "patch " << c.patch << " diff " << int(c.diff);
  }
}

TEST(ImageToolsTracer, ALargeShapeTakesTheColourOfMostOfItsPixels) {
  // Three quarters grey 100, a quarter grey 110: one layer, painted with
  // the median, 100 (the mean, 102.5, is further from most pixels).
  codec::Image img = filled(80, 60, 100, 100, 100);
  rect(img, 60, 0, 80, 60, 110, 110, 110);
  EXPECT_EQ(fills(must_trace(img, Config{})), std::vector<std::string>{"#646464"});
}

TEST(ImageToolsTracer, TransparentPixelsAreKeyedOut) {
  codec::Image img = fixtures::disc(80);
  for (std::size_t i = 0; i < img.pixel_count(); ++i) {
    if (img.rgba[i * 4] == 255) img.rgba[i * 4 + 3] = 0;
  }
  std::string svg = must_trace(img, Config{});
  EXPECT_EQ(fills(svg), std::vector<std::string>{"#000000"});
  // Too little transparency (one pixel): no keying, the colour is traced.
  codec::Image one = fixtures::disc(80);
  one.px(0, 0)[3] = 0;
  EXPECT_EQ(count(must_trace(one, Config{}), "<path"), 2u);
  // Binary tracing never keys: it looks at red only.
  Config bin;
  bin.color_mode = ColorMode::Binary;
  EXPECT_EQ(fills(must_trace(img, bin)), std::vector<std::string>{"#000000"});
}

TEST(ImageToolsTracer, TinyAndDegenerateImages) {
  for (auto [w, h] : {std::pair{1u, 1u}, {1u, 7u}, {7u, 1u}, {2u, 2u}}) {
    for (Fitting f : {Fitting::None, Fitting::Polygon, Fitting::Spline}) {
      Config cfg;
      cfg.fitting = f;
      std::string svg = must_trace(filled(w, h, 10, 20, 30), cfg);
      EXPECT_EQ(count(svg, "<path"), 1u) << w << "x" << h;
    }
  }
  EXPECT_FALSE(trace(codec::Image{}, Config{}));
}

TEST(ImageToolsTracer, CheckerboardKeepsDiagonalPixelsApart) {
  // Every pixel its own 4-connected region: 16 shapes, none merged across
  // a diagonal, each outline a unit square.
  codec::Image img = filled(4, 4, 255, 255, 255);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 4; ++x)
      if ((x + y) % 2) std::fill_n(img.px(x, y), 3, 0);
  Config cfg;
  cfg.speckle_area = 0;
  cfg.fitting = Fitting::None;
  cfg.hierarchy = Hierarchy::Cutout;
  std::string svg = must_trace(img, cfg);
  EXPECT_EQ(count(svg, "<path"), 16u);
  EXPECT_EQ(count(svg, "d=\"M0 0L1 0L1 1L0 1Z\""), 16u);
}

}  // namespace
}  // namespace zvx::imagetools::tracer
