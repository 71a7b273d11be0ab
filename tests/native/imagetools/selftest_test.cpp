// The two self-test switches, run in-process on files in a temporary folder.
#include "imagetools/selftest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "fixtures.h"

namespace zvx {
namespace {

// Calls both switches as plain functions with a command-line-like argument list and checks what
// they leave behind: the exit code, the output file and a report at the output path plus ".txt".
// The folder is a fixture member, so it exists before SetUp fills it with a valid disc and a text
// file posing as a PNG, and its destructor deletes it after the test. Exit code 0 means success, 3
// an input that cannot be read and 2 one that is read but is no image.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zvx-selftest-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// A missing file reads as an empty string, so an unwritten report shows up as a failed comparison.
std::string read_text(const std::string& path) {
  auto b = fixtures::read_bytes(path);
  return std::string(b.begin(), b.end());
}

class ImageToolsSelftest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixtures::write_png(dir / "disc.png", fixtures::disc(200)));
    std::FILE* f = std::fopen((dir / "text.png").c_str(), "wb");
    // Readable but not decodable, which lets the failure tests tell a load error from a read
    // error.
    std::fputs("this is not an image\n", f);
    std::fclose(f);
  }
  TempDir dir;
};

TEST_F(ImageToolsSelftest, BackgroundOnTheDisc) {
  std::string in = dir / "disc.png", out = dir / "o.png";
  ASSERT_EQ(bg_selftest_switch({"zentrivox", "--bg-selftest", in, out}), 0);
  // Every white pixel reaches the border: the transparent count is the
  // white count of the fixture.
  codec::Image disc = fixtures::disc(200);
  std::uint64_t white = 0;
  // The fixture is pure black and white, so the red byte alone identifies a white pixel.
  for (std::size_t i = 0; i < disc.pixel_count(); ++i) white += disc.rgba[i * 4] == 255;
  std::string png = read_text(out);
  // The percentage is cut by integer division, not rounded: about 28,690 white pixels of 40,000
  // are 71.7 %, reported as 71. With no tolerance operand the report names the default, 24.
  std::string want = "BG OK 200x200 transparent=" + std::to_string(white) + "/40000 (" +
                     std::to_string(white * 100 / 40000) + "%) corner_alpha=0 center=rgba(0,0,0,255) png=" +
                     std::to_string(png.size()) + " bytes tol=24\n";
  EXPECT_EQ(read_text(out + ".txt"), want);
  auto img = codec::decode_image(fixtures::read_bytes(out));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->px(0, 0)[3], 0);
  EXPECT_EQ(img->px(100, 100)[3], 255);
}

TEST_F(ImageToolsSelftest, BackgroundToleranceOperandAndPercent) {
  // 10 x 10 black with a white border and one white pixel joined to it:
  // 37 transparent pixels, 37 %.
  codec::Image img = fixtures::filled(10, 10, 0, 0, 0);
  // Four sides of 10 share four corners, which makes 36 border pixels; the one at (1, 1) touches
  // the border and brings the count to 37.
  for (std::uint32_t i = 0; i < 10; ++i) {
    for (auto [x, y] : {std::pair{i, 0u}, {i, 9u}, {0u, i}, {9u, i}}) std::fill_n(img.px(x, y), 3, 255);
  }
  std::fill_n(img.px(1, 1), 3, 255);
  ASSERT_TRUE(fixtures::write_png(dir / "frame.png", img));
  // Three distinct colours in a row: only the chosen background goes, 1 of 3.
  codec::Image row = fixtures::filled(3, 1, 255, 0, 0);
  // The row starts all red; these writes turn the second pixel pure green and the third pure blue,
  // far beyond the default tolerance.
  std::uint8_t* g = row.px(1, 0);
  g[0] = 0, g[1] = 255;
  std::uint8_t* b = row.px(2, 0);
  b[0] = 0, b[2] = 255;
  ASSERT_TRUE(fixtures::write_png(dir / "row.png", row));

  // A leading plus sign is accepted, while 300 and -1 lie outside 0..255 and fall back to 24. One
  // pixel of three is 33 % after truncation.
  struct Case {
    std::string file, tol_arg;
    std::string want;  // a part of the report
  } cases[] = {
      {"frame.png", "", "transparent=37/100 (37%) corner_alpha=0"},
      {"frame.png", "300", "tol=24\n"},   // not an 8-bit number: default
      {"frame.png", "0", "tol=0\n"},
      {"frame.png", "+20", "tol=20\n"},
      {"frame.png", "-1", "tol=24\n"},
      {"row.png", "", "transparent=1/3 (33%)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"zentrivox", "--bg-selftest", dir / c.file, dir / "x.png"};
    // An empty entry stands for no operand at all, so nothing is appended for it.
    if (!c.tol_arg.empty()) args.push_back(c.tol_arg);
    ASSERT_EQ(bg_selftest_switch(args), 0);
    std::string report = read_text(dir / "x.png.txt");
    EXPECT_NE(report.find(c.want), std::string::npos) << c.file << " " << c.tol_arg << ": " << report;
  }
}

TEST_F(ImageToolsSelftest, BackgroundFailures) {
  EXPECT_EQ(bg_selftest_switch({"z", "--bg-selftest", dir / "missing.png", dir / "o.png"}), 3);
  EXPECT_EQ(read_text(dir / "o.png.txt"), "BG READ ERR そのようなファイルやディレクトリはありません (os error 2)\n");
  EXPECT_EQ(bg_selftest_switch({"z", "--bg-selftest", dir / "text.png", dir / "o.png"}), 2);
  // Both calls share one report path, so the second must replace the first text for this prefix to
  // stand at the start.
  EXPECT_EQ(read_text(dir / "o.png.txt").rfind("BG LOAD ERR ", 0), 0u);
}

TEST_F(ImageToolsSelftest, TraceOnTheDisc) {
  std::string in = dir / "disc.png", out = dir / "disc.svg";
  std::size_t in_size = fixtures::read_bytes(in).size();
  // The tolerance may follow --remove-bg directly. 300 does not fit 8 bits and gives the default
  // of 13, and a switch in that place is still read as a switch: gray turns true and tol stays 13.
  // Removing the background drops the white field, so 2 paths become 1.
  struct Case {
    std::vector<std::string> extra;
    std::string tail;
  } cases[] = {
      {{}, "paths=2 remove_bg=false tol=13 gray=false\n"},
      {{"--remove-bg"}, "paths=1 remove_bg=true tol=13 gray=false\n"},
      {{"--remove-bg", "+20"}, "paths=1 remove_bg=true tol=20 gray=false\n"},
      {{"--remove-bg", "300"}, "paths=1 remove_bg=true tol=13 gray=false\n"},
      {{"--remove-bg", "--grayscale"}, "paths=1 remove_bg=true tol=13 gray=true\n"},
      {{"--grayscale"}, "paths=2 remove_bg=false tol=13 gray=true\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"zentrivox", "--trace-selftest", in, out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ASSERT_EQ(trace_selftest_switch(args), 0);
    std::string svg = read_text(out);
    std::string want = "SELFTEST OK in=" + std::to_string(in_size) + " bytes svg=" + std::to_string(svg.size()) +
                       " bytes " + c.tail;
    EXPECT_EQ(read_text(out + ".txt"), want);
  }
  // The switches may stand before the operands.
  ASSERT_EQ(trace_selftest_switch({"zentrivox", "--grayscale", "--trace-selftest", in, out}), 0);
  EXPECT_NE(read_text(out + ".txt").find("gray=true"), std::string::npos);
}

TEST_F(ImageToolsSelftest, TraceFailures) {
  EXPECT_EQ(trace_selftest_switch({"z", "--trace-selftest", dir / "missing.png", dir / "o.svg"}), 3);
  EXPECT_EQ(read_text(dir / "o.svg.txt"), "SELFTEST READ ERR そのようなファイルやディレクトリはありません (os error 2)\n");
  EXPECT_EQ(trace_selftest_switch({"z", "--trace-selftest", dir / "text.png", dir / "o.svg"}), 2);
  EXPECT_EQ(read_text(dir / "o.svg.txt").rfind("SELFTEST ERR 画像を読み込めません: ", 0), 0u);
  // A folder is no readable image file either.
  EXPECT_EQ(trace_selftest_switch({"z", "--trace-selftest", dir.path, dir / "o.svg"}), 3);
  // Error 21 is EISDIR on Linux: the path exists, but its content cannot be read as a file, so the
  // exit code matches that of a missing input.
  EXPECT_NE(read_text(dir / "o.svg.txt").find("(os error 21)"), std::string::npos);
}

TEST_F(ImageToolsSelftest, TraceWithOnlyAnInputWritesTheDotTxtReport) {
  // The output operand is missing: the SVG goes to "" (fails silently) and
  // the report to ".txt" in the working folder.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The working folder belongs to the whole process. Moving into the temporary one makes
  // "disc.png" resolve and lets the stray report be deleted with it.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  int rc = trace_selftest_switch({"z", "--trace-selftest", "disc.png"});
  // The report path is relative, so it must be read before changing back; the checks on the
  // results wait until the old folder is restored.
  std::string report = read_text(".txt");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(report.rfind("SELFTEST OK ", 0), 0u);
}

}  // namespace
}  // namespace zvx
