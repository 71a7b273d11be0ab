// read_image_data_url through the command table: the image picker's road,
// on which a TIFF file arrives as PNG and every other file as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "codec/base64.h"
#include "codec/codec.h"
#include "dataurl/image_data_url.h"
#include "dataurl_call.h"
#include "test_dir.h"

namespace zvx {
namespace {

using test::put_file;
using test::TestDir;

Result<Json> call(const std::string& path) { return test::call_dataurl("read_image_data_url", path); }

void put16(std::string& s, std::uint16_t v) { s += char(v & 0xff), s += char(v >> 8); }
void put32(std::string& s, std::uint32_t v) { put16(s, v & 0xffff), put16(s, v >> 16); }

// A little-endian, uncompressed 8-bit RGB TIFF of w × h pixels of one colour.
std::string tiff_rgb(std::uint16_t w, std::uint16_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  constexpr std::uint32_t kEntries = 9, kBits = 8 + 2 + kEntries * 12 + 4, kPixels = kBits + 6;
  std::string s("II*\0", 4);
  put32(s, 8);
  put16(s, kEntries);
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    put16(s, tag), put16(s, type), put32(s, count);
    if (type == 3 && count == 1) put16(s, static_cast<std::uint16_t>(value)), put16(s, 0);
    else put32(s, value);
  };
  entry(256, 3, 1, w);                 // width
  entry(257, 3, 1, h);                 // height
  entry(258, 3, 3, kBits);             // 8 bits a sample, kept after the directory
  entry(259, 3, 1, 1);                 // no compression
  entry(262, 3, 1, 2);                 // RGB
  entry(273, 4, 1, kPixels);           // the one strip
  entry(277, 3, 1, 3);                 // samples a pixel
  entry(278, 3, 1, h);                 // rows a strip
  entry(279, 4, 1, std::uint32_t(w) * h * 3);
  put32(s, 0);
  for (int i = 0; i < 3; ++i) put16(s, 8);
  for (int i = 0; i < w * h; ++i) s += char(r), s += char(g), s += char(b);
  return s;
}

TEST(ImageDataUrl, TiffArrivesAsPng) {
  TestDir dir;
  for (const char* name : {"scan.tif", "scan.TIFF"}) {
    put_file(dir / name, tiff_rgb(3, 2, 200, 30, 40));
    auto r = call(dir / name);
    ASSERT_TRUE(r) << r.error();
    const std::string url = r->get<std::string>();
    const std::string head = "data:image/png;base64,";
    ASSERT_EQ(url.rfind(head, 0), 0u) << url.substr(0, 40);
    auto png = codec::decode_base64_payload(std::string_view(url).substr(head.size()));
    ASSERT_TRUE(png) << png.error();
    auto img = codec::decode_image(*png);
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(codec::sniff_format(*png), codec::Format::Png);
    EXPECT_EQ(img->width, 3u);
    EXPECT_EQ(img->height, 2u);
    const std::uint8_t* px = img->px(2, 1);
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{200, 30, 40, 255})) << name;
  }
}

TEST(ImageDataUrl, OtherFilesAsTheyAreAndBrokenTiffsRefused) {
  TestDir dir;
  put_file(dir / "real.gif", "GIF89a");
  auto r = call(dir / "real.gif");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "data:image/gif;base64,R0lGODlh");

  // Not a TIFF inside, a TIFF cut short, a missing file, a relative path.
  put_file(dir / "text.tif", "not an image");
  std::string cut = tiff_rgb(40, 40, 1, 2, 3);
  put_file(dir / "cut.tiff", cut.substr(0, cut.size() / 2));
  for (const std::string name : {"text.tif", "cut.tiff"}) {
    r = call(dir / name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().rfind(dir / name + ": TIFF 画像を読み込めません（", 0), 0u) << r.error();
  }
  r = call(dir / "missing.tif");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("(os error 2)"), std::string::npos) << r.error();
  r = call("scan.tif");
  EXPECT_EQ(r ? "" : r.error(), "scan.tif: 絶対パスではありません");
}

TEST(ImageDataUrl, TiffByTheLastExtension) {
  const std::pair<const char*, bool> cases[] = {
      {"/x/a.tif", true}, {"/x/a.TiF", true}, {"/x/a.tiff", true}, {"/x/a.tif.png", false},
      {"/x/.tif", false}, {"/x.tif/a", false}, {"/x/a.tiffx", false}, {"/x/tif", false},
  };
  for (const auto& [path, tiff] : cases) EXPECT_EQ(is_tiff_path(path), tiff) << path;
}

}  // namespace
}  // namespace zvx
