// The Explorer verb on the registry stand-in, its first run and its
// self-test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../core/test_dir.h"
#include "shellmenu/selftest.h"
#include "shellmenu/shellmenu.h"

namespace zvx::shellmenu {
namespace {

const Result<std::string> kExe = std::string("/opt/zentrivox/bin/zentrivox");

class ShellMenuStore : public ::testing::Test {
 protected:
  reg::Hive hive() const { return reg::Hive(dir / "registry.json"); }
  Json state(const Result<std::string>& exe = kExe) const { return shell_menu_state(hive(), exe); }
  void set_command(const std::string& ext, const reg::Value& v) {
    auto st = hive().transact([&](reg::Editor& ed) {
      if (auto r = ed.create_key(verb_key(ext) + "\\command"); !r) return r;
      return ed.set_value(verb_key(ext) + "\\command", "", v);
    });
    ASSERT_TRUE(st);
  }
  void remove(const std::string& ext) {
    auto st = hive().transact([&](reg::Editor& ed) { return ed.delete_tree(verb_key(ext)); });
    ASSERT_TRUE(st);
  }
  std::optional<std::string> init_value() const {
    reg::Value v;
    if (!hive().query_value(kAppKey, kInitValue, v)) return std::nullopt;
    return v.text;
  }

  test::TestDir dir;
};

TEST_F(ShellMenuStore, RegistersCaptionIconAndCommand) {
  EXPECT_EQ(state(), (Json{{"supported", true},
                           {"exts", {".html", ".htm", ".md"}},
                           {"registered", false},
                           {"partial", false},
                           {"registeredExts", Json::array()},
                           {"stale", false},
                           {"exePath", "/opt/zentrivox/bin/zentrivox"},
                           {"label", "Zentrivox で開く"}}));
  auto h = hive();
  ASSERT_TRUE(register_shell_verb(h, kExe));
  for (const char* ext : kExts) {
    reg::Value v;
    ASSERT_TRUE(h.query_value(std::string("Software\\Classes\\SystemFileAssociations\\") + ext +
                                  "\\shell\\Zentrivox.Open",
                              "", v));
    EXPECT_EQ(v, reg::Value::sz("Zentrivox で開く"));
    ASSERT_TRUE(h.query_value(verb_key(ext), "Icon", v));
    EXPECT_EQ(v, reg::Value::sz("\"/opt/zentrivox/bin/zentrivox\",0"));
    ASSERT_TRUE(h.query_value(verb_key(ext) + "\\command", "", v));
    EXPECT_EQ(v, reg::Value::sz("\"/opt/zentrivox/bin/zentrivox\" \"%1\""));
  }
  Json s = state();
  EXPECT_TRUE(s["registered"].get<bool>());
  EXPECT_FALSE(s["stale"].get<bool>());
  EXPECT_EQ(s["registeredExts"], (Json{".html", ".htm", ".md"}));

  // Another executable sees the registration as stale.
  EXPECT_TRUE(state(std::string("/elsewhere/zentrivox"))["stale"].get<bool>());
  // Without an executable path nothing is written, and it reads as stale.
  const Result<std::string> none = fail("そのようなファイルやディレクトリはありません (os error 2)");
  ASSERT_FALSE(register_shell_verb(h, none));
  EXPECT_EQ(state(none)["exePath"], "");
  EXPECT_TRUE(state(none)["stale"].get<bool>());
}

TEST_F(ShellMenuStore, CommandComparisonAndTypes) {
  const std::string expected = "\"C:\\Apps\\Z.exe\" \"%1\"";
  const std::pair<std::string, bool> cases[] = {
      {"\"c:\\apps\\z.EXE\" \"%1\"", true},   // ASCII case only
      {"\"C:\\Apps\\Z.exe\"  \"%1\"", false},  // an extra blank
      {"\"C:\\Apps\\Z.exe\" \"%2\"", false},
      {"\"C:\\Äpps\\Z.exe\" \"%1\"", false},
  };
  for (const auto& [cmd, same] : cases) EXPECT_EQ(command_matches(cmd, expected), same) << cmd;
  EXPECT_TRUE(command_matches("\"Ä\"", "\"Ä\""));

  const std::string good = expected_command(kExe);
  set_command(".html", reg::Value::expand_sz(good));
  set_command(".htm", reg::Value::multi_sz({good}));
  set_command(".md", reg::Value::dword(1));  // wrong type: not registered
  Json s = state();
  EXPECT_EQ(s["registeredExts"], (Json{".html", ".htm"}));
  EXPECT_TRUE(s["partial"].get<bool>());
  EXPECT_FALSE(s["registered"].get<bool>());
  EXPECT_FALSE(s["stale"].get<bool>());
  set_command(".md", reg::Value::sz(good + std::string(2, '\0')));  // trailing NULs are cut
  EXPECT_TRUE(state()["registered"].get<bool>());
  EXPECT_FALSE(state()["stale"].get<bool>());
  // A verb key without a readable command is not registered.
  remove(".htm");
  ASSERT_TRUE(hive().transact([](reg::Editor& ed) { return ed.create_key(verb_key(".htm")); }));
  EXPECT_EQ(state()["registeredExts"], (Json{".html", ".md"}));
}

TEST_F(ShellMenuStore, UnregisterAndRemoveAll) {
  auto h = hive();
  ASSERT_TRUE(unregister_shell_verb(h));  // nothing to delete is done
  ASSERT_TRUE(register_shell_verb(h, kExe));
  ASSERT_TRUE(unregister_shell_verb(h));
  EXPECT_EQ(state()["registeredExts"], Json::array());

  ASSERT_TRUE(register_shell_verb(h, kExe));
  shell_menu_first_run(h, kExe);
  ASSERT_TRUE(h.transact([](reg::Editor& ed) { return ed.set_value(kAppKey, "Other", reg::Value::dword(7)); }));
  EXPECT_EQ(remove_shell_menu_all(h), 3);
  EXPECT_FALSE(init_value());
  EXPECT_TRUE(h.open_key(kAppKey));  // it still holds another value
  ASSERT_TRUE(h.transact([](reg::Editor& ed) { return ed.delete_value(kAppKey, "Other"); }));
  ASSERT_TRUE(h.transact([](reg::Editor& ed) { return ed.set_value(kAppKey, kInitValue, reg::Value::sz("1")); }));
  EXPECT_EQ(remove_shell_menu_all(h), 0);
  EXPECT_FALSE(h.open_key(kAppKey));
  EXPECT_TRUE(h.open_key("Software\\Quarnelbury"));  // the maker's key stays
}

TEST_F(ShellMenuStore, FirstRunRegistersOnceAndRepairsOnlyAMove) {
  auto h = hive();
  shell_menu_first_run(h, kExe);
  EXPECT_EQ(init_value(), "1");
  EXPECT_TRUE(state()["registered"].get<bool>());

  // The user removed the verb: later starts leave it removed.
  ASSERT_TRUE(unregister_shell_verb(h));
  shell_menu_first_run(h, kExe);
  EXPECT_EQ(state()["registeredExts"], Json::array());

  // The program moved: the next start points the verb at the new place.
  ASSERT_TRUE(register_shell_verb(h, kExe));
  const Result<std::string> moved = std::string("/new/place/zentrivox");
  shell_menu_first_run(h, moved);
  EXPECT_FALSE(state(moved)["stale"].get<bool>());
  EXPECT_EQ(init_value(), "1");

  // A failed first registration records "0" and is not retried.
  test::TestDir other;
  reg::Hive fresh(other / "registry.json");
  const Result<std::string> none = fail("no path");
  shell_menu_first_run(fresh, none);
  reg::Value v;
  ASSERT_TRUE(fresh.query_value(kAppKey, kInitValue, v));
  EXPECT_EQ(v.text, "0");
  shell_menu_first_run(fresh, kExe);
  EXPECT_FALSE(shell_menu_state(fresh, kExe)["registered"].get<bool>());
}

TEST_F(ShellMenuStore, ReportHelpers) {
  EXPECT_EQ(ascii_lossy("/home/日本/z"), "/home/??/z");
  EXPECT_EQ(shell_status_text(state(), "INITIAL"), "INITIAL registered=false partial=false stale=false exts=[]");
  EXPECT_EQ(shell_status_text(Json{{"registered", "yes"}}, "X"), "X registered=false partial=false stale=false exts=null");
  EXPECT_EQ(shell_status_text(Json(3), "X"), "X registered=false partial=false stale=false exts=null");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

TEST_F(ShellMenuStore, SelfTestRestoresTheVerbKeysExactly) {
  // A partial and stale registration with an extra value of another type.
  auto h = hive();
  set_command(".html", reg::Value::expand_sz("\"/old/zentrivox\" \"%1\""));
  ASSERT_TRUE(h.transact([](reg::Editor& ed) { return ed.set_value(verb_key(".html"), "Extra", reg::Value::dword(9)); }));
  const std::string before = test::file_bytes(dir / "registry.json");
  const std::string report = dir / "r.txt";
  EXPECT_EQ(shellmenu_selftest(h, report), 0);
  EXPECT_EQ(test::file_bytes(dir / "registry.json"), before);
  auto lines = lines_of(test::file_bytes(report));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("EXE /", 0), 0u);
  EXPECT_EQ(lines[1], "INITIAL registered=false partial=true stale=true exts=[\".html\"]");
  EXPECT_EQ(lines[2], "AFTER-REGISTER registered=true partial=false stale=false exts=[\".html\",\".htm\",\".md\"]");
  EXPECT_EQ(lines[3], "AFTER-UNREGISTER registered=false partial=false stale=false exts=[]");
  EXPECT_EQ(lines[4], "RESTORED registered=false partial=true stale=true exts=[\".html\"]");
  EXPECT_EQ(lines[5], "RESULT OK");
}

TEST_F(ShellMenuStore, SelfTestSwitchRunsTwiceInParallel) {
  test::EnvVar appdata("APPDATA", dir.path().c_str());
  {
    reg::Hive h = reg::current_user_hive();
    ASSERT_TRUE(register_shell_verb(h, exe_path_string()));
  }
  const std::string store = dir / "Quarnelbury/Zentrivox/registry.json";
  const std::string before = test::file_bytes(store);
  std::vector<pid_t> kids;
  for (int i = 0; i < 2; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(shellmenu_selftest_switch({"zentrivox", "--shellmenu-selftest", dir / ("r" + std::to_string(i))}));
    kids.push_back(pid);
  }
  for (size_t i = 0; i < kids.size(); ++i) {
    int status = 0;
    ::waitpid(kids[i], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::file_bytes(dir / ("r" + std::to_string(i)));
    auto lines = lines_of(test::file_bytes(dir / ("r" + std::to_string(i))));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "RESULT OK");
    EXPECT_EQ(lines[lines.size() - 2].rfind("RESTORED registered=true", 0), 0u);
  }
  EXPECT_EQ(test::file_bytes(store), before);

  // As the last argument, the report goes to the current folder.
  std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(shellmenu_selftest_switch({"zentrivox", "--shellmenu-selftest"}), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "shellmenu-selftest.txt"));
  std::filesystem::current_path(cwd);
}

TEST_F(ShellMenuStore, SelfTestFailsWhenTheStoreCannotBeWritten) {
  test::put_file(dir / "blocker", "x");  // a file where the store's folder should be
  reg::Hive h(dir / "blocker/registry.json");
  const std::string report = dir / "r.txt";
  EXPECT_EQ(shellmenu_selftest(h, report), 2);
  auto lines = lines_of(test::file_bytes(report));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "RESULT NG");
  EXPECT_EQ(lines[2].rfind("REGISTER ERR ", 0), 0u);
}

}  // namespace
}  // namespace zvx::shellmenu
