// eps_to_image through the real command table, and the --eps-selftest
// switch of the real executable.
#include <gtest/gtest.h>

#include "codec/base64.h"
#include "codec/codec.h"
#include "eps_test_files.h"
#include "router/command_table.h"
#include "test_dir.h"

namespace zvx {
// Runs small hand-written EPS files through the eps_to_image command and checks the JSON reply or
// the error text field by field. Each fixture test binds the commands into its own table, writes
// its inputs into its own temporary folder and then calls the command with that path. The cases
// cover vector output, embedded JPEG photos, refusals and the fallback to an embedded preview. The
// last test starts the built program through a shell instead and compares its exit code, report
// file and SVG size.
void bind_eps_commands(CommandTable&);
namespace {

using test::file_bytes;
using test::put_file;
using test::TestDir;

// GoogleTest builds a new fixture for each TEST_F, so neither the table, the context nor the
// folder carries anything from one test to the next.
class EpsCommand : public testing::Test {
 protected:
  EpsCommand() { bind_eps_commands(table); }
  // Passes the arguments on untouched, so a test can leave out path or send a value of the wrong
  // kind.
  Result<Json> call(const Json& args) { return table.call("eps_to_image", args, ctx); }
  CommandTable table;
  CommandContext ctx;
  TestDir dir;
};

TEST_F(EpsCommand, VectorReply) {
  put_file(dir / "box.eps", test::plain_eps("0 0 100 50", "0 0 0 1 setcmykcolor 0 0 100 50 rectfill"));
  Result<Json> r = call({{"path", dir / "box.eps"}});
  ASSERT_TRUE(r) << r.error();
  const Json& j = *r;
  // Comparing the whole key list pins both the set and its order: an added, dropped or renamed
  // field fails here even when the checks of single fields below still hold.
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"dataUri", "fallback", "heightPt", "isVector", "kind", "mime", "notes",
                                            "pixelSize", "widthPt"}));
  EXPECT_EQ(j["mime"], "image/svg+xml");
  EXPECT_EQ(j["isVector"], true);
  EXPECT_EQ(j["kind"], "postscript");
  EXPECT_EQ(j["fallback"], false);
  EXPECT_TRUE(j["pixelSize"].is_null());
  EXPECT_EQ(j["widthPt"], 100.0);
  EXPECT_EQ(j["heightPt"], 50.0);
  EXPECT_EQ(j["notes"], Json::array());
  const std::string uri = j["dataUri"];
  ASSERT_EQ(uri.rfind("data:image/svg+xml;base64,", 0), 0u);
  // The decoder gets the whole URI here, so it has to accept the data: head as well as bare
  // base64.
  auto svg = codec::decode_base64_payload(uri);
  ASSERT_TRUE(svg);
  // Full black ink, 0 0 0 1 in CMYK, must come out as the dark grey #231f20 and not as #000000.
  EXPECT_NE(std::string(svg->begin(), svg->end()).find("fill=\"#231f20\""), std::string::npos);
  // maxDim changes nothing for a drawing.
  EXPECT_EQ(*call({{"path", dir / "box.eps"}, {"maxDim", 0}}), j);
  EXPECT_EQ(*call({{"path", dir / "box.eps"}, {"maxDim", nullptr}}), j);
}

TEST_F(EpsCommand, PhotoLimit) {
  codec::Image img;
  img.width = 1000, img.height = 500;
  img.rgba.assign(size_t(1000) * 500 * 4, 200);
  auto jpeg = codec::encode_jpeg(img);
  ASSERT_TRUE(jpeg);
  const std::string data(jpeg->begin(), jpeg->end());
  put_file(dir / "photo.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Photoshop\n%%BoundingBox: 0 0 240 120\n"
                              "<< /DataSource currentfile /DCTDecode filter >>\n%%BeginBinary: " +
                                  std::to_string(data.size()) + "\nbeginimage\n" + data + "\n%%EndBinary\n");
  struct L { Json max_dim; int width; size_t notes; };
  // A null max_dim stands for leaving the key out, see the loop below. Without a limit, or with 0,
  // the photo keeps its 1000 pixels; 800 shrinks it and adds one note; 2400 is above the real
  // width and must not enlarge it.
  const L cases[] = {{nullptr, 1000, 0}, {0, 1000, 0}, {800, 800, 1}, {2400, 1000, 0}};
  for (const L& c : cases) {
    Json args{{"path", dir / "photo.eps"}};
    if (!c.max_dim.is_null()) args["maxDim"] = c.max_dim;
    Result<Json> r = call(args);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["kind"], "photo");
    EXPECT_EQ((*r)["mime"], "image/jpeg");
    EXPECT_EQ((*r)["isVector"], false);
    EXPECT_EQ((*r)["pixelSize"][0], c.width) << args.dump();
    EXPECT_EQ((*r)["notes"].size(), c.notes);
    // The size in points comes from the bounding box, 240 wide, and so stays the same when the
    // pixels are reduced to 800.
    EXPECT_EQ((*r)["widthPt"], 240.0);
  }
}

TEST_F(EpsCommand, SizesThatOverflowAreNull) {
  // Both edges fit a double, but the width is 1.7e308 + 1.7e308 = 3.4e308, beyond the largest
  // double of about 1.8e308. It becomes infinity, which JSON cannot hold, hence the null. The
  // height, 10 - 0, is unaffected, and the empty body brings the single note about an empty SVG.
  put_file(dir / "wide.eps", test::plain_eps("-1.7e308 0 1.7e308 10", ""));
  Result<Json> r = call({{"path", dir / "wide.eps"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE((*r)["widthPt"].is_null());
  EXPECT_EQ((*r)["heightPt"], 10.0);
  EXPECT_EQ((*r)["notes"], Json::array({"描画要素がありませんでした（空の SVG）"}));
}

TEST_F(EpsCommand, Failures) {
  put_file(dir / "notes.txt", "just some text\n");
  put_file(dir / "one.eps", "%");
  // An endless loop: the call returns only because the interpreter counts its steps and gives up
  // at 20000000.
  put_file(dir / "spin.eps", test::plain_eps("0 0 10 10", "{} loop"));
  struct F { Json args; std::string error; };
  // The messages are compared whole, so their wording, the path in front and the system error
  // number are all part of what callers get. The numbers 2 and 21 are ENOENT and EISDIR on Linux.
  const F cases[] = {
      {{{"path", dir / "missing.eps"}}, dir / "missing.eps" + ": そのようなファイルやディレクトリはありません (os error 2)"},
      {{{"path", dir.path()}}, dir.path() + ": ディレクトリです (os error 21)"},
      {{{"path", dir / "notes.txt"}}, "EPS（PostScript）ファイルではありません"},
      {{{"path", dir / "one.eps"}}, "EPS（PostScript）ファイルではありません"},
      {{{"path", dir / "spin.eps"}}, "PostScript の解釈に失敗しました: 実行ステップが上限（20000000）を超えました [loop]"},
  };
  for (const F& c : cases) {
    Result<Json> r = call(c.args);
    ASSERT_FALSE(r) << c.args.dump();
    EXPECT_EQ(r.error(), c.error);
  }
  for (const Json& bad : {Json{{"path", dir / "one.eps"}, {"maxDim", -1}}, Json{{"path", dir / "one.eps"}, {"maxDim", 2.5}},
                          Json{{"maxDim", 1}}}) {
    Result<Json> r = call(bad);
    EXPECT_FALSE(r) << bad.dump();
  }
}

// An EPS whose drawing shows text, so the converter must use its preview.
std::string text_eps() {
  // The blue box covers x 10 to 110 and y 10 to 50, and the white text starts at x = 20. The show
  // operator is what the converter does not support.
  return test::plain_eps("0 0 120 60",
                         "0 0 1 setrgbcolor 10 10 100 40 rectfill\n"
                         "/Helvetica findfont 14 scalefont setfont 1 setgray 20 25 moveto (Zentrivox) show");
}

TEST_F(EpsCommand, EpstoolPreviewFallback) {
  if (!test::have_tool("epstool") || !test::have_tool("gs")) GTEST_SKIP() << "epstool or gs is missing";
  put_file(dir / "text.eps", text_eps());
  // The rest of the test needs previewed.eps, which carries the same drawing plus a TIFF preview,
  // so a failing epstool ends the test here.
  ASSERT_EQ(test::run_shell("epstool --quiet --add-tiff6p-preview " + test::shell_quote(dir / "text.eps") + " " +
                            test::shell_quote(dir / "previewed.eps") + " >/dev/null 2>&1"),
            0);
  Result<Json> r = call({{"path", dir / "previewed.eps"}});
  ASSERT_TRUE(r) << r.error();
  const Json& j = *r;
  EXPECT_EQ(j["fallback"], true);
  EXPECT_EQ(j["mime"], "image/png");
  EXPECT_EQ(j["isVector"], false);
  // The preview has one pixel for each point of the 120 × 60 bounding box.
  EXPECT_EQ(j["pixelSize"], Json::array({120, 60}));
  // One note holds both the reason for giving up on the drawing and the size of the preview used
  // in its place.
  EXPECT_EQ(j["notes"], Json::array({"未対応の内容です: 未対応: 文字（テキスト描画） [show] ── "
                                     "EPS に含まれるプレビュー画像（120×60px）で代替しました"}));
  auto png = codec::decode_base64_payload(j["dataUri"].get<std::string>());
  ASSERT_TRUE(png);
  auto img = codec::decode_image(*png);
  ASSERT_TRUE(img);
  // The preview shows the blue box: its middle is blue.
  const auto* mid = &img->rgba[(size_t(30) * 120 + 12) * 4];
  // The sample is row 30, column 12. Half the height lies inside the box, and column 12 lies
  // between the box's left edge at 10 and the text at 20, so no white letter can be hit. Loose
  // bounds on red and blue are used instead of exact values.
  EXPECT_LT(mid[0], 60);
  EXPECT_GT(mid[2], 200);
}

// The switch of the real executable, with no display.
int run_selftest(const std::string& cwd, const std::string& args) {
  // The folder and the program path are quoted, but args goes to the shell as it stands, so
  // callers must quote paths inside it. Changing into cwd first lets them name input files
  // relative to it.
  return test::run_shell("cd " + test::shell_quote(cwd) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                         test::shell_quote(ZVX_EDITOR_BIN) + " --eps-selftest " + args + " >/dev/null 2>&1");
}

TEST(EpsSelftestSwitch, ReportAndExitCode) {
  TestDir dir;
  put_file(dir / "sq.eps", test::plain_eps("0 0 100 100", "0 0 100 100 rectfill"));
  put_file(dir / "div0.eps", test::plain_eps("0 0 10 10", "1 0 div"));
  // One of the two files fails, which gives exit code 2; the good file is still converted and
  // listed.
  EXPECT_EQ(run_selftest(dir.path(), "sq.eps div0.eps --out " + test::shell_quote(dir / "res")), 2);
  // The report is compared byte for byte. The 92 is the length of sq.eps as plain_eps writes it:
  // 65 bytes of header lines, 20 of drawing and 7 for the line break and the %%EOF line. A change
  // to that helper's text changes this number. The 154 is the size of the SVG, checked again
  // below.
  EXPECT_EQ(file_bytes(dir / "res/eps-selftest.txt"),
            "OK   sq                           in=       92 kind=postscript  mime=image/svg+xml   out=      154 "
            "fallback=false notes=0\n"
            "ERR  div0                         PostScript の解釈に失敗しました: undefinedresult: 0 で除算 [div]\n"
            "SELFTEST NG files=2 problems=1\n");
  EXPECT_EQ(file_bytes(dir / "res/sq.svg").size(), 154u);

  // --out as the last argument writes into the current folder, never into
  // the root of the file system.
  EXPECT_EQ(run_selftest(dir.path(), "sq.eps --out"), 0);
  // run_selftest has changed into dir, so the report and the SVG appear beside sq.eps.
  EXPECT_EQ(file_bytes(dir / "eps-selftest.txt").rfind("OK   sq ", 0), 0u);
  EXPECT_EQ(file_bytes(dir / "sq.svg").size(), 154u);
}

}  // namespace
}  // namespace zvx
