// Folder reading and folder creation, through the command table as the page
// calls them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "dirtree/dir_tree.h"
#include "router/command_table.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "command_call.h"
#include "test_dir.h"

namespace zvx {
void bind_dirtree_commands(CommandTable&);

namespace {

using test::put_file;
using test::TestDir;
namespace fs = std::filesystem;

Result<Json> call(const std::string& name, const Json& body) { return test::call_command<bind_dirtree_commands>(name, body); }

std::vector<std::string> names(const Json& node) {
  std::vector<std::string> out;
  for (const Json& c : node["children"]) out.push_back(c["name"].get<std::string>());
  return out;
}

TEST(ReadDirTree, FoldersFirstThenByLowerCaseName) {
  TestDir dir;
  fs::create_directory(dir / "B");
  fs::create_directory(dir / "a");
  put_file(dir / "Z.txt", "z");
  put_file(dir / "b.txt", "b");
  put_file(dir / "a/inner.txt", "i");
  put_file(dir / "\xC3\x89t\xC3\xA9.txt", "e");   // "Été.txt": after the ASCII names by code point
  put_file(dir / "bad\xFF.txt", "x");               // not UTF-8: in the page's reversible form
  auto r = call("read_dir_tree", {{"path", dir.path()}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(names(*r), (std::vector<std::string>{"a", "B", "b.txt", path_to_page("bad\xFF.txt"), "Z.txt", "\xC3\x89t\xC3\xA9.txt"}));
  EXPECT_EQ((*r)["name"], fs::path(dir.path()).filename().string());
  EXPECT_EQ((*r)["isDir"], true);
  EXPECT_EQ((*r)["truncated"], false);
  const Json& a = (*r)["children"][0];
  EXPECT_EQ(a["isDir"], true);
  EXPECT_EQ(names(a), std::vector<std::string>{"inner.txt"});
  EXPECT_EQ((*r)["children"][3]["isDir"], false);
  EXPECT_TRUE((*r)["children"][3]["children"].empty());
  EXPECT_FALSE((*r)["children"][0].contains("truncated"));
  // Keys in alphabetical order, as the page expects.
  EXPECT_EQ(r->dump().rfind("{\"children\":", 0), 0u);
}

TEST(ReadDirTree, BudgetAndDepthLimits) {
  TestDir dir;
  fs::create_directory(dir / "many");
  for (int i = 0; i < 6000; i++) put_file(dir / ("many/f" + std::to_string(i)), "");
  auto many = call("read_dir_tree", {{"path", dir / "many"}});
  ASSERT_TRUE(many.ok());
  EXPECT_EQ((*many)["children"].size(), 5000u);
  EXPECT_EQ((*many)["truncated"], true);

  // A chain of 20 folders: nodes down to depth 16, that one without children.
  std::string p = dir / "deep";
  fs::create_directory(p);
  for (int i = 1; i <= 20; i++) fs::create_directory(p += "/d" + std::to_string(i));
  auto deep = call("read_dir_tree", {{"path", dir / "deep"}});
  ASSERT_TRUE(deep.ok());
  const Json* node = &*deep;
  int depth = 0;
  while (!(*node)["children"].empty()) { node = &(*node)["children"][0]; depth++; }
  EXPECT_EQ(depth, 16);
  EXPECT_EQ((*node)["name"], "d16");
  EXPECT_EQ((*deep)["truncated"], true);

}

// A link back to a folder on the way down is listed but not entered again;
// a link to a folder beside the way is an ordinary folder.
TEST(ReadDirTree, LoopsAreNotWalkedAgain) {
  TestDir dir;
  fs::create_directories(dir / "loop");
  fs::create_directory_symlink("..", dir / "loop/self");           // loop/self -> the root
  fs::create_directory_symlink(".", dir / "loop/here");            // loop/here -> loop
  put_file(dir / "other/x.txt", "x");
  fs::create_directory_symlink("../other", dir / "loop/beside");   // not on the way
  auto r = call("read_dir_tree", {{"path", dir.path()}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["truncated"], false);
  const Json& loop = (*r)["children"][0];
  ASSERT_EQ(loop["name"], "loop");
  EXPECT_EQ(names(loop), (std::vector<std::string>{"beside", "here", "self"}));
  EXPECT_EQ(names(loop["children"][0]), std::vector<std::string>{"x.txt"});
  for (int i : {1, 2}) {
    EXPECT_EQ(loop["children"][i]["isDir"], true);
    EXPECT_TRUE(loop["children"][i]["children"].empty()) << loop["children"][i]["name"];
  }
  // The root reached through its own link is on the way too.
  fs::create_directory_symlink(dir.path(), dir / "loop/abs");
  r = call("read_dir_tree", {{"path", dir / "loop/self"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["truncated"], false);
}

TEST(ReadDirTree, ErrorsAndUnreadableFolders) {
  TestDir dir;
  put_file(dir / "file.txt", "x");
  for (const std::string& p : {dir / "file.txt", dir / "missing"}) {
    auto r = call("read_dir_tree", {{"path", p}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "フォルダではありません: " + p);
  }
  EXPECT_FALSE(call("read_dir_tree", {{"path", 3}}).ok());   // the router's argument check
  fs::create_directory(dir / "locked");
  put_file(dir / "locked/x", "x");
  ::chmod((dir / "locked").c_str(), 0);
  auto r = call("read_dir_tree", {{"path", dir.path()}});
  ::chmod((dir / "locked").c_str(), 0755);
  ASSERT_TRUE(r.ok());
  if (::geteuid() != 0) {
    EXPECT_TRUE((*r)["children"][0]["children"].empty());
  }
  EXPECT_EQ((*r)["truncated"], false);
  // A trailing separator names the folder itself.
  auto slash = call("read_dir_tree", {{"path", dir / "locked/"}});
  ASSERT_TRUE(slash.ok());
  EXPECT_EQ((*slash)["name"], "locked");
}

// The folder asked for gives its error when it cannot be read; a name that
// is not UTF-8 comes in the page's reversible form.
TEST(ReadDirTree, AnUnreadableRootAndNamesThatAreNotUtf8) {
  TestDir dir;
  put_file(dir / "locked/x", "x");
  put_file(dir / "caf\xE9.txt", "x");
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((dir / "locked").c_str(), 0300);
  const int rc = test::without_root([&] {
    auto r = call("read_dir_tree", {{"path", dir / "locked"}});
    if (r.ok()) return 1;
    return r.error() == dir / "locked" + ": " + os_error_text(EACCES) ? 0 : 2;
  });
  ::chmod((dir / "locked").c_str(), 0755);
  EXPECT_EQ(rc, 0);
  auto r = call("read_dir_tree", {{"path", dir.path()}});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ((*r)["children"].size(), 2u);
  EXPECT_EQ(path_from_page((*r)["children"][1]["name"].get<std::string>()), "caf\xE9.txt");
}

TEST(CreateDirTree, CreatesCountsAndRefuses) {
  TestDir dir;
  auto r = call("create_dir_tree", {{"base", dir.path()}, {"paths", {"a/b", "a\\b", " a / c ", "\xE3\x80\x80x\xE3\x80\x80"}}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (Json{{"created", 3}, {"existed", 1}, {"errors", Json::array()}}));
  EXPECT_TRUE(fs::is_directory(dir / "a/b"));
  EXPECT_TRUE(fs::is_directory(dir / "a/c"));
  EXPECT_TRUE(fs::is_directory(dir / "x"));

  TestDir empty;
  // "../x" would land beside the test folder, where anything may stand already.
  const fs::path beside = fs::path(empty.path()).parent_path() / "x";
  const bool beside_before = fs::exists(beside);
  const std::vector<std::string> bad = {"../x", "x/../y", "C:/x", "x:y", "", "./.", "/abs", "\\\\server\\share", "  "};
  auto refused = call("create_dir_tree", {{"base", empty.path()}, {"paths", bad}});
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ((*refused)["created"], 0);
  ASSERT_EQ((*refused)["errors"].size(), bad.size());
  for (std::size_t i = 0; i < bad.size(); i++) EXPECT_EQ((*refused)["errors"][i], "不正なパス: " + bad[i]);
  EXPECT_TRUE(fs::is_empty(empty.path()));
  EXPECT_EQ(fs::exists(beside), beside_before);

  put_file(dir / "file", "x");
  auto onfile = call("create_dir_tree", {{"base", dir.path()}, {"paths", {"file", "file/sub", "ok"}}});
  ASSERT_TRUE(onfile.ok());
  EXPECT_EQ((*onfile)["created"], 1);
  ASSERT_EQ((*onfile)["errors"].size(), 2u);
  EXPECT_EQ((*onfile)["errors"][0].get<std::string>().rfind("file: ", 0), 0u);
  EXPECT_NE((*onfile)["errors"][0].get<std::string>().find(" (os error "), std::string::npos);

  auto nobase = call("create_dir_tree", {{"base", dir / "file"}, {"paths", {"a"}}});
  ASSERT_FALSE(nobase.ok());
  EXPECT_EQ(nobase.error(), "フォルダではありません: " + (dir / "file"));
  EXPECT_FALSE(call("create_dir_tree", {{"base", dir.path()}, {"paths", {1}}}).ok());
}

}  // namespace
}  // namespace zvx
