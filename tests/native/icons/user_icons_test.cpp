// The user icon commands on a real app-data folder.
#include "icons/user_icons.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fake_shell.h"
#include "test_dir.h"

namespace zvx {
namespace {

using test::EnvVar;
using test::file_bytes;
using test::names_in;
using test::put_file;
using test::TestDir;

// The order of the members matters, as they are initialised from top to bottom: the folder must
// exist before APPDATA can point at it, and APPDATA must be set before user_icons_dir() is asked.
// Otherwise icons_ would name a folder outside the test's own.
class UserIcons : public ::testing::Test {
 protected:
  TestDir dir_;
  EnvVar appdata_{"APPDATA", dir_.path().c_str()};
  std::string icons_ = user_icons_dir();
};

TEST_F(UserIcons, SaveTakesFreeNamesOrOverwrites) {
  EXPECT_EQ(user_icons_dir(), dir_ / "Quarnelbury/Zentrivox/icons");
  EXPECT_EQ(save_user_icon("icon.svg", "<svg>1</svg>", false).value(), "icon");  // creates the folder
  // Without overwriting, a taken name gets the next free number, starting at 2.
  EXPECT_EQ(save_user_icon("icon.svg", "<svg>2</svg>", false).value(), "icon_2");
  // An empty name falls back to "icon", and since icon and icon_2 are taken it becomes icon_3.
  EXPECT_EQ(save_user_icon("", "<svg>3</svg>", false).value(), "icon_3");
  // The folder part and the extension, in either case, are stripped from the name, while the inner
  // space stays. The file gets a lower-case .svg.
  EXPECT_EQ(save_user_icon("../私の 図.SVG", "<svg onload=x>4</svg>", false).value(), "私の 図");
  EXPECT_EQ(file_bytes(icons_ + "/icon.svg"), "<svg>1</svg>");
  EXPECT_EQ(file_bytes(icons_ + "/私の 図.svg"), "<svg onload=x>4</svg>");  // stored as given

  // With overwriting the name is used as it is, with or without the extension, so icon.svg is
  // replaced and no icon_4 appears.
  EXPECT_EQ(save_user_icon("icon", "<svg>new</svg>", true).value(), "icon");
  EXPECT_EQ(file_bytes(icons_ + "/icon.svg"), "<svg>new</svg>");
  EXPECT_EQ(names_in(icons_), (std::set<std::string>{"icon.svg", "icon_2.svg", "icon_3.svg", "私の 図.svg"}));
}

// Text the icon list would find no svg element in is refused, before the
// folder is made; the forms an SVG file or a page's copy of one takes pass.
TEST_F(UserIcons, SaveRefusesTextThatIsNoSvg) {
  // An svg tag inside a comment, script or style does not count, the tag name must end after
  // "svg", and a tag that is never closed with ">" is no element.
  for (const char* text : {"", "x", "<div>no</div>", "<!-- <svg></svg> -->", "<svgx></svgx>", "<svg",
                           "<script><svg></svg></script>", "<style>x{} <svg></style>"}) {
    auto r = save_user_icon("a", text, false);
    EXPECT_EQ(r ? "OK" : r.error(), "SVG ではありません（<svg> 要素が見つかりません）") << text;
    EXPECT_EQ(save_user_icon("a", text, true).ok(), false) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(icons_));
  // Upper case, a leading XML declaration, a surrounding element, a tab after the tag name and a
  // missing end tag are all accepted. Saving under one name without overwriting gives each text a
  // file of its own.
  for (const char* text : {"<svg/>", "<?xml version=\"1.0\"?>\n<!-- by hand -->\n<SVG viewBox='0 0 1 1'></SVG>",
                           "<div><svg\tid=a></svg></div>", "<svg>"}) {
    EXPECT_TRUE(save_user_icon("b", text, false).ok()) << text;
  }
}

TEST_F(UserIcons, SaveReportsTheSystemError) {
  // With a regular file in the folder's place the folder cannot be made, which gives ENOTDIR (20).
  put_file(dir_ / "Quarnelbury/Zentrivox/icons", "a file where the folder belongs");
  auto r = save_user_icon("a", "<svg/>", false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "ディレクトリではありません (os error 20)");
  r = save_user_icon("a", "<svg/>", true);
  ASSERT_FALSE(r.ok());
  // Overwriting may fail at a different step, so only the form of the message is checked, not the
  // number.
  EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
}

TEST_F(UserIcons, ListKeepsReadableSvgFilesInPathOrder) {
  put_file(icons_ + "/b.svg", "<svg>b</svg>");
  put_file(icons_ + "/My Icon.SVG", "<svg>M</svg>");
  put_file(icons_ + "/a.svg", "<svg>a</svg>");
  put_file(icons_ + "/notes.txt", "not an icon");
  put_file(icons_ + "/svg", "no extension");
  // Content that is not UTF-8 drops the file from the list, whereas a file name that is not UTF-8,
  // as in the next line, keeps the icon and lists it under an empty name.
  put_file(icons_ + "/latin1.svg", "caf\xe9");
  put_file(icons_ + "/bad\xff.svg", "<svg>stem</svg>");
  std::filesystem::create_directories(icons_ + "/folder.svg");
  // The order is by bytes, so the capital M (0x4D) comes before a (0x61). The unnamed icon is last
  // because after the shared "b" its next byte, a, is greater than the dot (0x2E) of b.svg.
  const Json want = Json::array({Json{{"name", "My Icon"}, {"svg", "<svg>M</svg>"}},
                                 Json{{"name", "a"}, {"svg", "<svg>a</svg>"}},
                                 Json{{"name", "b"}, {"svg", "<svg>b</svg>"}},
                                 Json{{"name", ""}, {"svg", "<svg>stem</svg>"}}});
  EXPECT_EQ(list_user_icons(), want);
}

// The folder can be filled by hand: a FIFO (which a blocking open would wait
// on forever) and a huge sparse file are left out and said in the log; the
// other icons are still listed.
TEST_F(UserIcons, ListSkipsAndReportsFilesThatAreNoIcons) {
  // A second folder receives the log, so it stays apart from the app data.
  TestDir tmp;
  EnvVar tmpdir("TMPDIR", tmp.path().c_str());
  test::HangGuard guard;
  put_file(icons_ + "/a.svg", "<svg>a</svg>");
  test::plant_fifo(icons_ + "/x.svg");
  // The cast comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit int can
  // hold.
  test::plant_sparse(icons_ + "/huge.svg", off_t(2) << 30);
  EXPECT_EQ(list_user_icons(), Json::array({Json{{"name", "a"}, {"svg", "<svg>a</svg>"}}}));
  const std::string log = file_bytes(tmp / "zentrivox_templates.log");
  EXPECT_NE(log.find("ICONS: 読めないファイルを飛ばしました " + icons_ + "/x.svg: "), std::string::npos) << log;
  EXPECT_NE(log.find("ICONS: 読めないファイルを飛ばしました " + icons_ + "/huge.svg: ファイルが大きすぎます"),
            std::string::npos)
      << log;
}

TEST_F(UserIcons, ListOfAMissingFolderIsEmpty) { EXPECT_EQ(list_user_icons(), Json::array()); }

TEST_F(UserIcons, Delete) {
  put_file(icons_ + "/a.svg", "<svg/>");
  put_file(icons_ + "/b.svg", "<svg/>");
  EXPECT_TRUE(delete_user_icon("a.svg").ok());
  EXPECT_TRUE(delete_user_icon("gone").ok());  // not there: counts as deleted
  EXPECT_EQ(names_in(icons_), std::set<std::string>{"b.svg"});
  // Nothing is left of these names once folder, blanks and extension are removed. Deleting refuses
  // them, whereas saving turns an empty name into "icon".
  for (const char* name : {"", "  ", "/", ".svg"}) {
    auto r = delete_user_icon(name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), "invalid name");
  }
  std::filesystem::create_directories(icons_ + "/c.svg/x");  // a folder does not go
  auto r = delete_user_icon("c");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
}

TEST_F(UserIcons, OpenFolderCreatesItFirst) {
  test::FakeShell shell;
  ASSERT_TRUE(open_user_icons_dir(shell).ok());
  EXPECT_TRUE(std::filesystem::is_directory(icons_));
  EXPECT_EQ(shell.calls, std::vector<std::string>{"open " + icons_});
  // From here the fake shell reports a failure, and its text must reach the caller unchanged.
  shell.open_error = "no file manager";
  auto r = open_user_icons_dir(shell);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no file manager");
}

}  // namespace
}  // namespace zvx
