// The conversion driver: physical forms, page boxes, kinds, the preview
// fallback, and the Illustrator and photo paths.
#include <gtest/gtest.h>

#include <span>

#include "codec/codec.h"
#include "convert/convert.h"
#include "fixtures.h"
#include "illustrator/illustrator.h"
#include "jpeg_fixture.h"
#include "photo/photo.h"

namespace zvx::eps {
namespace {

using test::eps_with_box;
using test::make_dos_eps;
using test::solid_rgb_tiff;

// Builds EPS files in memory, converts them and checks either the exact Japanese error message or
// the finished drawing or picture. A file goes through convert to convert_eps, whose result holds
// an EpsError or a Conversion. Failures are read through error_of; successes are unwrapped by ok,
// after which text looks at the SVG and image_size at an encoded picture. A few checks call the
// alias scanner and the photo extractor directly, to see results the full conversion would hide.
// The tests share no changing state, so each one sets its own options and can run alone.
ConvertResult convert(const std::string& file, ConvertOptions o = {}) { return convert_eps(file, o); }

// The error message, or "" on success.
std::string error_of(const ConvertResult& r) {
  // get_if gives a null pointer when the variant holds a Conversion, so a success and an error can
  // be told apart without an exception.
  const auto* e = std::get_if<EpsError>(&r);
  return e ? eps_error_message(*e) : "";
}

// An unexpected error is recorded as a non-fatal failure and an empty Conversion is returned, so
// the calling test goes on to its next checks. The result is returned by value; callers that bind
// it to a const reference keep that temporary alive until the end of their scope.
Conversion ok(const ConvertResult& r) {
  if (const auto* e = std::get_if<EpsError>(&r)) {
    ADD_FAILURE() << eps_error_message(*e);
    return {};
  }
  return std::get<Conversion>(r);
}

std::string text(const Conversion& c) { return std::string(c.data.begin(), c.data.end()); }

// Reads the size from the encoded bytes themselves, so it can confirm the pixel_size that the
// conversion reports. Bytes that cannot be probed give a default Size.
codec::Size image_size(const Conversion& c) {
  auto s = codec::probe_size(std::span(c.data.data(), c.data.size()));
  return s ? *s : codec::Size{};
}

TEST(EpsConvert, BlackBoxIsThreeLines) {
  const Conversion& c = ok(convert(eps_with_box("0 0 100 100", "0 0 100 100 rectfill")));
  // The whole document is compared, so a change in spacing, attribute order or number format fails
  // here. PostScript counts y upwards and SVG downwards: in a box 100 high, the corner 0 0 becomes
  // 0 100.
  EXPECT_EQ(text(c),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100pt\" height=\"100pt\" viewBox=\"0 0 100 100\">\n"
            "  <path d=\"M0 100L100 100L100 0L0 0Z\" fill=\"#000000\"/>\n"
            "</svg>\n");
  EXPECT_EQ(c.format, OutputFormat::Svg);
  EXPECT_EQ(c.kind, SourceKind::PostScript);
  EXPECT_EQ(c.width_pt, 100);
  // A vector result has no pixel size; the field is filled only when a picture is written, as in
  // the fallback and photo tests.
  EXPECT_FALSE(c.pixel_size);
  EXPECT_TRUE(c.notes.empty());
  // Full CMYK black does not become #000000 like the default black above. Without a preview to
  // calibrate against it is written as #231f20.
  const Conversion& k = ok(convert(eps_with_box("0 0 10 10", "0 0 0 1 setcmykcolor 0 0 10 10 rectfill")));
  EXPECT_NE(text(k).find("fill=\"#231f20\""), std::string::npos);
}

TEST(EpsConvert, PhysicalForm) {
  struct F { std::string file; const char* error; };
  // The bounding box message shows that the file was accepted as PostScript and failed only at the
  // next step. A bare %! is accepted at offset 0 or 10 but not at 20, where the longer %!PS-Adobe
  // is still found. In the last case the PostScript part has length 0, and the valid preview does
  // not rescue it.
  const F cases[] = {
      {"%", "EPS（PostScript）ファイルではありません"},
      {"%!", "EPS の構造を読み取れません: %%BoundingBox が無いか不正です"},
      {"0123456789%!", "EPS の構造を読み取れません: %%BoundingBox が無いか不正です"},
      {"01234567890123456789%!", "EPS（PostScript）ファイルではありません"},
      {"01234567890123456789%!PS-Adobe-3.0\n", "EPS の構造を読み取れません: %%BoundingBox が無いか不正です"},
      {"hello, world", "EPS（PostScript）ファイルではありません"},
      {make_dos_eps("", solid_rgb_tiff(8, 8, 0, 0, 0)), "EPS の構造を読み取れません: DOS EPS ヘッダの PostScript 範囲が不正です"},
  };
  for (const F& c : cases) EXPECT_EQ(error_of(convert(c.file)), c.error) << c.file.substr(0, 24);

  // Offsets past the end of the file: refused at once, preview or not.
  std::string past = make_dos_eps(eps_with_box("0 0 10 10", ""), "");
  // Byte 4 is the low byte of the little-endian PostScript offset, so 30 becomes 240. The file is
  // only 100 bytes long: a 30-byte header and 70 bytes of PostScript.
  past[4] = char(0xF0);
  EXPECT_EQ(error_of(convert(past)), "EPS の構造を読み取れません: DOS EPS ヘッダの PostScript 範囲が不正です");
  // A PostScript range running past the end is clipped, not refused.
  std::string clipped = make_dos_eps(eps_with_box("0 0 10 10", "0 0 5 5 rectfill"), "");
  // Byte 9 is the second byte of the PostScript length, so 86 (0x56) becomes 0x7F56, or 32598, in
  // a file of 116 bytes. The start is still valid, so the drawing is read up to the end of the
  // file.
  clipped[9] = char(0x7F);
  EXPECT_NE(text(ok(convert(clipped))).find("<path"), std::string::npos);
  // A DOS header shorter than 30 bytes is read as a plain file.
  EXPECT_EQ(error_of(convert("\xC5\xD0\xD3\xC6%!")), "EPS の構造を読み取れません: %%BoundingBox が無いか不正です");
}

TEST(EpsConvert, PageBoxAndKind) {
  const Conversion& hires = ok(convert(
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 101 51\n%%HiResBoundingBox: 0.5 0.5 100.25 50.75\n"));
  // The high-resolution box wins over the whole-number one: 100.25 - 0.5 = 99.75 wide and 50.75 -
  // 0.5 = 50.25 high, not 101 by 51.
  EXPECT_EQ(hires.width_pt, 99.75);
  EXPECT_EQ(hires.height_pt, 50.25);
  EXPECT_EQ(hires.notes, std::vector<std::string>{"描画要素がありませんでした（空の SVG）"});
  // A high-resolution box with no area is passed over, and the size comes from the ordinary
  // %%BoundingBox.
  const Conversion& zeros = ok(convert("%!PS\n%%BoundingBox: 0 0 101 51\n%%HiResBoundingBox: 0 0 0 0\n"));
  EXPECT_EQ(zeros.width_pt, 101);

  // The comment line of 1048576 letters pushes the marker more than 1 MiB into the file, where it
  // no longer decides the kind. The same marker near the start does, as the next check shows.
  std::string late_agm = eps_with_box("0 0 10 10", "%" + std::string(1 << 20, 'x') + "\n% Adobe_AGM_Core\n");
  EXPECT_EQ(ok(convert(late_agm)).kind, SourceKind::PostScript);
  // Once a file counts as Illustrator it must contain %%EndPageSetup. Its absence is an error; the
  // file is not run as plain PostScript instead.
  EXPECT_EQ(error_of(convert(eps_with_box("0 0 10 10", "% Adobe_AGM_Core\n"))),
            "EPS の構造を読み取れません: Illustrator EPS に %%EndPageSetup がありません");
  // "beginimage" alone does not make a photo.
  EXPECT_EQ(ok(convert(eps_with_box("0 0 10 10", "% beginimage\n"))).kind, SourceKind::PostScript);
}

TEST(EpsConvert, RunFailuresAndTheFallback) {
  const std::string text_eps = eps_with_box("0 0 120 80", "/Helvetica findfont 12 scalefont setfont 10 10 moveto (Hi) show");
  // The message ends with the operator that stopped the run, here show; setting the font and the
  // current point before it raised no error.
  EXPECT_EQ(error_of(convert(text_eps)), "未対応の内容です: 未対応: 文字（テキスト描画） [show]");

  // A text drawing with a preview falls back to it with the single note.
  const std::string with_preview = make_dos_eps(text_eps, solid_rgb_tiff(120, 80, 10, 20, 30));
  const Conversion& fb = ok(convert(with_preview));
  EXPECT_TRUE(fb.fallback);
  EXPECT_EQ(fb.format, OutputFormat::Png);
  // EXPECT_EQ is a macro, so the commas inside the pair type need the outer parentheses; without
  // them the preprocessor would split the value into several arguments.
  EXPECT_EQ(fb.pixel_size, (std::pair<uint32_t, uint32_t>{120, 80}));
  EXPECT_EQ(image_size(fb).width, 120u);
  EXPECT_EQ(fb.width_pt, 120);
  // The reason for the failure and the preview's pixel size are joined in one note, so the caller
  // still learns why the drawing was not converted.
  EXPECT_EQ(fb.notes, std::vector<std::string>{"未対応の内容です: 未対応: 文字（テキスト描画） [show] ── EPS に含まれるプレビュー画像（120×80px）で代替しました"});
  ConvertOptions no_fallback;
  // With the fallback off, the same file gives its original error, although the preview is usable.
  no_fallback.preview_fallback = false;
  EXPECT_EQ(error_of(convert(with_preview, no_fallback)), "未対応の内容です: 未対応: 文字（テキスト描画） [show]");

  // Interpretation errors, the missing box and a program that never ends.
  const Conversion& interp = ok(convert(make_dos_eps(eps_with_box("0 0 10 10", "1 0 div"), solid_rgb_tiff(12, 12, 0, 0, 0))));
  // rfind with start position 0 can match only at the beginning, so this is a prefix test; the
  // detail after the prefix is left open.
  EXPECT_EQ(interp.notes[0].rfind("PostScript の解釈に失敗しました: ", 0), 0u);
  const Conversion& nobox = ok(convert(make_dos_eps("%!PS\n0 0 1 1 rectfill\n", solid_rgb_tiff(6, 6, 0, 0, 0))));
  // The page size is not guessed from the 6-pixel preview: without a bounding box it stays 0, and
  // the fallback still succeeds.
  EXPECT_EQ(nobox.width_pt, 0);
  EXPECT_TRUE(nobox.fallback);
  ConvertOptions short_run;
  // The loop body is empty, so the looping itself has to use up steps for the limit to end the
  // run. The limit appears in the message, which ties the expected text to 1000.
  short_run.step_limit = 1000;
  EXPECT_EQ(error_of(convert(eps_with_box("0 0 10 10", "{} loop"), short_run)),
            "PostScript の解釈に失敗しました: 実行ステップが上限（1000）を超えました [loop]");

  // A broken preview gives up the fallback: the error stays.
  EXPECT_EQ(error_of(convert(make_dos_eps(text_eps, "II*\0garbage"))), "未対応の内容です: 未対応: 文字（テキスト描画） [show]");
  // An empty drawing is a success, even with a preview.
  const Conversion& empty = ok(convert(make_dos_eps(eps_with_box("0 0 10 10", ""), solid_rgb_tiff(10, 10, 0, 0, 0))));
  // Only a failed conversion brings in the preview. A program that runs and draws nothing keeps
  // its empty SVG and gets the usual note.
  EXPECT_FALSE(empty.fallback);
  EXPECT_EQ(empty.notes, std::vector<std::string>{"描画要素がありませんでした（空の SVG）"});
}

TEST(EpsConvert, CalibratesAgainstThePreview) {
  // The preview shows the CMYK black as pure black.
  const std::string file = make_dos_eps(eps_with_box("0 0 20 20", "0 0 0 1 setcmykcolor 0 0 20 20 rectfill"),
                                        solid_rgb_tiff(20, 20, 0, 0, 0));
  const Conversion& c = ok(convert(file));
  // The fill that would be #231f20 takes the preview's colour for the same area, 0 0 0.
  EXPECT_NE(text(c).find("fill=\"#000000\""), std::string::npos);
  // The note gives the number of corrected colours against the number in the drawing, here 1 of 1.
  EXPECT_EQ(c.notes, std::vector<std::string>{"色を EPS 内のプレビュー画像に合わせて補正しました（1 色中 1 色）"});
  ConvertOptions off;
  // Turning calibration off brings back the uncorrected black, which shows that the preview alone
  // caused the change.
  off.color_calibration = false;
  EXPECT_NE(text(ok(convert(file, off))).find("fill=\"#231f20\""), std::string::npos);
}

// Four coloured squares with the preview epstool adds by default (its
// "tifflzw" device: a bilevel LZW picture rendered by Ghostscript).
const std::string kEpstoolGreyPreview(
    "\xc5\xd0\xd3\xc6\x1e\x00\x00\x00\xa8\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xc6\x01\x00\x00\x46\x02\x00\x00\xff\xff\x25\x21"
    "\x50\x53\x2d\x41\x64\x6f\x62\x65\x2d\x33\x2e\x30\x20\x45\x50\x53\x46\x2d\x33\x2e\x30\x0a\x25\x25\x42\x6f\x75\x6e\x64\x69\x6e\x67"
    "\x42\x6f\x78\x3a\x20\x30\x20\x30\x20\x31\x30\x30\x20\x31\x30\x30\x0a\x25\x25\x45\x6e\x64\x43\x6f\x6d\x6d\x65\x6e\x74\x73\x0a\x31"
    "\x20\x30\x20\x30\x20\x73\x65\x74\x72\x67\x62\x63\x6f\x6c\x6f\x72\x20\x30\x20\x30\x20\x6d\x6f\x76\x65\x74\x6f\x20\x35\x30\x20\x30"
    "\x20\x6c\x69\x6e\x65\x74\x6f\x20\x35\x30\x20\x35\x30\x20\x6c\x69\x6e\x65\x74\x6f\x20\x30\x20\x35\x30\x20\x6c\x69\x6e\x65\x74\x6f"
    "\x20\x63\x6c\x6f\x73\x65\x70\x61\x74\x68\x20\x66\x69\x6c\x6c\x0a\x30\x20\x30\x20\x31\x20\x73\x65\x74\x72\x67\x62\x63\x6f\x6c\x6f"
    "\x72\x20\x35\x30\x20\x30\x20\x6d\x6f\x76\x65\x74\x6f\x20\x31\x30\x30\x20\x30\x20\x6c\x69\x6e\x65\x74\x6f\x20\x31\x30\x30\x20\x35"
    "\x30\x20\x6c\x69\x6e\x65\x74\x6f\x20\x35\x30\x20\x35\x30\x20\x6c\x69\x6e\x65\x74\x6f\x20\x63\x6c\x6f\x73\x65\x70\x61\x74\x68\x20"
    "\x66\x69\x6c\x6c\x0a\x30\x20\x30\x2e\x35\x20\x30\x20\x73\x65\x74\x72\x67\x62\x63\x6f\x6c\x6f\x72\x20\x30\x20\x35\x30\x20\x6d\x6f"
    "\x76\x65\x74\x6f\x20\x35\x30\x20\x35\x30\x20\x6c\x69\x6e\x65\x74\x6f\x20\x35\x30\x20\x31\x30\x30\x20\x6c\x69\x6e\x65\x74\x6f\x20"
    "\x30\x20\x31\x30\x30\x20\x6c\x69\x6e\x65\x74\x6f\x20\x63\x6c\x6f\x73\x65\x70\x61\x74\x68\x20\x66\x69\x6c\x6c\x0a\x31\x20\x30\x2e"
    "\x35\x20\x30\x20\x73\x65\x74\x72\x67\x62\x63\x6f\x6c\x6f\x72\x20\x35\x30\x20\x35\x30\x20\x6d\x6f\x76\x65\x74\x6f\x20\x31\x30\x30"
    "\x20\x35\x30\x20\x6c\x69\x6e\x65\x74\x6f\x20\x31\x30\x30\x20\x31\x30\x30\x20\x6c\x69\x6e\x65\x74\x6f\x20\x35\x30\x20\x31\x30\x30"
    "\x20\x6c\x69\x6e\x65\x74\x6f\x20\x63\x6c\x6f\x73\x65\x70\x61\x74\x68\x20\x66\x69\x6c\x6c\x0a\x73\x68\x6f\x77\x70\x61\x67\x65\x0a"
    "\x25\x25\x45\x4f\x46\x0a\x49\x49\x2a\x00\x08\x00\x00\x00\x12\x00\xfe\x00\x04\x00\x01\x00\x00\x00\x02\x00\x00\x00\x00\x01\x03\x00"
    "\x01\x00\x00\x00\x64\x00\x00\x00\x01\x01\x03\x00\x01\x00\x00\x00\x64\x00\x00\x00\x02\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00"
    "\x03\x01\x03\x00\x01\x00\x00\x00\x05\x00\x00\x00\x06\x01\x03\x00\x01\x00\x00\x00\x00\x00\x00\x00\x0a\x01\x03\x00\x01\x00\x00\x00"
    "\x01\x00\x00\x00\x11\x01\x04\x00\x01\x00\x00\x00\x0e\x01\x00\x00\x12\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00\x15\x01\x03\x00"
    "\x01\x00\x00\x00\x01\x00\x00\x00\x16\x01\x03\x00\x01\x00\x00\x00\x76\x02\x00\x00\x17\x01\x04\x00\x01\x00\x00\x00\x38\x01\x00\x00"
    "\x1a\x01\x05\x00\x01\x00\x00\x00\xe6\x00\x00\x00\x1b\x01\x05\x00\x01\x00\x00\x00\xee\x00\x00\x00\x1c\x01\x03\x00\x01\x00\x00\x00"
    "\x01\x00\x00\x00\x28\x01\x03\x00\x01\x00\x00\x00\x02\x00\x00\x00\x29\x01\x03\x00\x02\x00\x00\x00\x00\x00\x00\x00\x31\x01\x02\x00"
    "\x18\x00\x00\x00\xf6\x00\x00\x00\x00\x00\x00\x00\x48\x00\x00\x00\x01\x00\x00\x00\x48\x00\x00\x00\x01\x00\x00\x00\x47\x50\x4c\x20"
    "\x47\x68\x6f\x73\x74\x73\x63\x72\x69\x70\x74\x20\x31\x30\x2e\x20\x30\x2e\x30\x00\x80\x2a\xa0\x50\x34\x42\x20\x11\x06\x44\x00\x0a"
    "\xb0\xb8\x64\x36\x16\x50\x5d\xc4\x62\x4a\x21\x14\x56\x2a\x20\x87\x46\x4a\xa5\x07\x52\xaa\x3b\x1d\x60\x20\x24\x52\x38\xd4\x3a\x21"
    "\x12\x88\xc5\x22\xc2\x28\xc4\x96\x18\x50\x81\xc1\x20\xf3\x34\x04\xba\x5f\x28\x94\xca\xe5\x93\x68\x7c\x7a\x7c\xea\x91\xd0\x67\x91"
    "\xb9\xc2\xee\x55\x16\x96\xcd\xa6\x13\x15\x54\x16\x67\x09\xa1\xc9\xe5\x14\x78\xbd\x46\x3f\x3e\x90\xd0\x66\xb3\xca\x94\x4e\x75\x49"
    "\x97\x52\xe6\x30\x89\xa5\x46\x8b\x54\x9d\xd7\x27\xf1\xea\xd4\x8a\xcd\x38\xb4\x58\x24\xb6\x28\x25\x92\xa1\x5c\xb3\xd7\xea\xd6\xba"
    "\xcd\x0a\xf1\x70\xbd\x5a\xa9\x97\x60\x45\x6e\x95\x79\x95\xdc\xa3\x53\x0a\xbd\x02\xdb\x6f\xa9\xe0\x69\x54\xca\x6d\xda\x15\x5c\x51"
    "\x2a\xb3\x39\x95\xdb\xef\x3d\x9e\x78\x54\x72\x8b\xf7\xfe\x97\x4b\xa1\xc1\x4c\x57\xfa\x4d\x66\xa3\x27\x4c\xd2\x69\x9f\xfa\xeb\x0e"
    "\x6b\x6c\xa2\xce\xe7\xdf\x7b\x4b\x9e\x8f\x65\xb3\xd1\x6c\x1f\xfa\xc7\xfa\xc3\x83\xaa\xdf\xef\x31\x79\xbd\xb6\xe7\x3f\xca\x8c\xdd"
    "\x20\x5b\x1d\x37\x42\x4d\xa3\xe2\x2f\xfa\xd0\xde\x92\xab\xa9\xa7\xd1\x73\x37\x1b\xad\xdf\x1e\x07\xdf\xe0\x6a\x7c\xfc\x3f\x67\x1b"
    "\xd5\xd3\xe4\xd4\x7c\x4a\xae\x76\x83\xcd\xf0\xd9\x76\xe5\xfd\x8f\x67\x6b\xee\xef\x3e\x2b\x53\xc4\xfa\xbc\xaf\x7c\x00\xfc\xbf\xee"
    "\xcb\x8b\x04\xc0\x2a\x53\xe7\x02\x3f\x48\x7a\x02",
    1036);

TEST(EpsConvert, AGreyPreviewLeavesTheColours) {
  const Conversion& c = ok(convert(kEpstoolGreyPreview));
  // With no colour in the preview there is nothing to match against, so the four fills must keep
  // the program's own values instead of being pulled towards grey or black.
  for (const char* colour : {"#ff0000", "#0000ff", "#008000", "#ff8000"})
    EXPECT_NE(text(c).find(std::string("fill=\"") + colour + "\""), std::string::npos) << colour << "\n" << text(c);
  // Skipping the correction is reported with its reason, so the caller can tell it from a drawing
  // whose colours were calibrated.
  EXPECT_EQ(c.notes, std::vector<std::string>{"色補正は行いませんでした（プレビューに色がありません）"});
}

// ==== Illustrator ================================================================

std::string ai_file(const std::string& prolog, const std::string& body) {
  // The marker in the prolog makes the file count as Illustrator. The body lies between
  // %%EndPageSetup and %%PageTrailer; the words after the trailer are not defined names, so
  // running past that point would end in an error.
  return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n%%BeginProlog\n"
         "% Adobe_AGM_Core\n" + prolog + "\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n%%EndPageSetup\n" + body +
         "\n%%PageTrailer\nthis is not run\n%%Trailer\n%%EOF\n";
}

TEST(EpsIllustrator, AliasesAndBody) {
  // Pins the size of the built-in map; adding or removing an alias there means changing this
  // number too.
  EXPECT_EQ(illustrator_alias_map().size(), 43u);
  // Prolog aliases, through two names; the prolog is never run.
  const Conversion& c = ok(convert(ai_file("/xy /moveto ldf /pp /xy ldf /ll /lineto load def 1 0 div",
                                           "0 0 pp 10 10 ll 20 0 li @")));
  EXPECT_EQ(c.kind, SourceKind::Illustrator);
  // pp leads through xy to moveto, and ll leads to lineto. li is not in the prolog, so the
  // built-in map has to supply it. With y flipped in a box 100 high, 10 10 becomes 10 90. The 1 0
  // div in the prolog would have failed had it been run.
  EXPECT_NE(text(c).find("d=\"M0 100L10 90L20 100\""), std::string::npos) << text(c);
  // The prolog is consulted before the built-in map.
  EXPECT_NE(text(ok(convert(ai_file("/mo /lineto ldf", "0 0 moveto 5 5 mo 0 0 0 1 cmyk f")))).find("L5 95\" fill=\"#231f20\""),
            std::string::npos);
  // Braces reset the window.
  EXPECT_EQ(scan_prolog_aliases("/a { /b } ldf /c /d ldf").size(), 1u);
  // An empty body: no elements and no empty-drawing note.
  const Conversion& empty = ok(convert(ai_file("", "")));
  EXPECT_TRUE(empty.notes.empty());
  EXPECT_EQ(text(empty).find("<path"), std::string::npos);

  struct E { const char* prolog; const char* body; const char* error; };
  // Two aliases that point at each other must end in an error naming the unresolved b, not in an
  // endless lookup. img resolves to imageormask, which is refused as a raster image. A name with
  // no alias at all reaches the interpreter, which reports it as undefined, a different class of
  // error.
  const E errors[] = {
      {"/a /b ldf /b /a ldf", "a",
       "未対応の内容です: Illustrator の手続きを解決できません（undefined: AGM未解決:b）"},
      {"", "img", "未対応の内容です: 未対応: ラスター画像（image / imagemask） [imageormask]"},
      {"", "nosuchname", "PostScript の解釈に失敗しました: undefined: nosuchname"},
  };
  for (const E& e : errors) EXPECT_EQ(error_of(convert(ai_file(e.prolog, e.body))), e.error) << e.body;
}

// ==== photo EPS ==================================================================

TEST(EpsPhoto, ScalingAndFormats) {
  const std::string jpeg = test::make_jpeg(600, 400, {200, 100, 50});
  ConvertOptions o;
  // The limit applies to the longer side and the shape is kept: 600 becomes 240, and 400 * 240 /
  // 600 = 160.
  o.max_pixels = 240;
  const Conversion& c = ok(convert(test::photo_eps(jpeg), o));
  EXPECT_EQ(c.kind, SourceKind::Photo);
  EXPECT_EQ(c.format, OutputFormat::Jpeg);
  EXPECT_EQ(c.pixel_size, (std::pair<uint32_t, uint32_t>{240, 160}));
  EXPECT_EQ(image_size(c).height, 160u);
  // Shrinking the picture does not touch the page size, which is 100 points here for a picture 240
  // pixels wide.
  EXPECT_EQ(c.width_pt, 100);
  EXPECT_EQ(c.notes, std::vector<std::string>{"写真を 600×400px から 240×160px に縮小しました"});
  // Zero means no limit, not a picture of size zero.
  o.max_pixels = 0;
  EXPECT_EQ(ok(convert(test::photo_eps(jpeg), o)).pixel_size, (std::pair<uint32_t, uint32_t>{600, 400}));
  // A limit equal to the longer side changes nothing, so no note about scaling appears.
  o.max_pixels = 600;
  EXPECT_TRUE(ok(convert(test::photo_eps(jpeg), o)).notes.empty());
  // Here the height is the longer side: 70 becomes 24 and the width 3 * 24 / 70, about 1.03,
  // becomes 1. A very narrow photo must not end up with a width of 0.
  o.max_pixels = 24;
  EXPECT_EQ(ok(convert(test::photo_eps(test::make_jpeg(3, 70, {9})), o)).pixel_size, (std::pair<uint32_t, uint32_t>{1, 24}));
  // PNG on request, quality 0 taken as 1, no box at all.
  ConvertOptions png;
  png.photo_as_png = true;
  const Conversion& p = ok(convert(test::photo_eps(test::make_jpeg(8, 8, {1, 2, 3}), "/DCTDecode filter", "", ""), png));
  EXPECT_EQ(p.format, OutputFormat::Png);
  // A photo without a bounding box still converts, with page width 0, whereas a PostScript drawing
  // without one is an error.
  EXPECT_EQ(p.width_pt, 0);
  ConvertOptions q0;
  q0.jpeg_quality = 0;
  EXPECT_EQ(ok(convert(test::photo_eps(jpeg), q0)).format, OutputFormat::Jpeg);
}

TEST(EpsPhoto, CmykInversion) {
  // Adobe CMYK JPEGs store 255 for no ink: without /Decode the bytes are
  // inverted (white here); with /Decode [1 0 ...] they are ink (black).
  const std::string jpeg = test::make_jpeg(16, 16, {255, 255, 255, 255});
  // PNG is lossless, so the pixel read back is not altered by a second JPEG compression.
  ConvertOptions png;
  png.photo_as_png = true;
  auto first_pixel = [&](const std::string& decode) {
    const Conversion& c = ok(convert(test::photo_eps(jpeg, "/DCTDecode filter", decode), png));
    auto img = codec::decode_image(std::span(c.data.data(), c.data.size()));
    return img ? int(img->rgba[0]) : -1;
  };
  // The margins of 5 allow for small rounding differences from the JPEG coding; the two outcomes
  // lie at opposite ends of the range.
  EXPECT_GE(first_pixel(""), 250);
  EXPECT_LE(first_pixel("/Decode [1 0 1 0 1 0 1 0]"), 5);
}

TEST(EpsPhoto, Extraction) {
  const std::string jpeg = test::make_jpeg(8, 8, {10, 20, 30});
  struct P { std::string file; const char* error; };
  // The cases fail at successive points: a filter chain without DCTDecode, no filter at all, data
  // without the JPEG start bytes, and data that starts and ends like a JPEG but has no frame
  // header. For the chain, the message names its first filter.
  const P cases[] = {
      {test::photo_eps(jpeg, "/RunLengthDecode filter /FlateDecode filter"),
       "未対応の内容です: 写真 EPS の符号化が JPEG（DCTDecode）ではありません（RunLengthDecode）"},
      {test::photo_eps(jpeg, ""), "未対応の内容です: 写真 EPS の符号化が JPEG（DCTDecode）ではありません（生データ）"},
      {test::photo_eps("not a jpeg"), "データのデコードに失敗しました: 取り出したデータが JPEG ではありません"},
      {test::photo_eps("\xff\xd8\xff\xd9 no frame"), "データのデコードに失敗しました: JPEG のヘッダ（SOF）が見つかりません"},
  };
  for (const P& c : cases) EXPECT_EQ(error_of(convert(c.file)), c.error);
  // A JPEG that claims 60000 × 60000 pixels is refused before decoding.
  std::string liar = jpeg;
  // The scan starts after the two start-of-image bytes. The bound on i + 9 keeps the writes up to
  // i + 8 inside the string.
  for (size_t i = 2; i + 9 < liar.size(); ++i) {
    // char may be signed, in which case the byte 0xFF would compare as -1, so both bytes are cast
    // before the test for the baseline frame marker FF C0.
    if (uint8_t(liar[i]) == 0xFF && uint8_t(liar[i + 1]) == 0xC0) {
      // After the marker come two length bytes and one precision byte, so height is at i + 5 and
      // width at i + 7, high byte first. 0xEA60 is 234 * 256 + 96 = 60000.
      liar[i + 5] = char(0xEA), liar[i + 6] = char(0x60), liar[i + 7] = char(0xEA), liar[i + 8] = char(0x60);
      break;
    }
  }
  EXPECT_EQ(error_of(convert(test::photo_eps(liar))),
            "データのデコードに失敗しました: JPEG のデコードに失敗しました: 画像が大きすぎます（60000x60000）");
  // A truncated JPEG is reported, never fatal.
  EXPECT_EQ(error_of(convert(test::photo_eps(jpeg.substr(0, 40)))).rfind("データのデコードに失敗しました: ", 0), 0u);

  // Byte counts and text encodings.
  auto extracted = [](const std::string& file) {
    // Calls the extractor without decoding the picture, so payloads of a few bytes are enough to
    // check where the data begins and ends.
    auto r = extract_photo_jpeg(file);
    // Errors are marked with "! ", which cannot be confused with extracted data beginning with the
    // bytes FF D8.
    return std::holds_alternative<PhotoSource>(r) ? std::get<PhotoSource>(r).jpeg : "! " + eps_error_message(std::get<EpsError>(r));
  };
  // A byte count larger than the file takes everything to the end, trailer lines included. The
  // literal is split before abc because those letters are hex digits and would otherwise be read
  // as part of the \xd8 escape.
  EXPECT_EQ(extracted(test::photo_eps("\xff\xd8" "abc", "/DCTDecode filter", "", "0 0 1 1", "999999")),
            std::string("\xff\xd8" "abc\n%%EndBinary\n%%EOF\n"));
  // A count that fits is followed exactly: 3 bytes are the two start bytes and the letter a.
  EXPECT_EQ(extracted(test::photo_eps("\xff\xd8" "abc", "/DCTDecode filter", "", "0 0 1 1", "3")), "\xff\xd8" "a");
  // A count that is not a number also means up to the end of the file: 5 data bytes and 19 bytes
  // of line ends and trailer make 24.
  EXPECT_EQ(extracted(test::photo_eps("\xff\xd8" "abc", "/DCTDecode filter", "", "0 0 1 1", "x")).size(), 24u);
  // The text encoding is undone and > ends the data, so CD is dropped. The DCTDecode step is left
  // alone, because the result wanted is the JPEG itself.
  EXPECT_EQ(extracted(test::photo_eps("FFD8AB>CD", "/ASCIIHexDecode filter /DCTDecode filter")), "\xff\xd8\xab");
  EXPECT_EQ(extracted("%!PS\n/DataSource /DCTDecode\n%%BeginBinary: 5\nnothing\n"), "! EPS の構造を読み取れません: 写真 EPS に beginimage がありません");
  // One percent sign does not make the marker. beginimage is absent here as well, so the message
  // also shows that %%BeginBinary is looked for first.
  EXPECT_EQ(extracted("%!PS\n%BeginBinary\n"), "! EPS の構造を読み取れません: 写真 EPS に %%BeginBinary がありません");
}

}  // namespace
}  // namespace zvx::eps
