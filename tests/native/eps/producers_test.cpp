// Drawings made by real producers on this machine (graphviz, fig2dev on
// xfig library figures without text, cairo through rsvg-convert): our SVG,
// rendered with rsvg-convert, must match Ghostscript's rendering of the same
// EPS pixel for pixel, apart from anti-aliasing along edges.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>

#include "codec/codec.h"
#include "convert/convert.h"
#include "eps_test_files.h"
#include "test_dir.h"

namespace zvx {
namespace {

using test::shell_quote;

// Measures how closely the converter's SVG output agrees with Ghostscript on EPS files written by
// other tools. Each test makes an EPS file in a temporary folder, or skips when a tool is missing,
// and hands it to expect_same_rendering. That converts the file, has both renderers draw PNG
// images at the same resolution, blurs them and counts the pixels that still differ. A test passes
// when that count stays under a small share of the image and the reference is not nearly blank.
constexpr int kDpi = 144;
// Both images are blurred over 3 × 3 pixels first: Ghostscript snaps thin
// strokes to whole pixels where rsvg spreads them over two, which changes
// single pixels a lot but the neighbourhood's ink hardly at all. A pixel
// then differs when a channel is off by more than the tolerance.
constexpr int kChannelTolerance = 48;
// The share is taken of all pixels, white ones included: in an image of 400 × 200 = 80000 pixels,
// up to 800 may differ.
constexpr double kMaxDifferingShare = 0.01;

// The 3 × 3 box average of each channel (edges use the pixels that exist).
std::vector<int> blurred(const codec::Image& img) {
  // Signed 64-bit sizes are needed because the neighbour positions below reach -1; unsigned ones
  // would wrap round to huge values.
  const int64_t w = img.width, h = img.height;
  // Three values a pixel: alpha is dropped, so the result is indexed by 3 while the source is
  // indexed by 4.
  std::vector<int> out(size_t(w * h * 3));
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        int sum = 0, n = 0;
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dx = -1; dx <= 1; ++dx) {
            const int64_t yy = y + dy, xx = x + dx;
            if (yy < 0 || yy >= h || xx < 0 || xx >= w) continue;
            sum += img.rgba[size_t((yy * w + xx) * 4 + ch)], ++n;
          }
        // Dividing by the number of pixels really added keeps the borders from turning darker: n
        // is 9 inside, 6 along an edge and 4 in a corner. It cannot be 0, as the pixel itself
        // always counts.
        out[size_t((y * w + x) * 3 + ch)] = sum / n;
      }
  return out;
}

// Either error is set and the counts stay 0, or error is empty and all three counts are filled in.
// Callers must look at error first.
struct Comparison {
  std::string error;
  uint64_t pixels = 0;
  uint64_t differing = 0;
  uint64_t inked = 0;  // pixels that are not white in Ghostscript's image
};

Result<codec::Image> load_png(const std::string& path) {
  const std::string bytes = test::file_bytes(path);
  // The span only views bytes, which has to stay alive until decoding is done.
  return codec::decode_image(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Comparison compare_with_ghostscript(const test::TestDir& dir, const std::string& eps) {
  Comparison c;
  const std::string file = test::file_bytes(eps);
  eps::ConvertResult r = eps::convert_eps(file, {});
  // A refused conversion ends the comparison with the converter's own message, before any renderer
  // is started.
  if (auto* e = std::get_if<eps::EpsError>(&r)) {
    c.error = eps::eps_error_message(*e);
    return c;
  }
  const eps::Conversion& conv = std::get<eps::Conversion>(r);
  // The names ours.svg, ours.png and gs.png are the same on every call, so several drawings can
  // share one folder only one after another, and an input must not use these names. Checking each
  // tool's exit code before loading keeps an image left by the previous drawing from being
  // compared.
  const std::string svg = dir / "ours.svg";
  test::put_file(svg, std::string(conv.data.begin(), conv.data.end()));
  // Both renderers must get the same resolution, or the size check below fails. At 144 dpi one
  // point is two pixels.
  const std::string dpi = std::to_string(kDpi);
  // The white background matters because an SVG has none of its own, while Ghostscript draws on a
  // white page.
  if (test::run_shell("rsvg-convert -d " + dpi + " -p " + dpi + " -b white " + shell_quote(svg) + " -o " +
                      shell_quote(dir / "ours.png") + " 2>/dev/null") != 0) {
    c.error = "rsvg-convert failed";
    return c;
  }
  // EPSCrop cuts the page to the bounding box, without which the image would have the size of a
  // default page. GraphicsAlphaBits=4 turns on anti-aliasing, so that edges are softened on this
  // side too.
  if (test::run_shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -dEPSCrop -dGraphicsAlphaBits=4 -r" + dpi +
                      " -sOutputFile=" + shell_quote(dir / "gs.png") + " " + shell_quote(eps) + " 2>/dev/null") != 0) {
    c.error = "gs failed";
    return c;
  }
  auto ours = load_png(dir / "ours.png");
  auto theirs = load_png(dir / "gs.png");
  if (!ours || !theirs) {
    c.error = "PNG does not decode";
    return c;
  }
  // The loop below walks both images with one index, which is only valid when width and height
  // agree.
  if (ours->width != theirs->width || ours->height != theirs->height) {
    c.error = "sizes differ: " + std::to_string(ours->width) + "x" + std::to_string(ours->height) + " vs " +
              std::to_string(theirs->width) + "x" + std::to_string(theirs->height);
    return c;
  }
  c.pixels = uint64_t(ours->width) * ours->height;
  const std::vector<int> a = blurred(*ours), b = blurred(*theirs);
  for (size_t i = 0; i < c.pixels; ++i) {
    int worst = 0;
    bool ink = false;
    for (size_t ch = 0; ch < 3; ++ch) {
      worst = std::max(worst, std::abs(a[3 * i + ch] - b[3 * i + ch]));
      // Ink is read from the unblurred image, so that the blur does not count white neighbours of
      // a stroke as drawn.
      ink = ink || theirs->rgba[4 * i + ch] < 250;
    }
    // Take a black stroke one pixel wide, which Ghostscript puts in column 5 and rsvg spreads as
    // grey 127 over columns 5 and 6. Unblurred, both columns are off by about 128. Blurred,
    // columns 4 to 7 read 170, 170, 170, 255 against 212, 169, 169, 212, so the worst gap is 43
    // and nothing is counted.
    c.differing += worst > kChannelTolerance;
    c.inked += ink;
  }
  return c;
}

void expect_same_rendering(const test::TestDir& dir, const std::string& eps) {
  SCOPED_TRACE(eps);
  Comparison c = compare_with_ghostscript(dir, eps);
  // A failed ASSERT leaves only this helper, not the calling test, so the remaining figures are
  // still compared. The trace above adds the file's path to each failure message.
  ASSERT_EQ(c.error, "");
  // Two blank images would agree perfectly, so more than a hundredth of the reference must be
  // inked.
  EXPECT_GT(c.inked, c.pixels / 100) << "the drawing should not be empty";
  EXPECT_LE(double(c.differing), kMaxDifferingShare * double(c.pixels))
      << c.differing << " of " << c.pixels << " pixels differ";
}

bool have_renderers() { return test::have_tool("gs") && test::have_tool("rsvg-convert"); }

TEST(EpsProducers, GraphvizWithoutLabels) {
  if (!have_renderers() || !test::have_tool("dot")) GTEST_SKIP() << "gs, rsvg-convert or dot is missing";
  test::TestDir dir;
  // The empty default label has to come before the first node, since graphviz applies it to nodes
  // created afterwards and would otherwise print their names. Text drawn with show is something
  // the converter does not support.
  test::put_file(dir / "g.dot",
                 "digraph G { node [label=\"\"]; edge [arrowsize=1.2];\n"
                 "a -> b; a -> c; b -> d; c -> d [style=dashed, penwidth=3];\n"
                 "c [shape=box, style=filled, fillcolor=\"#ffcc00\"]; d [shape=doublecircle, color=\"#cc0033\"];\n"
                 "e [shape=hexagon, style=\"filled,bold\", fillcolor=\"#33aa66\"]; d -> e; e -> a [constraint=false]; }\n");
  ASSERT_EQ(test::run_shell("dot -Teps " + shell_quote(dir / "g.dot") + " -o " + shell_quote(dir / "g.eps")), 0);
  expect_same_rendering(dir, dir / "g.eps");
}

TEST(EpsProducers, XfigFiguresWithoutText) {
  if (!have_renderers() || !test::have_tool("fig2dev")) GTEST_SKIP() << "gs, rsvg-convert or fig2dev is missing";
  const std::string lib = "/usr/share/xfig/Libraries/";
  const char* figures[] = {"Arrows/3darrow1.fig", "Computers/terminal.fig", "Buildings/twostory.fig",
                           "Buildings/highrise1.fig", "Flowchart/collate.fig"};
  test::TestDir dir;
  int done = 0;
  for (const char* f : figures) {
    // Figures that are not installed are passed over; the test is skipped only when none of them
    // was found.
    if (!std::filesystem::exists(lib + f)) continue;
    // The running number gives each figure its own EPS file name, apart from the fixed names used
    // by the comparison.
    const std::string eps = dir / (std::to_string(done) + ".eps");
    ASSERT_EQ(test::run_shell("fig2dev -L eps " + shell_quote(lib + f) + " " + shell_quote(eps)), 0) << f;
    expect_same_rendering(dir, eps);
    ++done;
  }
  if (done == 0) GTEST_SKIP() << "the xfig library figures are missing";
}

TEST(EpsProducers, CairoThroughRsvgConvert) {
  if (!have_renderers()) GTEST_SKIP() << "gs or rsvg-convert is missing";
  test::TestDir dir;
  // The shapes bring in a rounded rectangle, a circle, a dashed curve, an even-odd fill and a
  // rotated group, and no text.
  test::put_file(dir / "in.svg",
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"140\">"
                 "<rect x=\"10\" y=\"10\" width=\"90\" height=\"60\" rx=\"8\" fill=\"#3366cc\" stroke=\"#000\" stroke-width=\"3\"/>"
                 "<circle cx=\"150\" cy=\"50\" r=\"35\" fill=\"none\" stroke=\"#cc0000\" stroke-width=\"6\"/>"
                 "<path d=\"M10 120 Q80 80 190 120\" fill=\"none\" stroke=\"green\" stroke-width=\"4\" stroke-dasharray=\"10 5\"/>"
                 "<polygon points=\"120,130 140,95 160,130\" fill=\"#ff9900\" fill-rule=\"evenodd\"/>"
                 "<g transform=\"rotate(20 60 100)\"><rect x=\"40\" y=\"85\" width=\"40\" height=\"20\" fill=\"#999\"/></g>"
                 "</svg>");
  // Here rsvg-convert is the producer, writing EPS through cairo. It later also draws our SVG, but
  // the reference image still comes from Ghostscript.
  ASSERT_EQ(test::run_shell("rsvg-convert -f eps " + shell_quote(dir / "in.svg") + " -o " + shell_quote(dir / "c.eps")), 0);
  expect_same_rendering(dir, dir / "c.eps");
}

}  // namespace
}  // namespace zvx
