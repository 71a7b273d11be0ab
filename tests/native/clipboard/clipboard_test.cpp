// Clipboard commands: the DIB rules, text and file-list helpers, the image
// reader over a scripted clipboard, and the commands without a window.
#include <gtest/gtest.h>

#include <map>

#include "clipboard/clipboard.h"
#include "codec/codec.h"
#include "platform/shell.h"
#include "router/command_table.h"

namespace zvx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fields go out low byte first, as a DIB stores them: 0x1234 becomes 34 12.
void put16(Bytes& b, std::uint16_t v) { b.push_back(v & 0xff); b.push_back(v >> 8); }
// Signed sizes are cast to unsigned before they get here, so a height of -2 is written as FE FF FF
// FF.
void put32(Bytes& b, std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xff); }

// A bitmap as a clipboard offers it: info header, colour table, masks, pixels.
struct Dib {
  // Written as the size field, and also decides the layout in bytes(): above 40 the masks become
  // part of the header. A value below 40 changes only the field, because the 40 basic bytes are
  // written in any case.
  std::uint32_t header = 40;
  std::int32_t width = 2, height = 2;
  std::uint16_t bpp = 24;
  std::uint32_t compression = 0;
  std::uint32_t used = 0;
  std::uint32_t masks[3] = {0x00ff0000, 0x0000ff00, 0x000000ff};
  bool repeat_masks = false;  // for headers above 40: the masks again after the header
  Bytes table;
  Bytes pixels;

  // The fields up to the second zero after the used-colour count add up to exactly 40 bytes. What
  // follows depends on the header size and the compression, and the table and pixels come last.
  Bytes bytes() const {
    Bytes b;
    put32(b, header); put32(b, static_cast<std::uint32_t>(width)); put32(b, static_cast<std::uint32_t>(height));
    put16(b, 1); put16(b, bpp); put32(b, compression); put32(b, 0);
    put32(b, 2835); put32(b, 2835); put32(b, used); put32(b, 0);
    if (header > 40) {
      for (auto m : masks) put32(b, m);
      put32(b, 0);  // alpha mask
      // At this point 56 bytes exist (40 + 12 for masks + 4 for alpha). Zeros fill the rest, so a
      // 124-byte header gets 68 of them.
      b.resize(header, 0);
      if (repeat_masks) for (auto m : masks) put32(b, m);
    } else if (compression == 3) {
      // A 40-byte header has no room for masks, so with bit fields they take the 12 bytes after it
      // and push the pixels back.
      for (auto m : masks) put32(b, m);
    }
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  }
};

// 2 x 2 at 32 bits, bottom-up rows of B, G, R, X.
Dib dib32(std::uint8_t a0, std::uint8_t a1, std::uint8_t a2, std::uint8_t a3) {
  Dib d;
  d.bpp = 32;
  // Two pixels of 4 bytes make a row of 8, which needs no padding. The fourth bytes a0 and a1
  // belong to the bottom row, a2 and a3 to the top row.
  d.pixels = {255, 0, 0, a0, 0, 255, 0, a1,   // bottom row: blue, green
              0, 0, 255, a2, 255, 255, 255, a3};  // top row: red, white
  return d;
}

codec::Image decoded(const Bytes& png) {
  auto img = codec::decode_image(png);
  // A fatal ASSERT cannot be used in a function that returns a value, so a failure is recorded
  // here and a default image is returned. Callers that go on to read pixels depend on the decode
  // having worked.
  EXPECT_TRUE(img) << (img ? "" : img.error());
  return img ? *img : codec::Image{};
}

// The picture that the DIB rules make of a bitmap (empty on failure).
codec::Image via_png(const Bytes& dib) {
  auto png = clip_dib_to_png(dib);
  if (!png) {
    ADD_FAILURE() << png.error();
    return {};
  }
  return decoded(*png);
}

// Gives the four channels as one text, so a mismatch prints the whole pixel. Row 0 is the top row
// of the picture.
std::string rgba(const codec::Image& im, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = im.px(x, y);
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

TEST(ClipboardDib, RejectsUnacceptableHeaders) {
  // A cut of 0 leaves the bytes whole; any other value is the length they are shortened to.
  struct Case { const char* name; Dib d; std::size_t cut = 0; };
  Dib base = dib32(0, 0, 0, 0);
  // Works on a copy, so every case starts from the same acceptable bitmap and differs only in what
  // its lambda sets.
  auto with = [&](auto f) { Dib d = base; f(d); return d; };
  const Case cases[] = {
      {"width 0", with([](Dib& d) { d.width = 0; })},
      {"negative width", with([](Dib& d) { d.width = -2; })},
      {"height 0", with([](Dib& d) { d.height = 0; })},
      {"0 bits", with([](Dib& d) { d.bpp = 0; })},
      {"33 bits", with([](Dib& d) { d.bpp = 33; })},
      {"header below 40", with([](Dib& d) { d.header = 12; })},
      {"header past the data", with([](Dib& d) { d.header = 4000; d.pixels.clear(); }), 60},
      {"colour table past the data", with([](Dib& d) { d.bpp = 8; d.used = 0xffffffffu; })},
  };
  for (const Case& c : cases) {
    Bytes b = c.d.bytes();
    // Needed for the 4000-byte header: bytes() pads the data to that length, and only after the
    // cut to 60 does the size field claim more than is there.
    if (c.cut) b.resize(c.cut);
    EXPECT_FALSE(clip_dib_to_bmp(b)) << c.name;
    EXPECT_FALSE(clip_dib_to_png(b)) << c.name;
  }
  // Length 39 is one byte short of the smallest accepted header, so the size field cannot even be
  // relied on to be followed by the rest.
  for (std::size_t n : {0, 1, 39}) EXPECT_FALSE(clip_dib_to_bmp(Bytes(n, 0))) << n;
}

TEST(ClipboardDib, FileHeaderAndPixelOffset) {
  // Offset = 14 + header + colour table + masks that are proven present.
  struct Case { const char* name; Dib d; std::uint32_t offset; };
  Dib pal;
  // With used at 0 an 8-bit bitmap has all 256 colours, 4 bytes each, hence 1024. The single pixel
  // takes a row of 4 bytes because rows are padded.
  pal.bpp = 8; pal.width = 1; pal.height = 1; pal.table.assign(4 * 256, 0); pal.pixels = {0, 0, 0, 0};
  Dib pal2 = pal;
  // A non-zero count replaces the full 256: two colours take 8 bytes, and the pixels start at 14 +
  // 40 + 8 = 62.
  pal2.used = 2; pal2.table.assign(8, 0);
  Dib bf = dib32(0, 0, 0, 0);
  bf.compression = 3;
  Dib v5 = bf;
  v5.header = 124;
  Dib v5r = v5;
  v5r.repeat_masks = true;
  Dib v5wrong = v5r;
  v5wrong.repeat_masks = false;
  // The total length now equals that of the repeated-mask case, so length alone cannot prove a
  // repetition. The 12 bytes must be compared with the masks, and as they differ the offset stays
  // 138 and not 150.
  v5wrong.pixels.insert(v5wrong.pixels.begin(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});  // same size, other bytes
  Dib big = dib32(0, 0, 0, 0);
  big.bpp = 24;  // a table after 24-bit pixels is never counted
  big.used = 5;
  const Case cases[] = {
      {"8-bit, full table", pal, 14 + 40 + 1024},
      {"8-bit, 2 colours used", pal2, 14 + 40 + 8},
      {"bit fields after a 40-byte header", bf, 14 + 40 + 12},
      {"V5 without repeated masks", v5, 14 + 124},
      {"V5 with repeated masks", v5r, 14 + 124 + 12},
      {"V5 with other bytes after the header", v5wrong, 14 + 124},
      {"24-bit with colours used", big, 14 + 40},
  };
  for (const Case& c : cases) {
    const Bytes dib = c.d.bytes();
    auto bmp = clip_dib_to_bmp(dib);
    ASSERT_TRUE(bmp) << c.name;
    // The result is the 14-byte file header followed by the DIB, unchanged.
    ASSERT_EQ(bmp->size(), dib.size() + 14) << c.name;
    EXPECT_EQ((*bmp)[0], 'B');
    EXPECT_EQ((*bmp)[1], 'M');
    auto u32 = [&](std::size_t at) {
      // The top byte is made unsigned before its shift, because a byte of 128 or more shifted by
      // 24 would not fit a signed int.
      return std::uint32_t((*bmp)[at]) | (*bmp)[at + 1] << 8 | (*bmp)[at + 2] << 16 | std::uint32_t((*bmp)[at + 3]) << 24;
    };
    // Positions in the file header: total size at 2, two reserved 16-bit fields at 6, pixel offset
    // at 10.
    EXPECT_EQ(u32(2), dib.size() + 14) << c.name;
    EXPECT_EQ(u32(6), 0u) << c.name;
    EXPECT_EQ(u32(10), c.offset) << c.name;
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), bmp->begin() + 14)) << c.name;
  }
}

TEST(ClipboardDib, AlphaAndColours) {
  // All fourth bytes 0: shown opaque. Varying: kept as alpha.
  codec::Image opaque = via_png(dib32(0, 0, 0, 0).bytes());
  ASSERT_EQ(opaque.width, 2u);
  EXPECT_EQ(rgba(opaque, 0, 0), "255,0,0,255");
  EXPECT_EQ(rgba(opaque, 1, 0), "255,255,255,255");
  EXPECT_EQ(rgba(opaque, 0, 1), "0,0,255,255");
  EXPECT_EQ(rgba(opaque, 1, 1), "0,255,0,255");

  // The arguments fill the bottom row first, so the top-left pixel gets a2 = 0 and the bottom-left
  // a0 = 10. The red under alpha 0 must survive.
  codec::Image alpha = via_png(dib32(10, 20, 0, 255).bytes());
  EXPECT_EQ(rgba(alpha, 0, 0), "255,0,0,0");
  EXPECT_EQ(rgba(alpha, 0, 1), "0,0,255,10");

  // A top-down bitmap (negative height) is left to the decoder.
  Dib td = dib32(0, 0, 0, 0);
  // The stored rows are the same, but the first one is now the top, so blue moves from (0, 1) to
  // (0, 0).
  td.height = -2;
  EXPECT_EQ(rgba(via_png(td.bytes()), 0, 0), "0,0,255,255");

  // V5 bit fields with swapped red and blue masks, with and without the
  // repetition: the same colours either way.
  for (bool repeat : {false, true}) {
    Dib v5 = dib32(0, 0, 0, 0);
    v5.header = 124;
    v5.compression = 3;
    v5.masks[0] = 0x000000ff;  // red in the first byte
    v5.masks[2] = 0x00ff0000;
    // If the repeated masks were not counted in the offset, their 12 bytes would be read as three
    // pixels and shift the picture.
    v5.repeat_masks = repeat;
    codec::Image im = via_png(v5.bytes());
    // The helpers have already recorded the failure; reading pixels of an empty image would go out
    // of bounds.
    if (!im.width) continue;
    EXPECT_EQ(rgba(im, 0, 0), "0,0,255,255") << repeat;  // first byte 0, third 255: blue
    EXPECT_EQ(rgba(im, 0, 1), "255,0,0,255") << repeat;
  }
}

TEST(ClipboardDib, HostileSizesFailCleanly) {
  Dib huge = dib32(0, 0, 0, 0);
  huge.width = 0x7fffffff;
  // The smallest 32-bit integer, written this way because its positive form does not fit an int.
  // Its magnitude cannot be had by plain 32-bit negation either.
  huge.height = -0x7fffffff - 1;
  EXPECT_FALSE(clip_dib_to_png(huge.bytes()));
  Dib odd = dib32(0, 0, 0, 0);
  // A depth of 7 lies between the refused 0 and 33 but is no bitmap depth. Only the PNG conversion
  // is asserted to refuse it.
  odd.bpp = 7;
  EXPECT_FALSE(clip_dib_to_png(odd.bytes()));
  // Pixels cut short: the decoder reads no further than the data.
  Dib truncated = dib32(0, 0, 0, 0);
  truncated.pixels.resize(5);
  // 5 of the 16 pixel bytes are left. Both a failure and a picture are accepted, but a picture
  // must keep the width from the header.
  if (auto r = clip_dib_to_png(truncated.bytes())) EXPECT_EQ(decoded(*r).width, 2u);
}

TEST(ClipboardDib, BmpPayload) {
  const Bytes dib = dib32(0, 0, 0, 0).bytes();
  Bytes file = *clip_dib_to_bmp(dib);
  // The payload is what follows the 14-byte file header, so wrapping and unwrapping must give back
  // the same DIB.
  auto p = clip_bmp_payload(file);
  EXPECT_TRUE(std::equal(p.begin(), p.end(), dib.begin(), dib.end()));
  // A bare DIB begins with its header size, 40, and not with BM, so nothing is taken off.
  EXPECT_EQ(clip_bmp_payload(dib).size(), dib.size());
  const Bytes bm = {'B', 'M'};
  EXPECT_EQ(clip_bmp_payload(bm).size(), 2u);  // too short for a file header: taken as it is
}

TEST(ClipboardText, CleanText) {
  // The strings carry their length, since a plain C string could not hold the case with a NUL
  // inside.
  struct Case { std::string in, out; };
  // Text ends at the first NUL, and each invalid byte becomes its own U+FFFD (EF BF BD), so the
  // cut sequence E3 81 gives two of them. The literal before "b" is split because the hex escape
  // would otherwise take the b as another digit.
  const Case cases[] = {
      {"plain", "plain"},
      {"日本語 😀", "日本語 😀"},
      {std::string("ab\0cd", 5), "ab"},
      {"a\xff" "b", "a\xEF\xBF\xBD" "b"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded lone surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xE3\x81", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut at the end
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(clip_clean_text(c.in), c.out) << c.in;
}

TEST(ClipboardText, FirstFileAndExtension) {
  struct Case { const char* list; std::optional<std::string> path; };
  // Comment lines and the leading "copy" verb are passed over, and the first file decides. The
  // host must be empty or localhost. A broken percent escape or an encoded NUL gives no path at
  // all.
  const Case cases[] = {
      {"file:///home/u/PHOTO.JPG\r\n", "/home/u/PHOTO.JPG"},
      {"# comment\r\nfile:///a%20b/%E5%86%99.png\r\nfile:///c.txt\r\n", "/a b/写.png"},
      {"copy\nfile:///home/u/a.gif", "/home/u/a.gif"},
      {"file://localhost/x.bmp", "/x.bmp"},
      {"file://otherhost/x.bmp", std::nullopt},
      {"https://example.com/a.png", std::nullopt},
      {"file:///bad%2", std::nullopt},
      {"file:///bad%zz", std::nullopt},
      {"file:///nul%00.png", std::nullopt},
      {"", std::nullopt},
      {"file://", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(clip_first_file(c.list), c.path) << c.list;

  struct Ext { const char* path; const char* ext; bool image; };
  // The last dot of the file name counts, and something must stand before and after it: "/a/.png"
  // has no extension while "/a/..png" has one. Dots in directories are ignored. The case is kept
  // in the result but does not matter for the image check.
  const Ext exts[] = {
      {"/a/PHOTO.JPG", "JPG", true}, {"/a/b.tar.webp", "webp", true}, {"/a/.png", "", false},
      {"/a/..", "", false},          {"/a/noext", "", false},         {"/a/x.", "", false},
      {"/a.d/file", "", false},      {"/a/x.txt", "txt", false},      {"/a/x.AVIF", "AVIF", true},
      {"/a/..png", "png", true},
  };
  for (const Ext& e : exts) {
    EXPECT_EQ(clip_extension(e.path), e.ext) << e.path;
    EXPECT_EQ(clip_is_image_extension(clip_extension(e.path)), e.image) << e.path;
  }
}

// A clipboard that offers fixed targets.
class ScriptedClipboard final : public SystemClipboard {
 public:
  // Plain text lives under the key "text"; the other keys are the target names that the reader
  // asks for.
  std::map<std::string, std::string> targets;
  // When set, both reads fail with this text. Writing is not affected.
  std::optional<std::string> fail_text;
  Status set_text(const std::string& t) override { targets["text"] = t; return ok_status(); }
  Result<std::optional<std::string>> text() override {
    if (fail_text) return fail(*fail_text);
    auto it = targets.find("text");
    // An empty optional means that the target is not offered, which the reader must be able to
    // tell from a failed read.
    return it == targets.end() ? std::optional<std::string>() : std::optional(it->second);
  }
  Result<std::optional<std::string>> data(const std::string& target) override {
    if (fail_text) return fail(*fail_text);
    auto it = targets.find(target);
    return it == targets.end() ? std::optional<std::string>() : std::optional(it->second);
  }
};

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(ClipboardReader, FormatOrder) {
  const std::string png = str(*clip_dib_to_png(dib32(0, 0, 0, 0).bytes()));
  // Alpha 9 makes this picture differ from the PNG above, so the first case would fail if the
  // bitmap were used by mistake.
  const std::string bmp = str(*clip_dib_to_bmp(dib32(9, 9, 9, 9).bytes()));
  struct Case { const char* name; std::map<std::string, std::string> t; ClipImage::Kind kind; std::string data; };
  // The order is PNG, then bitmap, then file list, and an unusable entry lets the next one have
  // its turn. Within a file list there is no such retreat: a document in first place hides the
  // image after it.
  const Case cases[] = {
      {"PNG wins over a bitmap, bytes unchanged", {{"image/png", png}, {"image/bmp", bmp}}, ClipImage::Kind::Png, png},
      {"8-byte PNG ignored", {{"image/png", png.substr(0, 8)}}, ClipImage::Kind::None, ""},
      {"not a PNG: the bitmap", {{"image/png", "GIF89a..."}, {"image/bmp", bmp}}, ClipImage::Kind::Png, ""},
      {"bad bitmap, then the file", {{"image/bmp", "BMxxxxxxxxxxxxxxxxxxxx"}, {"text/uri-list", "file:///p/a.png"}},
       ClipImage::Kind::Path, "/p/a.png"},
      {"copied image file", {{"text/uri-list", "file:///home/u/PHOTO.JPG\r\n"}}, ClipImage::Kind::Path, "/home/u/PHOTO.JPG"},
      {"copied text file", {{"text/uri-list", "file:///home/u/a.txt\r\n"}}, ClipImage::Kind::None, ""},
      {"first file a document", {{"text/uri-list", "file:///a.docx\r\nfile:///b.png\r\n"}}, ClipImage::Kind::None, ""},
      {"GNOME file list", {{"x-special/gnome-copied-files", "copy\nfile:///q/b.svg"}}, ClipImage::Kind::Path, "/q/b.svg"},
      {"text only", {{"text", "hello"}}, ClipImage::Kind::None, ""},
  };
  for (const Case& c : cases) {
    ScriptedClipboard cb;
    cb.targets = c.t;
    ClipImage r = clip_read_image(cb);
    EXPECT_EQ(r.kind, c.kind) << c.name;
    // Empty expected data means that the content is not compared, as for a bitmap whose PNG bytes
    // depend on the encoder.
    if (!c.data.empty()) EXPECT_EQ(r.data, c.data) << c.name;
  }
  // The bitmap form really is the bitmap.
  ScriptedClipboard cb;
  cb.targets = {{"image/bmp", bmp}};
  ClipImage r = clip_read_image(cb);
  ASSERT_EQ(r.kind, ClipImage::Kind::Png);
  codec::Image im = decoded(Bytes(r.data.begin(), r.data.end()));
  // Bottom-left is blue. The fourth bytes are all 9, equal but not 0, so they are kept as alpha.
  EXPECT_EQ(rgba(im, 0, 1), "0,0,255,9");

  ScriptedClipboard broken;
  broken.fail_text = "clipboard unavailable";
  // A clipboard that cannot be read must not look like one without an image.
  EXPECT_EQ(clip_read_image(broken).kind, ClipImage::Kind::Failure);
}

TEST(ClipboardReader, ReplyForms) {
  EXPECT_EQ(clip_image_json({ClipImage::Kind::None, ""}).dump(), R"({"kind":"none"})");
  EXPECT_EQ(clip_image_json({ClipImage::Kind::Path, "/a b.png"}).dump(), R"({"kind":"path","path":"/a b.png"})");
  // The four bytes 89 50 4E 47 leave one over after a group of three, hence the two padding signs.
  EXPECT_EQ(clip_image_json({ClipImage::Kind::Png, "\x89PNG"}).dump(),
            R"({"dataUrl":"data:image/png;base64,iVBORw==","kind":"png"})");
}

TEST(ClipboardCommands, NoWindowFailsPlainly) {
  CommandTable table;
  wire_all_commands(table);
  // The context holds only a raw pointer, so this owner has to outlive the calls below.
  auto shell = make_headless_shell(AppConfig{});
  CommandContext ctx;
  ctx.shell = shell.get();
  for (const char* cmd : {"clipboard_read_text", "clipboard_read_image"}) {
    auto r = table.call(cmd, Json::object(), ctx);
    ASSERT_FALSE(r) << cmd;
    // The exact text is compared, which shows that the arguments were accepted and the window was
    // the obstacle.
    EXPECT_EQ(r.error(), kNoWindow);
  }
  auto w = table.call("clipboard_write_text", Json{{"text", "x"}}, ctx);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), kNoWindow);
  // A number where text is required. Only the failure is checked here, not its wording.
  EXPECT_FALSE(table.call("clipboard_write_text", Json{{"text", 5}}, ctx));  // argument error
}

}  // namespace
}  // namespace zvx
