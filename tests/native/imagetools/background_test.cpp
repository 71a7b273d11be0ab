#include <gtest/gtest.h>

#include "fixtures.h"
#include "imagetools/background.h"

namespace zvx::imagetools {
namespace {

using fixtures::filled;

void paint(codec::Image& img, std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::uint8_t* p = img.px(x, y);
  p[0] = r, p[1] = g, p[2] = b;
}
int alpha(const codec::Image& img, std::uint32_t x, std::uint32_t y) { return img.px(x, y)[3]; }

TEST(ImageToolsBackground, DiscOnWhite) {
  codec::Image img = fixtures::disc(200);
  codec::Image before = img;
  remove_background(img, 13, false);
  for (std::size_t i = 0; i < img.pixel_count(); ++i) {
    bool white = before.rgba[i * 4] == 255;
    ASSERT_EQ(img.rgba[i * 4 + 3], white ? 0 : 255) << i;
    // Only alpha changes.
    ASSERT_EQ(img.rgba[i * 4], before.rgba[i * 4]);
    ASSERT_EQ(img.rgba[i * 4 + 1], before.rgba[i * 4 + 1]);
    ASSERT_EQ(img.rgba[i * 4 + 2], before.rgba[i * 4 + 2]);
  }
}

TEST(ImageToolsBackground, SinglePixelAndEmptyImages) {
  codec::Image one = filled(1, 1, 10, 20, 30);
  remove_background(one, 0, true);
  EXPECT_EQ(alpha(one, 0, 0), 0);
  codec::Image empty;
  remove_background(empty, 13, true);  // nothing to do, nothing to crash
  EXPECT_TRUE(empty.rgba.empty());
}

TEST(ImageToolsBackground, CornerMarksFallBackToBorderSeeds) {
  // White frame with red 2 x 2 marks in every corner and a black centre.
  codec::Image img = filled(10, 10, 255, 255, 255);
  for (auto [cx, cy] : {std::pair{0u, 0u}, {8u, 0u}, {0u, 8u}, {8u, 8u}}) {
    for (std::uint32_t y = cy; y < cy + 2; ++y) for (std::uint32_t x = cx; x < cx + 2; ++x) paint(img, x, y, 255, 0, 0);
  }
  for (std::uint32_t y = 3; y < 7; ++y) for (std::uint32_t x = 3; x < 7; ++x) paint(img, x, y, 0, 0, 0);
  remove_background(img, 13, false);
  EXPECT_EQ(alpha(img, 0, 0), 255);  // the marks stay
  EXPECT_EQ(alpha(img, 9, 9), 255);
  EXPECT_EQ(alpha(img, 5, 0), 0);    // the frame goes
  EXPECT_EQ(alpha(img, 2, 2), 0);    // and what is joined to it
  EXPECT_EQ(alpha(img, 5, 5), 255);
}

TEST(ImageToolsBackground, DiagonalStepsDoNotJoin) {
  // (1,1) touches the border; (2,2) touches (1,1) only diagonally.
  codec::Image img = filled(6, 6, 255, 255, 255);
  for (std::uint32_t y = 1; y < 5; ++y) for (std::uint32_t x = 1; x < 5; ++x) paint(img, x, y, 0, 0, 0);
  paint(img, 1, 1, 255, 255, 255);
  paint(img, 2, 2, 255, 255, 255);
  remove_background(img, 13, false);
  EXPECT_EQ(alpha(img, 1, 1), 0);
  EXPECT_EQ(alpha(img, 2, 2), 255);
}

TEST(ImageToolsBackground, ToleranceAndFeathering) {
  // A 7 x 7 white field; in the middle row, left to right: an edge pixel at
  // distance `d`, black, another edge pixel at distance `d2`.
  struct Case {
    int tol;
    bool feather;
    int d, d2;
    int want_alpha, want_alpha2;
  } cases[] = {
      {13, true, 20, 26, 196, 255},    // floor(floor(20/26*255) * 255 / 255) = 196; 26 = J: untouched
      {13, false, 20, 26, 255, 255},   // no feathering without the flag
      {0, true, 1, 2, 255, 255},       // tolerance 0: exact colour only, no feathering
      {13, true, 13, 14, 0, 137},     // 13 is close (removed); 14 -> floor(14/26*255) = 137
      {200, true, 210, 254, -1, -1},   // J = 255: q from the single-precision formula
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tol " << c.tol << " d " << c.d << "/" << c.d2);
    codec::Image img = filled(7, 7, 255, 255, 255);
    auto grey = [](int d) { return static_cast<std::uint8_t>(255 - d); };
    paint(img, 2, 3, grey(c.d), grey(c.d), grey(c.d));
    paint(img, 3, 3, 0, 0, 0);
    paint(img, 4, 3, grey(c.d2), grey(c.d2), grey(c.d2));
    paint(img, 3, 2, 0, 0, 0);
    paint(img, 3, 4, 0, 0, 0);
    remove_background(img, static_cast<std::uint8_t>(c.tol), c.feather);
    EXPECT_EQ(alpha(img, 0, 0), 0);
    auto q = [](int d, int J) { return static_cast<int>(static_cast<float>(d) / static_cast<float>(J) * 255.0f); };
    EXPECT_EQ(alpha(img, 2, 3), c.want_alpha < 0 ? q(c.d, 255) : c.want_alpha);
    EXPECT_EQ(alpha(img, 4, 3), c.want_alpha2 < 0 ? q(c.d2, 255) : c.want_alpha2);
    EXPECT_EQ(alpha(img, 3, 3), 255);  // black: far beyond J
  }
}

TEST(ImageToolsBackground, FeatheringScalesExistingAlpha) {
  codec::Image img = filled(5, 5, 255, 255, 255);
  paint(img, 2, 2, 235, 235, 235);  // distance 20
  img.px(2, 2)[3] = 100;
  remove_background(img, 13, true);
  EXPECT_EQ(alpha(img, 2, 2), 196 * 100 / 255);
}

TEST(ImageToolsBackground, BorderColourIsTheFullestBucketMeanRoundedDown) {
  // Border 248 with eight pixels of 255 (one bucket: both >> 3 are 31) and
  // one black pixel. Mean: (71 * 248 + 8 * 255) / 79 = 248.7 -> 248.
  codec::Image img = filled(20, 20, 0, 0, 0);
  for (std::uint32_t i = 0; i < 20; ++i) {
    paint(img, i, 0, 248, 248, 248), paint(img, i, 19, 248, 248, 248);
    paint(img, 0, i, 248, 248, 248), paint(img, 19, i, 248, 248, 248);
  }
  for (std::uint32_t x = 2; x < 10; ++x) paint(img, x, 0, 255, 255, 255);
  paint(img, 10, 19, 0, 0, 0);
  paint(img, 1, 1, 236, 236, 236);  // distance 12 from 248 (13 from 249)
  codec::Image copy = img;
  remove_background(img, 12, false);
  EXPECT_EQ(alpha(img, 1, 1), 0);
  EXPECT_EQ(alpha(img, 10, 19), 255);
  remove_background(copy, 11, false);
  EXPECT_EQ(alpha(copy, 1, 1), 255);

  ColorBuckets b;
  std::uint8_t px1[3] = {248, 250, 255}, px2[3] = {255, 251, 248};
  add_to_color_bucket(b, px1);
  add_to_color_bucket(b, px2);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b.begin()->second.count, 2u);
  EXPECT_EQ(b.begin()->second.r, 503u);
  EXPECT_EQ(b.begin()->second.g, 501u);
}

TEST(ImageToolsGrey, Values) {
  struct Case {
    std::uint8_t r, g, b, a, want;
  } cases[] = {{255, 255, 255, 255, 255}, {0, 0, 0, 255, 0}, {255, 0, 0, 255, 76}, {0, 255, 0, 7, 150},
               {0, 0, 255, 0, 29}};
  for (const Case& c : cases) {
    codec::Image img = filled(1, 1, c.r, c.g, c.b, c.a);
    to_grayscale(img);
    EXPECT_EQ(img.px(0, 0)[0], c.want);
    EXPECT_EQ(img.px(0, 0)[1], c.want);
    EXPECT_EQ(img.px(0, 0)[2], c.want);
    EXPECT_EQ(img.px(0, 0)[3], c.a);
  }
}

}  // namespace
}  // namespace zvx::imagetools
