// The manual: finding its entry page and rewriting its site links.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/maintenance_log.h"
#include "manual/manual.h"
#include "test_dir.h"

namespace zvx::manual {
namespace {

namespace fs = std::filesystem;
using test::EnvVar;
using test::file_bytes;
using test::put_file;
using test::TestDir;

// A run of three "../" leads to the site root, and a single one to /software/Zentrivox/. With two,
// only the first step is replaced and the second stays in the address, giving
// /software/Zentrivox/../up2.html. Single-quoted href values, src attributes and "./" links are
// left alone.
TEST(ManualLinks, RewritingOneText) {
  struct Case { const char* in; const char* out; std::size_t links; };
  const Case cases[] = {
      {R"(<a href="../../../news/">n</a>)", R"(<a href="https://s.example/news/">n</a>)", 1},
      {R"(<a href="../faq.html">f</a>)", R"(<a href="https://s.example/software/Zentrivox/faq.html">f</a>)", 1},
      {R"(<a href="../../up2.html">)", R"(<a href="https://s.example/software/Zentrivox/../up2.html">)", 1},
      {R"(<a href='../single.html'> <img src="../x.png"> <a href="./local.html">)",
       R"(<a href='../single.html'> <img src="../x.png"> <a href="./local.html">)", 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so the row with 0 links also proves that the count is set
    // and not just left as it was.
    std::size_t n = 99;
    EXPECT_EQ(rewrite_manual_links(c.in, "https://s.example", n), c.out) << c.in;
    EXPECT_EQ(n, c.links) << c.in;
  }
}

class FixLinks : public ::testing::Test {
 protected:
  FixLinks() : tmp_env_("TMPDIR", tmp.path().c_str()) {}
  int run(const std::vector<std::string>& tail) {
    std::vector<std::string> args = {"exe", "--fix-manual-links"};
    args.insert(args.end(), tail.begin(), tail.end());
    // 1 is the index of the switch in args; the folder and the optional site come after it.
    return fix_manual_links(args, 1);
  }
  std::string log() const { return file_bytes(maintenance_log_path()); }

  // tmp must stay declared before tmp_env_: members are built in declaration order, and tmp_env_
  // takes its value from tmp.path().
  TestDir tmp, dir;
  EnvVar tmp_env_;
};

// The three links are two in 00_index.html and one in PAGE.HTML, whose extension matches in any
// case; .xhtml is not a manual page. plain.html is not counted, since files= counts rewritten
// files. The slashes at the end of the base are cut before use, and the second run adds its own
// log line with zeros.
TEST_F(FixLinks, TwiceRewritesNothingTheSecondTime) {
  put_file(dir / "00_index.html", R"(<a href="../a.html">a</a><a href="../../../">top</a>)");
  put_file(dir / "sub/PAGE.HTML", R"(<a href="../b.html">b</a>)");
  put_file(dir / "sub/other.xhtml", R"(<a href="../c.html">c</a>)");
  put_file(dir / "plain.html", R"(<a href="./d.html">d</a>)");
  ASSERT_EQ(run({dir.path(), "https://s.example///"}), 0);
  EXPECT_EQ(file_bytes(dir / "00_index.html"),
            R"(<a href="https://s.example/software/Zentrivox/a.html">a</a><a href="https://s.example/">top</a>)");
  EXPECT_EQ(file_bytes(dir / "sub/other.xhtml"), R"(<a href="../c.html">c</a>)");
  ASSERT_EQ(run({dir.path(), "https://s.example"}), 0);
  EXPECT_EQ(log(), "MANUAL OK files=2 links=3 base=https://s.example dir=" + dir.path() + "\n" +
                       "MANUAL OK files=0 links=0 base=https://s.example dir=" + dir.path() + "\n");
}

// Cutting the slashes from "/" leaves an empty base, so "../../../x" becomes "/x". The run without
// a site then takes default_site().
TEST_F(FixLinks, BaseOfASlashAloneAndTheDefaultSite) {
  put_file(dir / "a.html", R"(<a href="../../../x">)");
  ASSERT_EQ(run({dir.path(), "/"}), 0);
  EXPECT_EQ(file_bytes(dir / "a.html"), R"(<a href="/x">)");
  put_file(dir / "b.html", R"(<a href="../y">)");
  ASSERT_EQ(run({dir.path()}), 0);
  EXPECT_EQ(file_bytes(dir / "b.html"), "<a href=\"" + std::string(default_site()) + "/software/Zentrivox/y\">");
}

TEST_F(FixLinks, FailuresAreLogged) {
  EXPECT_EQ(run({dir / "missing"}), 1);
  EXPECT_EQ(log(), "MANUAL ERR フォルダがありません " + dir / "missing" + "\n");
  // The byte 0xff cannot occur in UTF-8, so reading fails although the link itself is fine, and
  // the file must keep its bytes.
  put_file(dir / "bad.html", "\xff<a href=\"../x\">");
  EXPECT_EQ(run({dir.path()}), 1);
  // The log still holds the line of the first failure, so only its end is compared.
  EXPECT_TRUE(log().ends_with("MANUAL ERR 読取失敗 " + dir / "bad.html" + ": stream did not contain valid UTF-8\n"));
  EXPECT_EQ(file_bytes(dir / "bad.html"), "\xff<a href=\"../x\">");
}

TEST(ManualPage, FirstCandidateWithAFileWins) {
  TestDir dir;
  fs::create_directories(dir / "a/00_index.html");  // a folder of that name is passed over
  put_file(dir / "b/00_index.html", "b");
  put_file(dir / "c/00_index.html", "c");
  // The reply is a resolved path, so the expected one goes through canonical too; a temporary
  // folder reached by a link would otherwise differ.
  EXPECT_EQ(find_manual_page({dir / "a", dir / "b", dir / "c"}), fs::canonical(dir / "b/00_index.html").string());
  EXPECT_EQ(find_manual_page({dir / "a", dir / "none"}), std::nullopt);
}

}  // namespace
}  // namespace zvx::manual
