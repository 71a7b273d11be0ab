// Colour calibration against the preview: the checks, the sampling rule and
// the one-pass rewriting of colours.
#include <gtest/gtest.h>

#include <array>

#include "calibrate/calibrate.h"
#include "svg/svg_writer.h"
#include "fixtures.h"
#include "graphics_test_util.h"

namespace zvx::eps {
namespace {

// A W × H preview, white, with rectangles of given colours (pixels).
struct Preview {
  uint32_t w, h;
  std::string rgb;
  Preview(uint32_t w_, uint32_t h_) : w(w_), h(h_), rgb(size_t(w_) * h_ * 3, char(255)) {}
  Preview& rect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t r, uint8_t g, uint8_t b) {
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) {
        size_t at = (size_t(y) * w + x) * 3;
        rgb[at] = char(r), rgb[at + 1] = char(g), rgb[at + 2] = char(b);
      }
    return *this;
  }
  std::string tiff() const { return test::rgb_tiff(w, h, rgb); }
};

struct Calibrated {
  std::string svg;
  std::vector<std::string> notes;
};

// Draws the program on a 100 × 100 point page and calibrates it.
Calibrated calibrate(const std::string& program, const std::string& tiff, uint64_t max_work = kCalibrateMaxWork) {
  test::Drawn d = test::draw(program);
  Calibrated c{d.svg, {}};
  calibrate_colors(c.svg, d.canvas.paint_records, d.canvas.clip_paths, std::string_view(tiff), Box{0, 0, 100, 100}, true,
                   c.notes, max_work);
  return c;
}

// A 1 pt = 1 px page; rectfill takes user coordinates (y up).
const char* kRed5 = "1 0 0 setrgbcolor 10 85 5 5 rectfill";

TEST(EpsCalibrate, Checks) {
  const std::string prog = kRed5;
  EXPECT_EQ(calibrate(prog, Preview(3, 100).tiff()).notes,
            std::vector<std::string>{"色補正は行いませんでした（プレビューが小さすぎます）"});
  EXPECT_EQ(calibrate(prog, Preview(200, 100).tiff()).notes,
            std::vector<std::string>{"色補正は行いませんでした（プレビューの縦横比（200×100）が BoundingBox（100.0×100.0）と合いません）"});
  auto aspect_refused = [&](uint32_t w) {
    auto notes = calibrate(prog, Preview(w, 100).tiff()).notes;
    return notes.size() == 1 && notes[0].find("縦横比") != std::string::npos;
  };
  EXPECT_FALSE(aspect_refused(107));
  EXPECT_TRUE(aspect_refused(108));
  EXPECT_FALSE(aspect_refused(92));
  // Preconditions fail silently: no preview, a broken one, no paint, off.
  test::Drawn d = test::draw(prog);
  std::vector<std::string> notes;
  std::string svg = d.svg;
  calibrate_colors(svg, d.canvas.paint_records, d.canvas.clip_paths, std::nullopt, Box{0, 0, 100, 100}, true, notes);
  calibrate_colors(svg, d.canvas.paint_records, d.canvas.clip_paths, std::string_view("II*\0"), Box{0, 0, 100, 100}, true, notes);
  const std::string tiff = Preview(100, 100).rect(10, 10, 15, 15, 0, 0, 255).tiff();
  calibrate_colors(svg, d.canvas.paint_records, d.canvas.clip_paths, std::string_view(tiff), Box{0, 0, 100, 100}, false, notes);
  calibrate_colors(svg, {}, {}, std::string_view(tiff), Box{0, 0, 100, 100}, true, notes);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(svg, d.svg);
  // A page of height 0 counts as too small.
  calibrate_colors(svg, d.canvas.paint_records, d.canvas.clip_paths, std::string_view(tiff), Box{0, 0, 100, 0}, true, notes);
  EXPECT_EQ(notes, std::vector<std::string>{"色補正は行いませんでした（プレビューが小さすぎます）"});
}

// A 100 × 100 one-sample preview: white, with the 5 × 5 square of kRed5 in
// sample value `ink`; Photometric 0 and 1 are grey, 3 a palette whose
// entry 1 is `palette_ink`.
std::string one_sample_tiff(uint32_t photometric, uint8_t ink, std::array<uint8_t, 3> palette_ink = {}) {
  std::string px(100 * 100, char(photometric == 0 ? 0 : photometric == 3 ? 0 : 255));
  for (uint32_t y = 10; y < 15; ++y)
    for (uint32_t x = 10; x < 15; ++x) px[y * 100 + x] = char(ink);
  std::vector<test::TiffTag> tags = {{256, 3, {100}}, {257, 3, {100}}, {258, 3, {8}}, {262, 3, {photometric}},
                                     {273, 4, {8}}, {277, 3, {1}}, {279, 4, {uint32_t(px.size())}}};
  if (photometric == 3) {
    std::vector<uint32_t> map(3 * 256, 0);
    for (int ch = 0; ch < 3; ++ch) map[size_t(ch) * 256] = 0xFFFF, map[size_t(ch) * 256 + 1] = palette_ink[ch] * 257u;
    tags.push_back({320, 3, map});
  }
  return test::make_tiff(tags, px);
}

TEST(EpsCalibrate, APreviewWithoutColourIsNotUsed) {
  const std::vector<std::string> refused{"色補正は行いませんでした（プレビューに色がありません）"};
  struct Case {
    const char* what;
    std::string tiff;
    bool calibrates;
  };
  const Case cases[] = {
      {"grey, black is zero", one_sample_tiff(1, 76), false},
      {"grey, white is zero", one_sample_tiff(0, 255 - 76), false},
      {"bilevel black", one_sample_tiff(1, 0), false},
      {"palette of greys", one_sample_tiff(3, 1, {76, 76, 76}), false},
      {"palette with a colour", one_sample_tiff(3, 1, {254, 1, 2}), true},
  };
  for (const Case& c : cases) {
    Calibrated r = calibrate(kRed5, c.tiff);
    if (c.calibrates) {
      EXPECT_NE(r.svg.find("fill=\"#fe0102\""), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(r.notes, refused) << c.what;
      EXPECT_NE(r.svg.find("fill=\"#ff0000\""), std::string::npos) << c.what;
    }
  }
}

TEST(EpsCalibrate, SamplingNeedsNineSamePixels) {
  struct S { uint32_t side; bool examined; };
  const S cases[] = {{2, false}, {4, false}, {5, true}};
  for (const S& c : cases) {
    const std::string prog = "1 0 0 setrgbcolor 10 " + std::to_string(90 - c.side) + " " + std::to_string(c.side) + " " +
                             std::to_string(c.side) + " rectfill";
    Calibrated r = calibrate(prog, Preview(100, 100).rect(10, 10, 10 + c.side, 10 + c.side, 254, 1, 2).tiff());
    EXPECT_EQ(r.svg.find("#fe0102") != std::string::npos, c.examined) << c.side;
    EXPECT_EQ(r.notes.size(), c.examined ? 1u : 0u) << c.side;
  }
}

TEST(EpsCalibrate, AveragesEverySampledPixel) {
  // A 61 × 12 fill over a preview whose every pixel differs: the new
  // colour is the mean of the 59 × 10 pixels inside its border, rows that
  // are summed 16, 8 and single pixels at a time.
  Preview pv(100, 100);
  uint64_t sum[3] = {0, 0, 0};
  for (uint32_t y = 10; y < 22; ++y)
    for (uint32_t x = 10; x < 71; ++x) {
      const uint8_t c[3] = {uint8_t(x * 5), uint8_t(y * 20), uint8_t(x * 3 + y * 7)};
      pv.rect(x, y, x + 1, y + 1, c[0], c[1], c[2]);
      if (x > 10 && x < 70 && y > 10 && y < 21)
        for (int k = 0; k < 3; ++k) sum[k] += c[k];
    }
  const unsigned n = 59 * 10;
  const std::string want = svg_color_bytes(unsigned(sum[0] / n), unsigned(sum[1] / n), unsigned(sum[2] / n));
  Calibrated r = calibrate("1 0 0 setrgbcolor 10 78 61 12 rectfill", pv.tiff());
  EXPECT_NE(r.svg.find("fill=\"" + want + "\""), std::string::npos) << want << "\n" << r.svg;
}

TEST(EpsCalibrate, ManyFills) {
  // Fills are numbered in two bytes while they fit and in four beyond:
  // the last fill, the one sampled, on both sides of the boundary.
  const std::string tiff = Preview(100, 100).rect(10, 10, 15, 15, 254, 1, 2).tiff();
  for (int before : {65532, 65533, 65534, 70000}) {
    const std::string prog =
        "1 1 " + std::to_string(before) + " {pop 0 0 0.1 0.1 rectfill} for 1 0 0 setrgbcolor 10 85 5 5 rectfill";
    Calibrated r = calibrate(prog, tiff);
    EXPECT_NE(r.svg.find("fill=\"#fe0102\""), std::string::npos) << before;
    EXPECT_EQ(r.notes, std::vector<std::string>{"色を EPS 内のプレビュー画像に合わせて補正しました（2 色中 1 色）"}) << before;
  }
}

TEST(EpsCalibrate, RewritesEveryAttributeOfAColour) {
  // Two red fills, a red stroke (sharing the colour) and a blue stroke no
  // fill shares; the preview shows the fills as 254, 1, 2.
  const std::string prog =
      "1 0 0 setrgbcolor 10 80 10 10 rectfill 40 80 10 10 rectfill 0 0 moveto 5 5 lineto stroke "
      "0 0 1 setrgbcolor 90 0 moveto 95 5 lineto stroke";
  Calibrated r = calibrate(prog, Preview(100, 100).rect(10, 10, 20, 20, 254, 1, 2).rect(40, 10, 50, 20, 254, 1, 2).tiff());
  EXPECT_EQ(r.svg.find("#ff0000"), std::string::npos);
  EXPECT_NE(r.svg.find("stroke=\"#fe0102\""), std::string::npos);
  EXPECT_NE(r.svg.find("stroke=\"#0000ff\""), std::string::npos);
  EXPECT_EQ(r.notes, std::vector<std::string>{"色を EPS 内のプレビュー画像に合わせて補正しました（2 色中 1 色）"});
  // A colour that already matches adds no note although it was examined.
  EXPECT_TRUE(calibrate(kRed5, Preview(100, 100).rect(10, 10, 15, 15, 255, 0, 0).tiff()).notes.empty());
}

TEST(EpsCalibrate, StrokesClipsAndOrder) {
  const std::string tiff = Preview(100, 100).rect(10, 10, 40, 40, 200, 0, 0).tiff();
  // A stroke over the fill takes the pixels near it; a fill after it takes
  // them back. Either way the rest of the fill is still sampled.
  const std::string fill = "1 0 0 setrgbcolor 10 60 30 30 rectfill ";
  const std::string stroke = "gsave 0 1 0 setrgbcolor 10 setlinewidth 10 75 moveto 40 75 lineto stroke grestore ";
  EXPECT_NE(calibrate(fill + stroke, tiff).svg.find("fill=\"#c80000\""), std::string::npos);
  EXPECT_NE(calibrate(stroke + fill, tiff).svg.find("fill=\"#c80000\""), std::string::npos);
  // A fill inside a clip contributes only inside the clip; inside the clip
  // of an empty path it contributes nothing.
  const std::string clipped = "gsave 10 60 30 30 rectclip 1 0 0 setrgbcolor 0 0 100 100 rectfill grestore";
  EXPECT_NE(calibrate(clipped, tiff).svg.find("fill=\"#c80000\""), std::string::npos);
  // Nested clips: the inner one leaves only its own square.
  const std::string nested =
      "gsave 0 0 100 100 rectclip 10 60 30 30 rectclip 20 70 5 5 rectclip 1 0 0 setrgbcolor 0 0 100 100 rectfill grestore";
  EXPECT_NE(calibrate(nested, tiff).svg.find("fill=\"#c80000\""), std::string::npos);
  const std::string outside = "gsave 50 0 50 50 rectclip 60 10 20 20 rectclip 1 0 0 setrgbcolor 0 0 100 100 rectfill grestore";
  EXPECT_EQ(calibrate(outside, tiff).svg.find("#c80000"), std::string::npos);
  const std::string hidden = "gsave [] rectclip 1 0 0 setrgbcolor 0 0 100 100 rectfill grestore";
  EXPECT_EQ(calibrate(hidden, tiff).svg.find("#c80000"), std::string::npos);
}

TEST(EpsCalibrate, ReplacementsDoNotChain) {
  // Red areas look green in the preview and green areas blue: red becomes
  // green and green becomes blue, never red becoming blue.
  const std::string prog = "1 0 0 setrgbcolor 10 80 10 10 rectfill 0 1 0 setrgbcolor 40 80 10 10 rectfill";
  Calibrated r = calibrate(prog, Preview(100, 100).rect(10, 10, 20, 20, 0, 255, 0).rect(40, 10, 50, 20, 0, 0, 255).tiff());
  EXPECT_NE(r.svg.find("M10 20L20 20L20 10L10 10Z\" fill=\"#00ff00\""), std::string::npos) << r.svg;
  EXPECT_NE(r.svg.find("M40 20L50 20L50 10L40 10Z\" fill=\"#0000ff\""), std::string::npos) << r.svg;
  EXPECT_EQ(replace_colors("a fill=\"#111111\" stroke=\"#111111\" x=\"#111111\" fill=\"#222222\"",
                           {{"#111111", "#222222"}, {"#222222", "#333333"}}),
            "a fill=\"#222222\" stroke=\"#222222\" x=\"#111111\" fill=\"#333333\"");
}

TEST(EpsCalibrate, GivesUpOnTooMuchWork) {
  // Page-wide strokes beyond the work budget: a note, not a hang. Each
  // segment's box (the whole 100 × 100 preview) counts, also for strokes
  // drawn before any fill, whose pixels are never visited: lines, closed
  // paths and curves (cut into 4 to 64 pieces).
  struct Case {
    const char* path;
    int strokes;
    bool gives_up;
  };
  const Case cases[] = {
      {"0 0 moveto 100 100 lineto", 30, true},
      {"0 0 moveto 100 100 lineto", 19, false},
      {"0 0 moveto 100 100 lineto 0 100 lineto closepath", 7, true},
      {"0 0 moveto 100 100 lineto 0 100 lineto closepath", 6, false},
      {"0 0 moveto 0 50 50 100 100 100 curveto", 1, true},  // 64 pieces
      {"0 0 moveto 1 0 2 0 3 0 curveto", 5, true},           // 4 pieces
      {"0 0 moveto 1 0 2 0 3 0 curveto", 4, false},
  };
  const std::vector<std::string> gave_up{"色補正は行いませんでした（描画が複雑すぎます）"};
  for (const Case& c : cases) {
    const std::string prog = "1e5 setlinewidth 1 1 " + std::to_string(c.strokes) + " {pop " + c.path +
                             " stroke} for 10 80 5 5 rectfill";
    Calibrated r = calibrate(prog, Preview(100, 100).tiff(), 20 * 100 * 100);
    EXPECT_EQ(r.notes == gave_up, c.gives_up) << c.path << " × " << c.strokes;
  }
}

TEST(EpsCalibrate, FlattenPath) {
  Path p = {{SegKind::MoveTo, {0, 0}, {}, {}},
            {SegKind::CurveTo, {0, 0}, {0, 0}, {1, 0}},
            {SegKind::ClosePath, {}, {}, {}},
            {SegKind::MoveTo, {5, 5}, {}, {}},
            {SegKind::LineTo, {5, 5}, {}, {}},
            {SegKind::CurveTo, {100, 0}, {200, 0}, {300, 0}}};
  std::vector<Polyline> lines = flatten_path(p, 1, 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 6u);   // start, 4 curve points, start again
  EXPECT_EQ(lines[1].size(), 66u);  // 2 points, then 64 curve points (the cap)
}

}  // namespace
}  // namespace zvx::eps
