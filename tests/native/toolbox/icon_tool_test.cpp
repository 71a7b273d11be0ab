// The icon toolbox: the scanner, list and extract modes, usage and file
// errors, on captured output and error streams.
#include "toolbox/icon_tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "test_dir.h"

namespace zvx {
namespace {

using test::file_bytes;
using test::put_file;
using test::TestDir;

// The wrapper that extract mode writes before the icons, compared byte for byte. It carries no
// newline; the expectations add it, so an empty selection reads kOpen, "\n</div>\n".
const std::string kOpen =
    "<div class=\"cd-icon-sprites\" aria-hidden=\"true\" "
    "style=\"position:absolute;width:0;height:0;overflow:hidden;visibility:hidden;\">";

// One run of a tool with both streams captured.
struct ToolRun {
  // -1 is none of the codes expected below (0, 1 and 2), and finish replaces it with the tool's
  // own.
  int code = -1;
  std::string out, err;
};

// Two in-memory streams for one run. The tool writes to out() and err(), then finish must be
// called exactly once as the last use: it closes the streams, and the destructor releases the
// buffers they filled.
class Capture {
 public:
  Capture() : out_(::open_memstream(&out_buf_, &out_len_)), err_(::open_memstream(&err_buf_, &err_len_)) {}
  ~Capture() {
    std::free(out_buf_);
    std::free(err_buf_);
  }
  std::FILE* out() { return out_; }
  std::FILE* err() { return err_; }
  ToolRun finish(int code) {
    // open_memstream guarantees the buffer pointer and length only after a flush or close, so both
    // streams are closed before the strings are built.
    std::fclose(out_);
    std::fclose(err_);
    return ToolRun{code, std::string(out_buf_, out_len_), std::string(err_buf_, err_len_)};
  }

 private:
  // Buffers and lengths are declared before the streams because members are initialised in this
  // order. The other way round, these defaults would overwrite what open_memstream may already
  // have stored.
  char* out_buf_ = nullptr;
  char* err_buf_ = nullptr;
  std::size_t out_len_ = 0, err_len_ = 0;
  std::FILE* out_;
  std::FILE* err_;
};

// The tool runs while the argument of finish is evaluated, so all its output is written before the
// streams close. candidates are the icon files to try, in order.
ToolRun icons(const std::vector<std::string>& args, const std::vector<std::string>& candidates) {
  Capture c;
  return c.finish(tool_icons(args, candidates, c.out(), c.err()));
}

// pos is the index of --tool in args; the tool's name is expected right after it.
ToolRun tool(const std::vector<std::string>& args, std::size_t pos) {
  Capture c;
  return c.finish(run_tool(args, pos, c.out(), c.err()));
}

// Ids in the order found, duplicates included, so a test can compare the scan as a plain list.
std::vector<std::string> ids_of(std::string_view text) {
  std::vector<std::string> ids;
  for (const IconDefinition& d : scan_icon_definitions(text)) ids.push_back(d.id);
  return ids;
}

TEST(IconTool, UsageTextByteForByte) {
  EXPECT_EQ(tools_usage_text(),
            "Zentrivox の道具箱（AI 向け補助機能）\n\n  zentrivox.exe --tool <名前> [オプション]\n\n使える道具:\n"
            "  icons      アイコン定義の一覧と切り出し（--list [--grep 文字列] / --ids \"svg_A,svg_B\" [--out ファイル]）\n"
            "\n例: zentrivox.exe --tool icons --ids \"svg_フォルダ,svg_会社\"\n");
}

TEST(IconTool, ToolNameMissingOrUnknown) {
  // A word beginning with "--" is not taken as a name, so "--tool --list" gets the same message as
  // a bare --tool. Errors go to the error stream only, with code 2.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"exe", "--tool"}, "道具の名前を指定してください。一覧は --tools\n"},
      {{"exe", "--tool", "--list"}, "道具の名前を指定してください。一覧は --tools\n"},
      {{"exe", "--tool", "paint"}, "そのような道具はありません: paint（一覧は --tools）\n"},
  };
  for (const auto& c : cases) {
    const ToolRun r = tool(c.args, 1);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(IconTool, ScannerStepsOverCommentsScriptsAndStyles) {
  const std::string text =
      "<!-- ===== 矢印（2） ===== --><div class=\"cd-icon-sprites\">\n"
      "<SVG id=\"svg_Up\" viewBox=\"0 0 1 1\"><path/></Svg>\n"
      "<!-- <svg id=\"svg_inComment\"></svg> -->\n"
      "<script>'<svg id=\"svg_inScript\"></svg>'</SCRIPT>\n"
      "<style>/* <svg id=\"svg_inStyle\"></svg> */</style>\n"
      "<svg id='svg_single'><svg id=\"svg_insideSingle\"></svg></svg>\n"
      "<svg id=\"svg_outer\"><svg id=\"other\"></svg><svg id=\"svg_inner\"></svg></svg>\n"
      "<svg id=\"icon_x\"></svg><svg id=\"svg_フォルダ\"></svg><svg id=\"svg_Up\">dup</svg>\n"
      "</div><!-- never closed <svg id=\"svg_after\"></svg>";
  // What drops out: svg_inside and svg_inner style ids nested in a found icon, which belong to
  // that icon's text; "other" and "icon_x", which lack the svg_ prefix; and svg_after, swallowed
  // by the unclosed comment. A repeated id is kept.
  EXPECT_EQ(ids_of(text), (std::vector<std::string>{"svg_Up", "svg_single", "svg_outer", "svg_フォルダ", "svg_Up"}));
  const auto defs = scan_icon_definitions(text);
  EXPECT_EQ(defs[0].text, "<SVG id=\"svg_Up\" viewBox=\"0 0 1 1\"><path/></Svg>");  // as written
  // Nested elements are counted, so the text ends at the third </svg>: the depth runs 1, 2, 1, 2,
  // 1, 0.
  EXPECT_EQ(defs[2].text, "<svg id=\"svg_outer\"><svg id=\"other\"></svg><svg id=\"svg_inner\"></svg></svg>");
  EXPECT_EQ(ids_of("<svg id=\"svg_open\"><path>"), std::vector<std::string>{"svg_open"});  // runs to the end
  EXPECT_EQ(scan_icon_definitions("<svg id=\"svg_open\"><path>")[0].text, "<svg id=\"svg_open\"><path>");
  EXPECT_TRUE(ids_of("<svg id=\"svg_x\"").empty());  // a start tag without ">" ends the scan
  // Attributes as HTML reads them: any quoting, any letter case of the name,
  // blanks around "="; only the id attribute itself counts.
  EXPECT_EQ(ids_of("<svg id=svg_bare viewBox=\"0 0 1 1\"></svg><svg ID=\"svg_upper\"></svg>"
                   "<svg\n  class='a>b'\n  Id = 'svg_spaced'></svg><svg data-id=\"svg_no\"></svg>"
                   "<svg id=\"other\" id=\"svg_second\"></svg>"),
            (std::vector<std::string>{"svg_bare", "svg_upper", "svg_spaced"}));
  EXPECT_EQ(scan_icon_definitions("<svg ID='svg_a'><g/></svg>")[0].text, "<svg ID='svg_a'><g/></svg>");
  EXPECT_TRUE(ids_of("<svg id=\"svg_x>").empty());   // no closing quote in the tag
}

// Each test gets its own folder with one sprite file of three icons. files_ starts with a path
// that does not exist, so every run through it also shows that a missing candidate is passed over.
class IconToolFile : public ::testing::Test {
 protected:
  void SetUp() override {
    put_file(file_, "<div class=\"cd-icon-sprites\">\n<svg id=\"svg_Folder\"><path/></svg>\n"
                    "<svg id=\"svg_folder2\"></svg>\n<svg id=\"svg_会社\"><circle/></svg>\n</div>\n");
  }
  // dir_ must stay first: the initialisers of file_ and files_ build their paths from it, and
  // files_ also copies file_.
  TestDir dir_;
  std::string file_ = dir_ / "dev/illust/icon-sprites.html";
  std::vector<std::string> files_{dir_ / "missing.html", file_};
};

TEST_F(IconToolFile, ListAndGrep) {
  // Ids go to the output stream and the count to the error stream, so piped output holds ids
  // alone. A --grep followed by another switch or by nothing filters nothing, --list wins over
  // --ids, and no match is still code 0.
  const struct {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{"--list"}, "svg_Folder\nsvg_folder2\nsvg_会社\n", "(3 件 / 全 3 件)\n"},
      {{"--list", "--grep", "folder"}, "svg_folder2\n", "(1 件 / 全 3 件)\n"},  // case-sensitive
      {{"--grep", "--list"}, "svg_Folder\nsvg_folder2\nsvg_会社\n", "(3 件 / 全 3 件)\n"},
      {{"--list", "--grep"}, "svg_Folder\nsvg_folder2\nsvg_会社\n", "(3 件 / 全 3 件)\n"},
      {{"--list", "--ids", "svg_会社"}, "svg_Folder\nsvg_folder2\nsvg_会社\n", "(3 件 / 全 3 件)\n"},
      {{"--list", "--grep", "none"}, "", "(0 件 / 全 3 件)\n"},
  };
  for (const auto& c : cases) {
    const ToolRun r = icons(c.args, files_);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(IconToolFile, ExtractInRequestOrder) {
  // Split at commas this gives four pieces. Each is trimmed and the blank one dropped, which
  // leaves three; the repeated svg_会社 is written twice.
  ToolRun r = icons({"--ids", " svg_会社 , ,svg_Folder ,svg_会社"}, files_);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, kOpen + "\n  <svg id=\"svg_会社\"><circle/></svg>\n  <svg id=\"svg_Folder\"><path/></svg>\n"
                           "  <svg id=\"svg_会社\"><circle/></svg>\n</div>\n");
  EXPECT_EQ(r.err, "");
  // A value without any id is not a usage error: the wrapper comes out empty. Only --ids with no
  // value at all is refused with code 2.
  r = icons({"--ids", " , "}, files_);
  EXPECT_EQ(r.out, kOpen + "\n</div>\n");
}

TEST_F(IconToolFile, MissingIdsWriteNothing) {
  const std::string out = dir_ / "out.html";
  // Extraction is all or nothing: svg_Folder exists, yet two unknown ids stop both the output and
  // the file. They are named in the order requested.
  const ToolRun r = icons({"--ids", "svg_Folder,svg_A,svg_B", "--out", out}, files_);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "見つからない id: svg_A, svg_B\n--tool icons --list で一覧を確認してください。\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(IconToolFile, OutFileWrittenOrReported) {
  const std::string out = dir_ / "out.html";
  // The old content is longer than the new, so a file that was not truncated would keep a tail and
  // fail the comparison.
  put_file(out, "an older and much longer content that is replaced");
  ToolRun r = icons({"--out", out, "--ids", "svg_folder2"}, files_);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "1 件を書き出しました: " + out + "\n");
  EXPECT_EQ(file_bytes(out), kOpen + "\n  <svg id=\"svg_folder2\"></svg>\n</div>\n");

  // The parent folders of --out are not created, so opening the file fails with the system's "no
  // such file" error.
  const std::string bad = dir_ / "no/such/out.html";
  r = icons({"--ids", "svg_folder2", "--out", bad}, files_);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "書き込めません " + bad + ": そのようなファイルやディレクトリはありません (os error 2)\n");
}

TEST_F(IconToolFile, UsageAndFileProblems) {
  ToolRun r = icons({"--ids"}, files_);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "使い方: --tool icons --list [--grep 文字列]\n        --tool icons --ids \"svg_A,svg_B\" [--out ファイル]\n");

  r = icons({"--list"}, {dir_ / "missing.html", dir_.path()});  // a folder is no file
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "アイコン定義（illust\\icon-sprites.html）が見つかりません。\n"
                   "インストーラーに resources.zip を同梱し、--extract-resources で展開してください。\n");

  const std::string latin1 = dir_ / "latin1.html";
  put_file(latin1, "caf\xe9");
  // The run ends with the error of latin1 and does not fall through to file_, although that one is
  // valid.
  r = icons({"--list"}, {latin1, file_});  // the first existing file wins, readable or not
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "読み取れません " + latin1 + ": stream did not contain valid UTF-8\n");

  // Root may read a file whatever its permission bits say, so the refusal can only be tested as
  // another user.
  if (::geteuid() != 0) {
    ::chmod(file_.c_str(), 0);
    r = icons({"--list"}, files_);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "読み取れません " + file_ + ": 許可がありません (os error 13)\n");
  }
}

TEST(IconTool, DevelopmentFileThenTheInstalledOneThenTheOneBesideTheExecutable) {
  TestDir d;
  const std::string exe = d / "build/bin";
  EXPECT_EQ(icon_tool_candidates(exe), (std::vector<std::string>{exe + "/../../illust/icon-sprites.html",
                                                                 exe + "/../share/zentrivox/illust/icon-sprites.html",
                                                                 exe + "/illust/icon-sprites.html"}));
  // The files are added from the least preferred to the most and none is removed, so each new
  // answer shows that the new file outranks those already there. This first one also creates
  // build/bin, which the later paths with ".." pass through.
  put_file(exe + "/illust/icon-sprites.html", "<svg id=\"svg_packed\"></svg>");
  EXPECT_EQ(icons({"--list"}, icon_tool_candidates(exe)).out, "svg_packed\n");
  put_file(exe + "/../share/zentrivox/illust/icon-sprites.html", "<svg id=\"svg_installed\"></svg>");
  EXPECT_EQ(icons({"--list"}, icon_tool_candidates(exe)).out, "svg_installed\n");
  put_file(exe + "/../../illust/icon-sprites.html", "<svg id=\"svg_dev\"></svg>");
  EXPECT_EQ(icons({"--list"}, icon_tool_candidates(exe)).out, "svg_dev\n");
  // With "." as the folder the share candidate is left out, so only two paths remain.
  EXPECT_EQ(icon_tool_candidates("."), (std::vector<std::string>{"./../../illust/icon-sprites.html",
                                                                 "./illust/icon-sprites.html"}));
}

}  // namespace
}  // namespace zvx
