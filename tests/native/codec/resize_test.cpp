/*
 * Runs the image resizing code on small synthetic pictures whose right result can be worked out by
 * hand. Sizes are checked alone through fit_size; pixels go from flat through resize, whose result
 * is tested for a value before its bytes are read. Averages are compared by bounds where the exact
 * filter weights do not matter.
 */
#include <gtest/gtest.h>

#include "codec/resize.h"

namespace zvx::codec {
namespace {

Image flat(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> c) {
  Image img = *make_image(w, h);
  for (std::size_t i = 0; i < img.pixel_count(); ++i) std::copy(c.begin(), c.end(), img.rgba.begin() + i * 4);
  return img;
}

TEST(CodecResize, FitSize) {
  struct Case {
    std::uint32_t w, h, max, want_w, want_h;
  } cases[] = {
      {2000, 1000, 900, 900, 450},  // shrink, aspect kept
      {2000, 1000, 0, 2000, 1000},  // 0: no limit
      {300, 200, 900, 300, 200},    // never enlarged
      {900, 900, 900, 900, 900},    // exactly fitting
      {1000, 3, 10, 10, 1},         // each side at least 1 (0.03 rounds to 0)
      {4000, 3000, 1200, 1200, 900},
      {1, 1, 1, 1, 1},
      {3, 2, 2, 2, 1},              // 1.33 rounds to 1
  };
  for (const Case& c : cases) {
    Size s = fit_size(c.w, c.h, c.max);
    EXPECT_EQ(s.width, c.want_w) << c.w << "x" << c.h << " max " << c.max;
    EXPECT_EQ(s.height, c.want_h) << c.w << "x" << c.h << " max " << c.max;
  }
}

TEST(CodecResize, FlatColourStaysFlatAtAnyScale) {
  Image src = flat(37, 23, {10, 200, 90, 255});
  // Covers shrinking, enlarging, a single pixel, the unchanged size, and 80x7, which widens while
  // it flattens. Exact equality means the filter weights must add up to one after rounding, at the
  // borders too.
  for (auto [w, h] : {std::pair{5u, 3u}, {100u, 50u}, {1u, 1u}, {37u, 23u}, {80u, 7u}}) {
    auto out = resize(src, w, h);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->width, w);
    for (std::size_t i = 0; i < out->pixel_count(); ++i) {
      ASSERT_EQ(out->rgba[i * 4 + 0], 10);
      ASSERT_EQ(out->rgba[i * 4 + 1], 200);
      ASSERT_EQ(out->rgba[i * 4 + 2], 90);
      ASSERT_EQ(out->rgba[i * 4 + 3], 255);
    }
  }
}

TEST(CodecResize, TransparentPixelsDoNotDarkenTheirNeighbours) {
  // Left half opaque white, right half transparent black.
  Image src = flat(8, 2, {255, 255, 255, 255});
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 4; x < 8; ++x) std::fill_n(src.px(x, y), 4, 0);
  }
  auto out = resize(src, 2, 1);
  ASSERT_TRUE(out);
  const std::uint8_t* mid = out->px(0, 0);
  EXPECT_EQ(mid[0], 255);  // colour weighted by alpha
  EXPECT_GT(mid[3], 200);
  EXPECT_LT(out->px(1, 0)[3], 60);
}

TEST(CodecResize, ShrinkAveragesEverySourcePixel) {
  // A one-pixel line must not vanish when shrinking by 4.
  Image src = flat(16, 16, {0, 0, 0, 255});
  // Row 5 lies in source rows 4 to 7, which become output row 1. An even average of them gives 255
  // / 4, about 63, so 20 leaves room for other weights.
  for (std::uint32_t x = 0; x < 16; ++x) std::fill_n(src.px(x, 5), 3, 255);
  auto out = resize(src, 4, 4);
  ASSERT_TRUE(out);
  EXPECT_GT(out->px(2, 1)[0], 20);
}

TEST(CodecResize, BudgetAndEmptySource) {
  EXPECT_FALSE(resize(Image{}, 2, 2));
  // 100 x 100 is 10000 pixels, one above the limit of 9999.
  EXPECT_FALSE(resize(flat(2, 2, {0, 0, 0, 255}), 100, 100, 9999));
  Image src = flat(3000, 10, {1, 2, 3, 255});
  Image fitted = fit_within(src, 300);
  EXPECT_EQ(fitted.width, 300u);
  EXPECT_EQ(fitted.height, 1u);
}

}  // namespace
}  // namespace zvx::codec
