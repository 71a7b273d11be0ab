// The two commands through the real command table: payload rule, preparation
// pipeline, parameter texts and the failure messages.
#include <gtest/gtest.h>

#include <regex>

#include "codec/base64.h"
#include "fixtures.h"
#include "imagetools/commands.h"
#include "router/command_table.h"

namespace zvx {
// Drives the commands end to end: a test encodes a synthetic image as base64 PNG, puts it into a
// full argument object, changes single keys and calls the command by name through the fixture's
// table. The trace and bg helpers unwrap the result, so the tests judge SVG text by counting
// substrings, or the decoded pixels of the returned PNG. The commands must be bound before the
// first call; the fixture's constructor does that, and gtest builds a new fixture, with its own
// table, for each test.
void bind_imagetools_commands(CommandTable&);
namespace {

std::string png_b64(const codec::Image& img) { return codec::base64_encode(*codec::encode_png(img)); }

// A complete trace call, which tests copy and change key by key. Leaving a key out can fail the
// call, as grayscale shows further down; maxSize is optional and therefore absent here.
Json trace_args(const std::string& image) {
  return Json{{"imageBase64", image},  {"colorMode", "color"},   {"hierarchical", "stacked"},
              {"mode", "polygon"},     {"filterSpeckle", 4},     {"colorPrecision", 7},
              {"layerDifference", 43}, {"cornerThreshold", 70},  {"lengthThreshold", 7.5},
              {"spliceThreshold", 45}, {"removeBg", false},      {"bgTolerance", 13},
              {"grayscale", false}};
}

Json bg_args(const std::string& image) {
  return Json{{"imageBase64", image}, {"tolerance", 13}, {"feather", true}, {"grayscale", false}};
}

class ImageToolsCommands : public testing::Test {
 protected:
  ImageToolsCommands() { bind_imagetools_commands(table); }
  Result<Json> call(const char* name, const Json& args) { return table.call(name, args, ctx); }
  // Uses EXPECT because ASSERT cannot return from a function with a result. A failed call yields
  // an empty string, so the caller's counts drop to 0 and the test goes on.
  std::string trace(const Json& args) {
    auto r = call("trace_image_to_svg", args);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? r->get<std::string>() : std::string();
  }
  // Returns an empty image on failure, so callers must assert the width before they touch a pixel.
  codec::Image bg(const Json& args) {
    auto r = call("remove_bg_to_png", args);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    if (!r) return {};
    std::string url = r->get<std::string>();
    // With start position 0, rfind can match only at the front, which makes this a starts-with
    // check.
    EXPECT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
    auto img = codec::decode_image(*codec::decode_base64_payload(url));
    EXPECT_TRUE(img);
    return img ? *img : codec::Image{};
  }
  CommandTable table;
  CommandContext ctx;
};

// Counts matches that do not overlap. The searched text must not be empty: the position would then
// advance by 0 and the loop would not end.
std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
  return n;
}

TEST_F(ImageToolsCommands, PayloadForms) {
  std::string b64 = png_b64(fixtures::disc(40));
  EXPECT_EQ(count(trace(trace_args(b64)), "<path"), 2u);
  EXPECT_EQ(count(trace(trace_args("data:image/png;base64," + b64)), "<path"), 2u);

  // Four bytes encode to eight characters, the last two being padding; cutting those leaves
  // "AQIDBA", which must be refused.
  std::string unpadded = codec::base64_encode(std::vector<std::uint8_t>{1, 2, 3, 4});  // "AQIDBA=="
  unpadded.resize(unpadded.size() - 2);
  struct Case {
    std::string image, prefix;
  } failures[] = {
      {unpadded, "base64 デコードに失敗しました: "},
      {b64.substr(0, 20) + "\n" + b64.substr(20), "base64 デコードに失敗しました: "},
      {codec::base64_encode(std::vector<std::uint8_t>{'h', 'i', '!', '?'}), "画像を読み込めません: "},
      {"", "画像を読み込めません: "},
  };
  for (const Case& c : failures) {
    for (const char* name : {"trace_image_to_svg", "remove_bg_to_png"}) {
      auto r = call(name, std::string(name) == "remove_bg_to_png" ? bg_args(c.image) : trace_args(c.image));
      ASSERT_FALSE(r) << name;
      // Only the start of the message is fixed here: it tells a payload that is not base64 from
      // one that decodes but holds no image.
      EXPECT_EQ(r.error().rfind(c.prefix, 0), 0u) << name << ": " << r.error();
    }
  }
}

TEST_F(ImageToolsCommands, MaxSizeShrinksButNeverEnlarges) {
  std::string big = png_b64(fixtures::filled(2000, 1000, 40, 50, 60));
  std::string mid = png_b64(fixtures::filled(1000, 500, 40, 50, 60));
  std::string small = png_b64(fixtures::filled(300, 200, 40, 50, 60));
  // The longer side is brought down to maxSize and the other follows: 2000 x 1000 at 900 gives 900
  // x 450. Both 0 and null mean no limit, and 300 x 200 is already below 900.
  struct Case {
    const std::string* image;
    Json max;
    const char* size;
  } cases[] = {
      {&big, 900, "width=\"900\" height=\"450\""},   {&mid, 0, "width=\"1000\" height=\"500\""},
      {&mid, nullptr, "width=\"1000\" height=\"500\""}, {&small, 900, "width=\"300\" height=\"200\""},
  };
  for (const Case& c : cases) {
    Json args = trace_args(*c.image);
    args["maxSize"] = c.max;
    EXPECT_NE(trace(args).find(c.size), std::string::npos) << c.max;
  }
  Json args = bg_args(big);
  args["maxSize"] = 900;
  codec::Image out = bg(args);
  EXPECT_EQ(out.width, 900u);
  EXPECT_EQ(out.height, 450u);
}

TEST_F(ImageToolsCommands, ParameterTextsAreExactAndCaseSensitive) {
  std::string disc = png_b64(fixtures::disc(60));
  // Starts from fresh arguments on each call, so one changed key does not carry over into the next
  // check.
  auto with = [&](const char* key, const char* value) {
    Json a = trace_args(disc);
    a[key] = value;
    return trace(a);
  };
  // Colour tracing keeps the white field; binary draws only the ink.
  EXPECT_EQ(count(with("colorMode", "BW"), "<path"), 2u);
  EXPECT_EQ(count(with("colorMode", "bw"), "<path"), 1u);
  EXPECT_EQ(count(with("colorMode", "binary"), "<path"), 1u);
  EXPECT_EQ(count(with("colorMode", "anything"), "<path"), 2u);
  // Cut-out: the field has the disc as a hole (a second subpath).
  EXPECT_EQ(count(with("hierarchical", "cutout"), "M"), 3u);
  // Each outline opens with one M. Cut-out has three: field, hole and disc. The capitalised text
  // is not recognised and gives the stacked form with two.
  EXPECT_EQ(count(with("hierarchical", "Cutout"), "M"), 2u);
  // Fitting.
  std::regex pixel_only("d=\"[ML0-9 Z-]+\"");
  // Both texts select pixel outlines, whose data has whole numbers and neither a point nor a C.
  // Two matches mean that field and disc both comply.
  for (const char* m : {"pixel", "none"}) {
    std::string svg = with("mode", m);
    EXPECT_EQ(std::distance(std::sregex_iterator(svg.begin(), svg.end(), pixel_only), std::sregex_iterator()), 2)
        << m;
  }
  // The search covers the whole document, so its header and comment must not contain a capital C
  // either.
  EXPECT_EQ(with("mode", "polygon").find('C'), std::string::npos);
  EXPECT_NE(with("mode", "spline").find('C'), std::string::npos);
  EXPECT_NE(with("mode", "Polygon").find('C'), std::string::npos);  // any other text: splines
}

TEST_F(ImageToolsCommands, RemoveBackgroundAndGreyBeforeTracing) {
  std::string disc = png_b64(fixtures::disc(60));
  Json a = trace_args(disc);
  a["removeBg"] = true;
  EXPECT_EQ(count(trace(a), "<path"), 1u);
  // removeBg is still set from above, so this runs both preparation steps together.
  a["grayscale"] = true;
  EXPECT_EQ(count(trace(a), "<path"), 1u);

  // A red disc on white: grey conversion after removal keeps alpha 0.
  codec::Image red = fixtures::disc(60);
  // Only the black disc has red 0, so raising red there turns it to (255, 0, 0) and leaves the
  // white field alone.
  for (std::size_t i = 0; i < red.pixel_count(); ++i) {
    if (red.rgba[i * 4] == 0) red.rgba[i * 4] = 255;
  }
  Json b = bg_args(png_b64(red));
  b["grayscale"] = true;
  codec::Image out = bg(b);
  ASSERT_EQ(out.width, 60u);
  EXPECT_EQ(out.px(0, 0)[3], 0);
  EXPECT_EQ(out.px(0, 0)[0], 255);  // white stays white in grey
  // Pure red weighted with the usual luma factor: 0.299 * 255 = 76.2, rounded to 76.
  EXPECT_EQ(out.px(30, 30)[0], 76);
  EXPECT_EQ(out.px(30, 30)[3], 255);
}

TEST_F(ImageToolsCommands, OnePixelImage) {
  std::string one = png_b64(fixtures::filled(1, 1, 9, 99, 199));
  std::string svg = trace(trace_args(one));
  EXPECT_NE(svg.find("width=\"1\" height=\"1\""), std::string::npos);
  // The only shape has 1 pixel against a filterSpeckle of 4, and a path must still come out.
  EXPECT_EQ(count(svg, "<path"), 1u);
  codec::Image out = bg(bg_args(one));
  ASSERT_EQ(out.width, 1u);
  EXPECT_EQ(out.px(0, 0)[3], 0);
}

TEST_F(ImageToolsCommands, RouterChecksArgumentKinds) {
  std::string one = png_b64(fixtures::filled(1, 1, 0, 0, 0));
  Json a = bg_args(one);
  // One past the 8-bit range must fail, while 255, the largest value in it, must pass.
  a["tolerance"] = 256;
  EXPECT_FALSE(call("remove_bg_to_png", a));
  a["tolerance"] = 255;
  EXPECT_TRUE(call("remove_bg_to_png", a));
  Json t = trace_args(one);
  t.erase("grayscale");
  EXPECT_FALSE(call("trace_image_to_svg", t));
}

TEST_F(ImageToolsCommands, ExtremeParametersStaySane) {
  std::string img = png_b64(fixtures::logo(120));
  Json a = trace_args(img);
  a["colorPrecision"] = -5;
  // The cast comes before the shift because 1 << 40 does not fit an int; the value also exceeds 32
  // bits.
  a["filterSpeckle"] = std::uint64_t{1} << 40;
  a["layerDifference"] = -1;
  a["lengthThreshold"] = -3.0;
  a["cornerThreshold"] = 100000;
  std::string svg = trace(a);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  // The second round keeps the negative layerDifference and lengthThreshold and the huge
  // cornerThreshold, and swings the other limits to their opposite ends.
  a["colorPrecision"] = 99;
  a["filterSpeckle"] = 0;
  a["mode"] = "spline";
  EXPECT_GT(count(trace(a), "<path"), 1u);
}

}  // namespace
}  // namespace zvx
