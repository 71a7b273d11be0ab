// The text and binary formats of the converter: the SVG number and path
// format and the document assembly, DSC comments, and the TIFF preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "dsc/dsc.h"
#include "fixtures.h"
#include "graphics_test_util.h"
#include "svg/svg_writer.h"
#include "tiff/tiff.h"

namespace zvx::eps {
namespace {

// Each row gives a value, a count of decimals and the text it must become. A tie that the double
// holds exactly goes to the even digit, so 0.0625 gives 0.062, 2.5 gives 2 and 3.5 gives 4. Large
// values are written in full without an exponent, and NaN and infinity become 0.
TEST(EpsSvgWriter, NumberFormat) {
  struct N { double x; unsigned decimals; const char* text; };
  const N cases[] = {
      {12.0, 3, "12"},       {0.1 + 0.2, 3, "0.3"},  {-0.0004, 3, "0"},    {1.23456, 3, "1.235"},
      {0.0625, 3, "0.062"},  {2.5, 0, "2"},          {3.5, 0, "4"},        {-1.5, 3, "-1.5"},
      {1e21, 3, "1000000000000000000000"},            {std::nan(""), 3, "0"},
      {std::numeric_limits<double>::infinity(), 3, "0"}, {-0.0, 3, "0"},   {100, 0, "100"},
      {1.7976931348623157e308, 1, nullptr},
  };
  for (const N& c : cases) {
    // A null text marks the largest double. Its fixed form has 309 digits before the point, so
    // only the length is compared; the single decimal is a zero and is cut together with the
    // point.
    if (!c.text) {
      EXPECT_EQ(format_svg_number(c.x, c.decimals).size(), 309u);
      continue;
    }
    EXPECT_EQ(format_svg_number(c.x, c.decimals), c.text) << c.x;
  }
  Path p = {{SegKind::MoveTo, {10, 20}, {}, {}}, {SegKind::LineTo, {30, 40.5}, {}, {}}, {SegKind::ClosePath, {}, {}, {}}};
  EXPECT_EQ(svg_path_data(3, p), "M10 20L30 40.5Z");
  EXPECT_EQ(svg_path_data(3, {}), "");
  // Channels run from 0 to 1 and are clamped: 0.5 × 255 is 127.5 and rounds to 128, which is 80 in
  // hex, 1.2 becomes ff and NaN becomes 00.
  EXPECT_EQ(svg_color({0.5, 1.2, std::nan("")}), "#80ff00");
}

// The fixed form of to_chars, trailing zeros cut: what every number must
// read, whichever way it is produced.
std::string reference_number(double x, unsigned decimals) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, int(decimals));
  std::string t(buf, r.ptr);
  // Only zeros after a point may go. Without this test, 100 with no decimals would shrink to 1.
  if (decimals > 0) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  return t == "-0" ? "0" : t;
}

// 1.0625 is 17/16 and is held exactly, so at three decimals it is a true tie and goes to the even
// 1.062. nextafter gives its two neighbours: the one above is past the tie and must read 1.063,
// the one below 1.062.
TEST(EpsSvgWriter, NumbersRoundOnTheExactValue) {
  // Ties of the double itself go to the even digit; a double just above or
  // below a tie (0.0015 is 0.00150000000000000003…, so 1.5 after the
  // rounded multiplication) goes the way its exact value says.
  struct N { double x; unsigned decimals; const char* text; };
  const N cases[] = {
      {1.0625, 3, "1.062"}, {1.0875, 3, "1.087"}, {-1.0625, 3, "-1.062"}, {0.0015, 3, "0.002"},
      {0.0025, 3, "0.003"}, {0.0045, 3, "0.004"}, {-0.0015, 3, "-0.002"}, {2.675, 2, "2.67"},
      {std::nextafter(1.0625, 2.0), 3, "1.063"}, {std::nextafter(1.0625, 0.0), 3, "1.062"},
      {0.5, 0, "0"}, {1.5, 0, "2"}, {-2.5, 0, "-2"}, {0.000000001, 9, "0.000000001"},
      {123456.0001, 3, "123456"}, {-0.0004999, 3, "0"}, {-0.0005, 3, "-0.001"}, {1e15, 1, "1000000000000000"},
  };
  for (const N& c : cases) EXPECT_EQ(format_svg_number(c.x, c.decimals), c.text) << c.x;
  // Random magnitudes and many exact halves, against to_chars.
  uint64_t seed = 88172645463325252ull;
  // A xorshift generator. The seed is captured by reference, so each call moves it on and returns
  // the new state. A state of zero would stay zero for good, so the start must not be 0; its fixed
  // value makes a failure repeatable.
  auto next = [&] { return seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17; };
  for (int i = 0; i < 200000; ++i) {
    const unsigned decimals = unsigned(next() % 11);
    const int64_t units = int64_t(next() % 2000000001) - 1000000000;
    double x;
    switch (i % 3) {
      // Dividing by a power of two no larger than 2^39 loses no bits of units, so the quotient is
      // exact and values such as 17/16 land right on a tie.
      case 0: x = double(units) / double(uint64_t(1) << (next() % 40)); break;  // dyadic: exact ties
      case 1: x = double(units) / std::pow(10.0, double(next() % 12)); break;   // decimal texts
      default: x = std::ldexp(double(next() >> 11), int(next() % 80) - 90); break;
    }
    ASSERT_EQ(format_svg_number(x, decimals), reference_number(x, decimals)) << x << " at " << decimals;
  }
}

// The page is 100 by 100 unless draw is given other corners. PostScript's y runs up and SVG's runs
// down, so on this page y becomes 100 - y and the point 0 0 is written as 0 100.
TEST(EpsSvgWriter, Documents) {
  EXPECT_EQ(test::draw("").svg,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100pt\" height=\"100pt\" viewBox=\"0 0 100 100\">\n</svg>\n");
  EXPECT_EQ(test::draw("", 0, 0, 595.276, 841.89).svg,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"595.276pt\" height=\"841.89pt\" viewBox=\"0 0 595.276 841.89\">\n</svg>\n");
  // The clip becomes a clipPath in defs and a group that refers to it by id; what is painted
  // afterwards goes inside that group. Without a clip, as in the two documents above, there is no
  // defs block.
  EXPECT_EQ(test::draw("0 0 moveto 50 0 lineto 0 50 lineto closepath clip 1 0 0 setrgbcolor 0 0 10 10 rectfill").svg,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100pt\" height=\"100pt\" viewBox=\"0 0 100 100\">\n"
            "  <defs>\n"
            "    <clipPath id=\"c1\"><path d=\"M0 100L50 100L0 50Z\"/></clipPath>\n"
            "  </defs>\n"
            "  <g clip-path=\"url(#c1)\">\n"
            "    <path d=\"M0 100L10 100L10 90L0 90Z\" fill=\"#ff0000\"/>\n"
            "  </g>\n"
            "</svg>\n");
  // Groups left open are closed by the writer, innermost first.
  const std::string open = test::draw("10 10 50 50 rectclip 20 20 10 10 rectclip").svg;
  EXPECT_NE(open.find("    </g>\n  </g>\n</svg>\n"), std::string::npos);
  auto count = [](const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
  };
  const std::string closed = test::draw("gsave 10 10 50 50 rectclip gsave 20 20 5 5 rectclip grestore grestore").svg;
  EXPECT_EQ(count(closed, "<g "), count(closed, "</g>"));
  EXPECT_EQ(count(open, "<g "), count(open, "</g>"));
  // A NaN coordinate is written as 0.
  EXPECT_NE(test::draw("0 0 moveto 0 -1 sqrt 0 eq {} if 1 1 lineto stroke").svg.find("M0 100L1 99"), std::string::npos);
}

// A header box of (atend) defers to the trailer, where the last usable line wins: 1 1 2 2 followed
// by 0 0 3 3 gives the latter. Without (atend) the first box stands. The key counts only at the
// very start of a line, and a word that is not a number is skipped, so 0 0 x 10 20 still gives
// four numbers while 0 0 10 gives no box.
TEST(EpsDsc, BoxesAndCreator) {
  struct D { const char* text; std::optional<Box> box; };
  const D cases[] = {
      {"%!PS\n%%BoundingBox: (atend)\n%%EndComments\nx\n%%BoundingBox: 0 0 100 50\n", Box{0, 0, 100, 50}},
      {"%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%BoundingBox: 1 1 2 2\n%%BoundingBox: 0 0 3 3\n", Box{0, 0, 3, 3}},
      {"%!PS\n%%BoundingBox: (atend)\n%%EndComments\n%%BoundingBox: (atend)\n", std::nullopt},
      {"%!PS\n%%BoundingBox: (atend)\nx\n%%BoundingBox: 5 5 6 6\n", Box{5, 5, 6, 6}},
      {"%!PS\n %%BoundingBox: 0 0 1 1\n", std::nullopt},
      {"%!PS\nx %%BoundingBox: 0 0 1 1\n", std::nullopt},
      {"%!PS\n%%HiResBoundingBox: 0 0 1 1\n", std::nullopt},
      {"%!PS\n%%BoundingBox:0 0 10 20\n", Box{0, 0, 10, 20}},
      {"%!PS\n%%BoundingBox: 0 0 10\n", std::nullopt},
      {"%!PS\n%%BoundingBox: 0 0 x 10 20\n", Box{0, 0, 10, 20}},
      {"%!PS\n%%BoundingBox: 0 0 1e2 50\n", Box{0, 0, 100, 50}},
      {"%!PS\r%%BoundingBox: 1 2 3 4\r%%EndComments\r", Box{1, 2, 3, 4}},
      {"%!PS\r\n%%BoundingBox: 1 2 3 4\r\n", Box{1, 2, 3, 4}},
      {"%!PS\n%%EndComments\n%%BoundingBox: 1 2 3 4\n%%BoundingBox: 0 0 9 9\n", Box{1, 2, 3, 4}},
  };
  for (const D& c : cases) EXPECT_EQ(read_dsc(c.text).bounding_box, c.box) << c.text;
  // E3 80 80 is the UTF-8 form of the ideographic space and is trimmed like a blank. The byte FF
  // cannot occur in UTF-8 and is replaced by U+FFFD, whose bytes are EF BF BD.
  DscInfo d = read_dsc("%%Creator: \xe3\x80\x80 Adobe Photoshop \xff\n%%HiResBoundingBox: 0.5 0.5 100.25 50.75\n");
  EXPECT_EQ(d.creator, "Adobe Photoshop \xef\xbf\xbd");
  EXPECT_EQ(d.hires_bounding_box, (Box{0.5, 0.5, 100.25, 50.75}));
  EXPECT_FALSE(box_valid({0, 0, 0, 0}));
  EXPECT_FALSE(box_valid({0, 0, std::numeric_limits<double>::infinity(), 1}));
  EXPECT_TRUE(box_valid({-1, -1, 0, 0}));
  // Each call takes the next token that reads as a number, so the expectations depend on this
  // order. The words for NaN and infinity are accepted in either case, x is passed over, and the
  // end of the text gives nullopt, which must not be dereferenced.
  NumberTokens t("nan INF -Infinity 1.5e-3 x .5");
  EXPECT_TRUE(std::isnan(*t.next()));
  EXPECT_EQ(*t.next(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(*t.next(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(*t.next(), 1.5e-3);
  EXPECT_EQ(*t.next(), 0.5);
  EXPECT_EQ(t.next(), std::nullopt);
}

using test::make_tiff;
using test::TiffTag;

// Builds and decodes an image of one strip. An entry is a tag, a type (3 for 16-bit, 4 for 32-bit
// values) and its values: width, height, bits, photometric, strip offset and strip length. The
// offset is 8 because the pixel data follows the 8-byte file header.
TiffResult grey(uint32_t w, uint32_t h, uint32_t bits, uint32_t photometric, const std::string& data,
                std::vector<TiffTag> more = {}) {
  std::vector<TiffTag> tags = {{256, 3, {w}}, {257, 3, {h}}, {258, 3, {bits}}, {262, 3, {photometric}},
                               {273, 4, {8}}, {279, 4, {uint32_t(data.size())}}};
  for (auto& t : more) tags.push_back(t);
  return decode_tiff_preview(make_tiff(tags, data));
}

std::vector<uint8_t> rgba_of(const TiffResult& r) { return r.image.pixels; }

std::string grey_tiff_bytes() {
  return make_tiff({{256, 3, {2}}, {257, 3, {1}}, {258, 3, {8}}, {262, 3, {1}}, {273, 4, {8}}, {279, 4, {2}}},
                   std::string("\x10\x20", 2));
}

// Decoded pixels are four bytes each, red, green, blue and alpha, row by row, so pixel n starts at
// index 4n. Data with zero bytes needs an explicit string length, or it would end at the first
// zero.
TEST(EpsTiff, Pixels) {
  // 1-bit: set bits white for BlackIsZero, black for WhiteIsZero.
  TiffResult b = grey(2, 1, 1, 1, std::string(1, char(0x80)));
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(rgba_of(b), (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255}));
  EXPECT_EQ(rgba_of(grey(2, 1, 1, 0, std::string(1, char(0x80)))), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
  // 16-bit little-endian grey: 65535 gives 255, 32768 gives 128.
  TiffResult g16 = grey(2, 1, 16, 1, std::string("\xff\xff\x00\x80", 4));
  // The low byte comes first, so 00 80 is 0x8000, or 32768. Scaled by 255 / 65535 it is 127.502
  // and rounds up to 128.
  EXPECT_EQ(rgba_of(g16), (std::vector<uint8_t>{255, 255, 255, 255, 128, 128, 128, 255}));
  // RGBA with unassociated, associated and no extra samples.
  auto rgba4 = [](std::vector<TiffTag> extra) {
    std::vector<TiffTag> tags = {{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8, 8, 8, 8}}, {262, 3, {2}},
                                 {273, 4, {8}}, {277, 3, {4}}, {279, 4, {4}}};
    for (auto& t : extra) tags.push_back(t);
    return decode_tiff_preview(make_tiff(tags, std::string("\x64\x32\x00\x80", 4))).image.pixels;
  };
  EXPECT_EQ(rgba4({{338, 3, {2}}}), (std::vector<uint8_t>{100, 50, 0, 128}));
  // Associated colours are already multiplied by alpha, so they are divided back: 100 × 255 / 128
  // is 199.2 and gives 199, and 50 gives 99.6 and so 100.
  EXPECT_EQ(rgba4({{338, 3, {1}}}), (std::vector<uint8_t>{199, 100, 0, 128}));
  EXPECT_EQ(rgba4({}), (std::vector<uint8_t>{100, 50, 0, 255}));
  // Palette: the high bytes of the 16-bit entries.
  std::vector<uint32_t> map(3 * 4, 0);
  // The map holds all reds, then all greens, then all blues, four of each at 2 bits, so colour 1
  // lies at 1, 5 and 9. The data byte 40 in hex starts with the bits 01 and picks that colour.
  map[1] = 0xAB00, map[4 + 1] = 0xCD00, map[8 + 1] = 0xEF00;
  EXPECT_EQ(rgba_of(grey(1, 1, 2, 3, std::string(1, char(0x40)), {{320, 3, map}})),
            (std::vector<uint8_t>{0xAB, 0xCD, 0xEF, 255}));
  // Without StripByteCounts the strip runs to the end of the file.
  TiffResult nocount = decode_tiff_preview(
      make_tiff({{256, 3, {2}}, {257, 3, {1}}, {258, 3, {8}}, {273, 4, {8}}}, std::string("\x10\x20", 2)));
  ASSERT_TRUE(nocount.ok) << nocount.error;
  EXPECT_EQ(nocount.image.pixels[0], 0x10);
  // RowsPerStrip 0 counts as 1; short strips are padded with zeros.
  TiffResult rows = grey(2, 2, 8, 1, std::string("\x05\x06\x07", 3), {{278, 3, {0}}});
  ASSERT_TRUE(rows.ok) << rows.error;
  EXPECT_EQ(rows.image.pixels[4 * 3], 0);
  // PackBits and the horizontal predictor.
  EXPECT_EQ(unpack_packbits(std::string("\x02" "abc" "\x80" "\xfe" "x", 7), 6), "abcxxx");
  TiffResult pred = grey(3, 1, 8, 1, std::string("\x01\x01\x01", 3), {{317, 3, {2}}});
  // The predictor stores each sample as the difference from its left neighbour, so 1 1 1 reads as
  // 1 2 3. Index 8 is the red of the third pixel.
  EXPECT_EQ(pred.image.pixels[8], 3);
  TiffResult packed = grey(3, 1, 8, 1, std::string("\xfe\x07", 2), {{259, 3, {32773}}});
  EXPECT_EQ(packed.image.pixels[8], 7);
  // Big-endian files read the same.
  TiffResult be = decode_tiff_preview(make_tiff({{256, 3, {1}}, {257, 3, {1}}, {258, 3, {16}}, {273, 4, {8}}},
                                                std::string("\x80\x00", 2), true));
  // 80 00 is 32768 with the high byte first and scales to 128. Read in the wrong order it would be
  // 128 out of 65535 and give 0, so this value tells the two orders apart.
  EXPECT_EQ(be.image.pixels[0], 128);
  // Compositing over white for the calibration.
  PreviewImage px{{200, 100, 0, 128}, 1, 1};
  // Alpha 128 over white: 200 × 128 / 255 + 127 is 227.4, 100 gives 177.2 and 0 gives 127.
  EXPECT_EQ(preview_to_rgb(px), (std::vector<uint8_t>{227, 177, 127}));
}

TEST(EpsTiff, EverySampleValueScales) {
  // Every value of the depth, in grey and in RGB, against v × 255 /
  // (2^bits − 1) rounded.
  for (uint32_t bits : {1u, 2u, 4u, 8u, 16u}) {
    const uint32_t levels = 1u << bits;
    // The samples 0 .. levels − 1, then zeros up to `count`, packed.
    const auto packed = [&](uint32_t count) {
      std::string data;
      uint32_t acc = 0, filled = 0;
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t v = k < levels ? k : 0;
        if (bits == 16) {
          data += char(v & 0xFF), data += char(v >> 8);
          continue;
        }
        acc = acc << bits | v, filled += bits;
        // 8 is a multiple of 1, 2, 4 and 8, so the count reaches it exactly and no sample is split
        // over two bytes.
        if (filled == 8) data += char(acc), acc = 0, filled = 0;
      }
      // Left-over bits move to the top of the last byte. At 1 bit the three RGB samples 0 1 0
      // become 01000000.
      if (filled) data += char(acc << (8 - filled));
      return data;
    };
    const auto expected = [&](uint32_t v) { return uint8_t(std::round(double(v) * 255.0 / double(levels - 1))); };
    // Sixteen bits take two rows of 32768.
    const uint32_t width = std::min(levels, 32768u);
    TiffResult g = grey(width, levels / width, bits, 1, packed(levels));
    ASSERT_TRUE(g.ok) << bits << ": " << g.error;
    for (uint32_t v = 0; v < levels; ++v) ASSERT_EQ(g.image.pixels[4 * v], expected(v)) << bits << " bits, value " << v;
    // Rounded up so that the last values have a whole pixel: 256 levels need 86 pixels, or 258
    // samples, of which the last two are zeros.
    const uint32_t pixels = (levels + 2) / 3;
    const std::string rgb = packed(pixels * 3);
    TiffResult c = decode_tiff_preview(make_tiff({{256, 3, {pixels}}, {257, 3, {1}}, {258, 3, {bits, bits, bits}},
                                                  {262, 3, {2}}, {273, 4, {8}}, {277, 3, {3}}, {279, 4, {uint32_t(rgb.size())}}},
                                                 rgb));
    ASSERT_TRUE(c.ok) << c.error;
    // Decoded pixels have four bytes where the source has three samples: value 5 is the blue of
    // pixel 1, at 5 / 3 × 4 + 5 % 3 = 6.
    for (uint32_t v = 0; v < levels; ++v)
      ASSERT_EQ(c.image.pixels[v / 3 * 4 + v % 3], expected(v)) << bits << " bits RGB, value " << v;
  }
  // Three samples with ExtraSamples: the third is alpha, not blue.
  TiffResult two = decode_tiff_preview(make_tiff({{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8, 8, 8}}, {262, 3, {2}},
                                                  {273, 4, {8}}, {277, 3, {3}}, {279, 4, {3}}, {338, 3, {2}}},
                                                 std::string("\x0a\x14\x1e", 3)));
  ASSERT_TRUE(two.ok) << two.error;
  EXPECT_EQ(two.image.pixels, (std::vector<uint8_t>{10, 20, 30, 30}));
}

// The exact message is compared, so rewording one in the decoder means changing it here too.
// Photometric 2 with no sample count is refused for having fewer than three components, and an
// 8-bit palette needs 3 × 256 entries but gets three.
TEST(EpsTiff, Refusals) {
  struct R { std::string bytes; const char* error; };
  const std::string px(4, '\0');
  const R cases[] = {
      {"I", "TIFF ではありません"},
      {"IM\x2a\x00", "TIFF ではありません"},
      {std::string("II\x2b\x00\x08\x00\x00\x00", 8), "TIFF のマジック番号が不正です"},
      {std::string("II\x2a\x00\xff\x00\x00\x00", 8), "TIFF: 範囲外"},
      {std::string("II\x2a\x00", 4), "TIFF: 範囲外"},
      {make_tiff({{256, 4, {32769}}, {257, 3, {1}}, {273, 4, {8}}}, px), "TIFF の寸法が不正です（32769x1）"},
      {make_tiff({{256, 3, {1}}, {257, 3, {1}}, {258, 3, {3}}, {273, 4, {8}}}, px), "TIFF: 非対応のビット深度 3"},
      {make_tiff({{256, 3, {1}}, {257, 3, {1}}, {284, 3, {2}}, {273, 4, {8}}}, px), "TIFF: Planar 形式は非対応です"},
      {make_tiff({{256, 3, {1}}, {257, 3, {1}}}, px), "TIFF: StripOffsets がありません"},
      {make_tiff({{256, 3, {1}}, {257, 3, {1}}, {273, 4, {9999}}}, px), "TIFF: ストリップが範囲外です"},
      {make_tiff({{256, 3, {1}}, {257, 3, {1}}, {259, 3, {7}}, {273, 4, {8}}}, px), "TIFF: 非対応の圧縮方式 7"},
      {make_tiff({{256, 3, {1}}, {257, 3, {1}}, {262, 3, {2}}, {273, 4, {8}}}, px), "TIFF: RGB なのに成分数が 3 未満です"},
      {make_tiff({{256, 3, {1}}, {257, 3, {1}}, {262, 3, {3}}, {273, 4, {8}}}, px), "TIFF: パレットがありません"},
      {make_tiff({{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8}}, {262, 3, {3}}, {273, 4, {8}}, {320, 3, {1, 2, 3}}}, px),
       "TIFF: パレットが不足しています"},
      {make_tiff({{256, 3, {1}}, {257, 3, {1}}, {262, 3, {5}}, {273, 4, {8}}}, px), "TIFF: 非対応の Photometric 5"},
      // A pixel of no samples has no colour: refused instead of read.
      {make_tiff({{256, 3, {1}}, {257, 3, {1}}, {277, 3, {0}}, {273, 4, {8}}}, px), "TIFF: SamplesPerPixel が 0 です"},
      // Refused before the 4 GiB of pixels would be allocated.
      {make_tiff({{256, 3, {32768}}, {257, 3, {32768}}, {273, 4, {8}}}, px), "TIFF: 画像が大きすぎます（32768x32768）"},
      {make_tiff({{256, 3, {1}}, {257, 3, {1}}, {273, 4, {8, 9}}}, px).substr(0, 60), "TIFF: 範囲外"},
  };
  for (const R& c : cases) {
    TiffResult r = decode_tiff_preview(c.bytes);
    EXPECT_FALSE(r.ok) << c.error;
    EXPECT_EQ(r.error, c.error);
    // The second entry point can read pixels in place, but it must refuse the same files with the
    // same words.
    EXPECT_EQ(decode_tiff_preview_rgb(c.bytes).error, c.error);
  }
}

TEST(EpsTiff, RgbForCalibration) {
  // The calibration's RGB is the decoded preview over white in every case;
  // a plain RGB image whose strips follow one another is read in place.
  const std::string six("\x01\x02\x03\x04\x05\x06", 6);
  const std::vector<TiffTag> rgb2x1 = {{256, 3, {1}}, {257, 3, {2}}, {258, 3, {8, 8, 8}}, {262, 3, {2}}, {277, 3, {3}}};
  auto with = [&](std::vector<TiffTag> more) {
    std::vector<TiffTag> tags = rgb2x1;
    for (auto& t : more) tags.push_back(t);
    return make_tiff(tags, six);
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool in_place;
  };
  // Reading in place needs the file to hold the wanted bytes in order. Offsets 11 and 8 swap the
  // rows, lengths 3 and 2 leave a byte to pad, and a single one-row strip leaves the second row
  // without data. A predictor, packed data, alpha and grey all need their samples changed first.
  const Case cases[] = {
      {"one strip", with({{273, 4, {8}}, {279, 4, {6}}}), true},
      {"one strip to the end of the file", with({{273, 4, {8}}}), true},
      {"two strips in a row", with({{273, 4, {8, 11}}, {278, 3, {1}}, {279, 4, {3, 3}}}), true},
      {"two strips the other way round", with({{273, 4, {11, 8}}, {278, 3, {1}}, {279, 4, {3, 3}}}), false},
      {"a short strip", with({{273, 4, {8, 11}}, {278, 3, {1}}, {279, 4, {3, 2}}}), false},
      {"a missing strip", with({{273, 4, {8}}, {278, 3, {1}}, {279, 4, {3}}}), false},
      {"the predictor", with({{273, 4, {8}}, {279, 4, {6}}, {317, 3, {2}}}), false},
      {"PackBits", make_tiff({{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8, 8, 8}}, {259, 3, {32773}}, {262, 3, {2}},
                              {273, 4, {8}}, {277, 3, {3}}, {279, 4, {4}}},
                             std::string("\x02\x0a\x14\x1e", 4)),
       false},
      {"alpha", make_tiff({{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8, 8, 8, 8}}, {262, 3, {2}}, {273, 4, {8}},
                           {277, 3, {4}}, {279, 4, {4}}, {338, 3, {2}}},
                          std::string("\xc8\x64\x00\x80", 4)),
       false},
      {"grey", grey_tiff_bytes(), false},
  };
  for (const Case& c : cases) {
    const TiffResult full = decode_tiff_preview(c.bytes);
    ASSERT_TRUE(full.ok) << c.what << ": " << full.error;
    // The result may point into the bytes of the case, so they must outlive it; here the table
    // keeps them.
    const PreviewRgb got = decode_tiff_preview_rgb(c.bytes);
    ASSERT_TRUE(got.ok) << c.what << ": " << got.error;
    EXPECT_EQ(got.width, full.image.width) << c.what;
    EXPECT_EQ(got.height, full.image.height) << c.what;
    EXPECT_EQ(got.colour, full.image.colour) << c.what;
    const std::vector<uint8_t> want = preview_to_rgb(full.image);
    EXPECT_EQ(std::vector<uint8_t>(got.rgb, got.rgb + want.size()), want) << c.what;
    const bool inside = got.rgb >= reinterpret_cast<const uint8_t*>(c.bytes.data()) &&
                        got.rgb < reinterpret_cast<const uint8_t*>(c.bytes.data() + c.bytes.size());
    EXPECT_EQ(inside, c.in_place) << c.what;
  }
}

}  // namespace
}  // namespace zvx::eps
