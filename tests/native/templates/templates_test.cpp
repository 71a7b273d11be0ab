// The template library: scanning a root, manifests, saving user templates.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/path_text.h"
#include "templates/templates.h"
#include "test_dir.h"

namespace zvx::templates {
namespace {

namespace fs = std::filesystem;
using test::EnvVar;
using test::file_bytes;
using test::put_file;
using test::TestDir;

// scan_templates reports through its out argument, so each call passes a fresh array and no entry
// of an earlier scan can mix in.
Json scan(const std::string& root, const std::string& source = "builtin") {
  Json out = Json::array();
  scan_templates(root, source, out);
  return out;
}

// Of the seven files in 業務 only two become entries: notes.txt has another extension, ".html" has
// no name before the dot, bad.html is not UTF-8, and the manifest is no template.
TEST(ScanTemplates, FilesManifestsAndDefaults) {
  TestDir dir;
  put_file(dir / "業務/b.html", "<p>b</p>");
  put_file(dir / "業務/Report.HTM", "<p>r</p>");
  put_file(dir / "業務/notes.txt", "no");
  put_file(dir / "業務/.html", "no");
  put_file(dir / "業務/bad.html", "\xff\xfe");
  // The manifest only adds to files that exist, so gone.html yields no entry. The order 1.5 is not
  // a whole number and falls back to 9999.
  put_file(dir / "業務/_manifest.json", R"({
    "b.html": {"title": "請求書", "desc": "月末の請求", "order": 1, "extra": true},
    "Report.HTM": {"title": "", "order": 1.5},
    "gone.html": {"title": "x"}
  })");
  put_file(dir / "Aside/one.html", "1");
  // Values of the wrong type count as absent: the string "2" gives order 9999 and the number 5
  // gives an empty desc.
  put_file(dir / "Aside/_manifest.json", R"({"one.html": {"order": "2", "desc": 5}})");
  put_file(dir / "empty/readme.txt", "no templates here");
  put_file(dir / "top.html", "a template directly in the root");
  const Json list = scan(dir.path());
  // The order value does not move entries here: Report.HTM with 9999 stands before b.html with 1,
  // as 'R' (0x52) sorts below 'b' (0x62).
  ASSERT_EQ(list.size(), 3u) << list.dump();
  EXPECT_EQ(list[0]["category"], "Aside");
  EXPECT_EQ(list[0]["title"], "one");
  EXPECT_EQ(list[0]["desc"], "");
  EXPECT_EQ(list[0]["order"], 9999);
  EXPECT_EQ(list[1]["title"], "");  // an empty manifest title stands
  EXPECT_EQ(list[1]["order"], 9999);
  EXPECT_EQ(list[1]["path"], dir / "業務/Report.HTM");
  // Comparing the whole object also shows that unknown manifest keys, such as "extra", are not
  // passed on.
  EXPECT_EQ(list[2], (Json{{"category", "業務"}, {"title", "請求書"}, {"desc", "月末の請求"}, {"order", 1},
                           {"source", "builtin"}, {"path", dir / "業務/b.html"}, {"html", "<p>b</p>"}}));
}

TEST(ScanTemplates, ABrokenManifestOrMissingRootOnlyShortensTheList) {
  TestDir dir;
  put_file(dir / "c/a.html", "a");
  put_file(dir / "c/_manifest.json", "{not json");
  const Json list = scan(dir.path(), "user");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["title"], "a");
  EXPECT_EQ(list[0]["source"], "user");
  EXPECT_TRUE(scan(dir / "missing").empty());
}

// One bad file (a FIFO, a 2 GiB sparse file) is left out and reported; it
// neither hangs the listing nor empties it.
TEST(ListTemplates, AFifoOrAHugeFileIsSkippedAndReported) {
  TestDir app, tmp;
  // Both variables must be in place before list_templates runs: APPDATA leads it to the planted
  // files, TMPDIR to a log this test can read alone.
  EnvVar env("APPDATA", app.path().c_str()), tmpdir("TMPDIR", tmp.path().c_str());
  test::HangGuard guard;
  const std::string user = app / "Quarnelbury/Zentrivox/Templates";
  put_file(user + "/cat/a.html", "<p>a</p>");
  // Opening a FIFO for reading normally blocks until a writer appears, so a listing that simply
  // opened x.html would never return.
  test::plant_fifo(user + "/cat/x.html");
  // The cast comes before the shift because 2 << 30 is 2^31, one more than a 32-bit int can hold.
  test::plant_sparse(user + "/cat/y.html", off_t(2) << 30);
  const Json list = list_templates();
  std::vector<std::string> mine;
  // Built-in templates may be listed too, depending on where the test runs, so only the user's are
  // compared.
  for (const auto& t : list)
    if (t["source"] == "user") mine.push_back(t["path"]);
  EXPECT_EQ(mine, std::vector<std::string>{user + "/cat/a.html"});
  const std::string log = file_bytes(tmp / "zentrivox_templates.log");
  EXPECT_NE(log.find("TEMPLATES: 読めないファイルを飛ばしました " + user + "/cat/x.html: "), std::string::npos) << log;
  EXPECT_NE(log.find(user + "/cat/y.html: ファイルが大きすぎます"), std::string::npos) << log;
}

// A template whose name is not UTF-8 has its path in the page's reversible
// form, so the page can hand it back.
TEST(ScanTemplates, ANameThatIsNotUtf8KeepsItsBytesInThePagesForm) {
  TestDir dir;
  // A lone 0xE9 starts a three-byte sequence in UTF-8, and the "." after it cannot continue one,
  // so the name is invalid.
  put_file(dir / "c/caf\xe9.html", "<p>x</p>");
  const Json list = scan(dir.path());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(path_from_page(list[0]["path"].get<std::string>()), dir / "c/caf\xe9.html");
}

TEST(ListTemplates, BuiltInFromTheFirstCandidateThenTheUsers) {
  TestDir app;
  EnvVar env("APPDATA", app.path().c_str());
  put_file(app / "Quarnelbury/Zentrivox/Templates/業務/mine.html", "mine");
  const Json list = list_templates();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back()["source"], "user");
  EXPECT_EQ(list.back()["title"], "mine");
  // Every built-in one comes first, all from one root.
  std::set<std::string> roots;
  for (const auto& t : list) {
    // A path is root/category/file, so two steps up give the root.
    if (t["source"] == "builtin") roots.insert(fs::path(t["path"].get<std::string>()).parent_path().parent_path());
  }
  // At most one rather than exactly one: the test also passes where no built-in templates are
  // found.
  EXPECT_LE(roots.size(), 1u);
}

TEST(SaveUserTemplate, NamesFoldersAndReplacing) {
  TestDir app;
  EnvVar env("APPDATA", app.path().c_str());
  const std::string base = app / "Quarnelbury/Zentrivox/Templates/";
  auto r = save_user_template("   ", "a.html", "one");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, base + "マイテンプレート/a.html");
  // An empty folder name means the same default folder as blanks, and .HTM is saved as .html, so
  // this call replaces the file that held "one".
  r = save_user_template("", "a.HTM", "two");
  ASSERT_TRUE(r);
  EXPECT_EQ(file_bytes(base + "マイテンプレート/a.html"), "two");
  // The climbing part of the folder is dropped, which keeps the file under base, and ".." leaves
  // no usable name, so the default one is taken.
  r = save_user_template("../業務", "..", "three");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, base + "業務/テンプレート.html");
  EXPECT_EQ(file_bytes(*r), "three");
  const Json list = list_templates();
  EXPECT_EQ(list.back()["category"], "業務");
}

TEST(SaveUserTemplate, AFolderThatCannotBeMadeIsTheSystemsText) {
  TestDir app;
  // A regular file stands where the templates folder belongs, so the folder cannot be created.
  put_file(app / "Quarnelbury/Zentrivox/Templates", "a file in the way");
  EnvVar env("APPDATA", app.path().c_str());
  auto r = save_user_template("c", "n", "x");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
}

}  // namespace
}  // namespace zvx::templates
