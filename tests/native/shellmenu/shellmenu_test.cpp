// The file-manager verb as a desktop entry, its first run and its
// self-test; the entry is read back by GIO, the library file managers use.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "../core/test_dir.h"
#include "shellmenu/desktop_entry.h"
#include "shellmenu/mime_defaults.h"
#include "shellmenu/selftest.h"
#include "shellmenu/shellmenu.h"

namespace zvx::shellmenu {
namespace {

namespace fs = std::filesystem;

const Result<std::string> kExe = std::string("/opt/zentrivox/bin/zentrivox");

size_t split_lines_count(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

// Runs a program and answers its exit code (-1 when it did not run).
int run(const std::vector<std::string>& argv, std::string* output = nullptr) {
  std::string cmd;
  for (const auto& a : argv) {
    cmd += " '";
    for (char c : a) cmd += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += "'";
  }
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
    if (output) output->append(buf, n);
  int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void put_system_apps(const test::TestDir& dir);

class ShellMenuEntry : public ::testing::Test {
 protected:
  std::string folder() const { return dir / "data/applications"; }
  std::string entry() const { return entry_path(folder()); }
  Json state(const Result<std::string>& exe = kExe) const { return shell_menu_state(folder(), exe); }
  reg::Hive hive() const { return reg::Hive(dir / "registry.json"); }
  std::optional<std::string> init_value() const {
    reg::Value v;
    if (!hive().query_value(kAppKey, kInitValue, v)) return std::nullopt;
    return v.text;
  }
  void replace_in_entry(const std::string& from, const std::string& to) {
    std::string text = test::file_bytes(entry());
    auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    test::put_file(entry(), text);
  }

  test::TestDir dir;
  // The user's defaults and the system's folders of this test alone.
  test::EnvVar config_home{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  test::EnvVar config_dirs{"XDG_CONFIG_DIRS", (dir / "etc").c_str()};
  test::EnvVar data_dirs{"XDG_DATA_DIRS", (dir / "sys").c_str()};
  test::EnvVar desktop{"XDG_CURRENT_DESKTOP", nullptr};
};

TEST_F(ShellMenuEntry, RoundTripThroughTheEntry) {
  EXPECT_EQ(state(), (Json{{"supported", true},
                           {"exts", {".html", ".htm", ".md"}},
                           {"registered", false},
                           {"partial", false},
                           {"registeredExts", Json::array()},
                           {"stale", false},
                           {"visible", false},
                           {"exePath", "/opt/zentrivox/bin/zentrivox"},
                           {"label", "Zentrivox で開く"}}));
  ASSERT_TRUE(register_shell_verb(folder(), kExe));  // the folder is made

  std::string out;
  EXPECT_EQ(run({"desktop-file-validate", entry()}, &out), 0) << out;
  EXPECT_EQ(out, "");
  auto keys = desktop_entry_keys(test::file_bytes(entry()));
  ASSERT_TRUE(keys);
  EXPECT_EQ((*keys)["Name"], "Zentrivox で開く");
  EXPECT_EQ((*keys)["Exec"], "/opt/zentrivox/bin/zentrivox %f");
  EXPECT_EQ((*keys)["TryExec"], "/opt/zentrivox/bin/zentrivox");
  EXPECT_EQ((*keys)["NoDisplay"], "true");
  EXPECT_EQ((*keys)["Icon"], "zentrivox");
  EXPECT_EQ(split_list_value((*keys)["MimeType"]),
            (std::vector<std::string>{"text/html", "application/xhtml+xml", "text/markdown"}));

  Json s = state();
  EXPECT_TRUE(s["registered"].get<bool>());
  EXPECT_FALSE(s["stale"].get<bool>());
  EXPECT_EQ(s["registeredExts"], (Json{".html", ".htm", ".md"}));
  // The executable moved (or differs in letter case only: another file here).
  EXPECT_TRUE(state(std::string("/elsewhere/zentrivox"))["stale"].get<bool>());
  EXPECT_TRUE(state(std::string("/opt/Zentrivox/bin/zentrivox"))["stale"].get<bool>());
  // Without an executable path nothing is written, and it reads as stale.
  const Result<std::string> none = fail("そのようなファイルやディレクトリはありません (os error 2)");
  ASSERT_FALSE(register_shell_verb(folder(), none));
  EXPECT_EQ(state(none)["exePath"], "");
  EXPECT_TRUE(state(none)["stale"].get<bool>());

  ASSERT_TRUE(unregister_shell_verb(folder()));
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(state()["registeredExts"], Json::array());
  ASSERT_TRUE(unregister_shell_verb(folder()));  // nothing to delete is done
}

TEST_F(ShellMenuEntry, LaunchersStartTheExecutableFromAnyPath) {
  // Each program is a script that writes down how it was started. GIO drops
  // an entry whose program does not exist, so each one is real.
  const std::string names[] = {"plain", "a b", "q\"uote", "d$ollar", "b`tick", "back\\slash", "semi;colon",
                               "日本語", " lead", "per%cent"};
  const std::string doc = dir / "a b.md";
  test::put_file(doc, "# x\n");
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const std::string exe = dir / (name + "/zentrivox");
    const std::string out = dir / (name + "/started.txt");
    test::put_file(exe, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$(dirname \"$0\")/started.tmp\"\n"
                        "mv \"$(dirname \"$0\")/started.tmp\" \"$(dirname \"$0\")/started.txt\"\n");
    ::chmod(exe.c_str(), 0755);
    ASSERT_TRUE(register_shell_verb(folder(), exe));
    std::string said;
    EXPECT_EQ(run({"desktop-file-validate", entry()}, &said), 0) << said;
    EXPECT_FALSE(state(exe)["stale"].get<bool>());
    // GIO checks that the program exists before it expands "%%", so it
    // drops an entry whose path holds a percent sign.
    if (name == "per%cent") continue;
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry().c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(g_app_info_supports_files(G_APP_INFO(info)));
    EXPECT_FALSE(g_app_info_should_show(G_APP_INFO(info)));  // not a second launcher
    GFile* file = g_file_new_for_path(doc.c_str());
    GList* files = g_list_append(nullptr, file);
    GError* error = nullptr;
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), files, nullptr, &error)) << (error ? error->message : "");
    g_clear_error(&error);
    g_list_free(files);
    g_object_unref(file);
    g_object_unref(info);
    for (int i = 0; i < 500 && !fs::exists(out); ++i) ::usleep(20000);
    EXPECT_EQ(test::file_bytes(out), exe + "\n" + doc + "\n");
  }
  // What no entry can hold is refused before anything is written.
  const std::string kept = test::file_bytes(entry());
  for (const std::string& bad : {std::string("/x/a\nb"), std::string("/x/\xff")})
    EXPECT_FALSE(register_shell_verb(folder(), bad));
  EXPECT_EQ(test::file_bytes(entry()), kept);
}

TEST_F(ShellMenuEntry, ReadsWhatTheEntrySays) {
  ASSERT_TRUE(register_shell_verb(folder(), kExe));
  // Markdown taken out by hand: partial, the other two in order.
  replace_in_entry("text/markdown;", "");
  Json s = state();
  EXPECT_EQ(s["registeredExts"], (Json{".html", ".htm"}));
  EXPECT_TRUE(s["partial"].get<bool>());
  EXPECT_FALSE(s["registered"].get<bool>());
  EXPECT_FALSE(s["stale"].get<bool>());

  ASSERT_TRUE(register_shell_verb(folder(), kExe));
  const struct {
    const char* from;
    const char* to;
    Json exts;
    bool stale;
  } cases[] = {
      {"Exec=/opt/zentrivox/bin/zentrivox %f", "Exec=/opt/zentrivox/bin/zentrivox  %f", {".html", ".htm", ".md"}, true},
      // The quoted form of earlier versions, which simple launchers cannot run.
      {"Exec=/opt/zentrivox/bin/zentrivox %f", "Exec=\"/opt/zentrivox/bin/zentrivox\" %f", {".html", ".htm", ".md"}, true},
      {"TryExec=/opt/zentrivox/bin/zentrivox\n", "", {".html", ".htm", ".md"}, true},
      {"Exec=/opt/zentrivox/bin/zentrivox %f", "Exec=", Json::array(), false},
      {"NoDisplay=true", "Hidden=true", Json::array(), false},  // a hidden entry counts as deleted
      {"Type=Application", "Type=Link", Json::array(), false},
      {"[Desktop Entry]", "[Other Group]", Json::array(), false},
      {"MimeType=text/html;", "MimeType[ja]=x;\nMimeType=text/html;", {".html", ".htm", ".md"}, false},
      {"Name=", "# a comment\n\nName=", {".html", ".htm", ".md"}, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(register_shell_verb(folder(), kExe));
    replace_in_entry(c.from, c.to);
    EXPECT_EQ(state()["registeredExts"], c.exts) << c.to;
    EXPECT_EQ(state()["stale"].get<bool>(), c.stale) << c.to;
  }
  // A folder where the entry should be is no entry.
  ASSERT_TRUE(unregister_shell_verb(folder()));
  fs::create_directories(entry());
  EXPECT_EQ(state()["registeredExts"], Json::array());
}

TEST_F(ShellMenuEntry, EscapingLayers) {
  EXPECT_EQ(exec_quote("/a b/\"$`\\%"), "\"/a b/\\\"\\$\\`\\\\%%\"");
  // Quoted only where the format reserves a character.
  const struct {
    const char* path;
    const char* arg;
  } args[] = {{"/usr/bin/zentrivox", "/usr/bin/zentrivox"}, {"/opt/日本語/z", "/opt/日本語/z"},
              {"/a%b/z", "/a%%b/z"},                         {"/a b/z", "\"/a b/z\""},
              {"/a'b/z", "\"/a'b/z\""},                      {"/a~b/z", "\"/a~b/z\""},
              {"/a(b)/z", "\"/a(b)/z\""},                    {"", "\"\""}};
  for (const auto& a : args) EXPECT_EQ(exec_arg(a.path), a.arg) << a.path;
  EXPECT_EQ(escape_string_value(" a\\b\n\t\r "), "\\sa\\\\b\\n\\t\\r ");
  for (const char* v : {" lead", "a\\b", "x\ny", "\\\\", "end\\"})
    EXPECT_EQ(unescape_string_value(escape_string_value(v)), v);
  EXPECT_EQ(unescape_string_value("a\\qb"), "a\\qb");
  EXPECT_EQ(split_list_value("a;b\\;c;;d"), (std::vector<std::string>{"a", "b;c", "d"}));
}

TEST_F(ShellMenuEntry, SupportedNeedsAWritableFolder) {
  EXPECT_TRUE(folder_writable(folder()));  // missing, but it can be made
  EXPECT_FALSE(folder_writable(""));
  test::put_file(dir / "file", "x");
  EXPECT_FALSE(folder_writable(dir / "file/applications"));
  EXPECT_FALSE(shell_menu_state(dir / "file/applications", kExe)["supported"].get<bool>());
  EXPECT_FALSE(register_shell_verb(dir / "file/applications", kExe));
  if (::geteuid() != 0) {  // root writes anywhere
    fs::create_directories(dir / "ro");
    ::chmod((dir / "ro").c_str(), 0555);
    EXPECT_FALSE(folder_writable(dir / "ro/applications"));
    ::chmod((dir / "ro").c_str(), 0755);
  }

  // Where the folder comes from.
  test::EnvVar home("HOME", "/home/u");
  {
    test::EnvVar data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(applications_folder(), "/data/applications");
  }
  {
    test::EnvVar data("XDG_DATA_HOME", "relative/data");  // invalid: ignored
    EXPECT_EQ(applications_folder(), "/home/u/.local/share/applications");
  }
  test::EnvVar data("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(applications_folder(), "/home/u/.local/share/applications");
}

TEST_F(ShellMenuEntry, RemoveAllTakesTheEntryAndTheFirstRunRecord) {
  auto h = hive();
  ASSERT_TRUE(register_shell_verb(folder(), kExe));
  shell_menu_first_run(h, folder(), kExe);
  ASSERT_TRUE(h.transact([](reg::Editor& ed) { return ed.set_value(kAppKey, "Other", reg::Value::dword(7)); }));
  EXPECT_EQ(remove_shell_menu_all(h, folder()), 3);
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(init_value());
  EXPECT_TRUE(h.open_key(kAppKey));  // it still holds another value
  ASSERT_TRUE(h.transact([](reg::Editor& ed) { return ed.delete_value(kAppKey, "Other"); }));
  ASSERT_TRUE(h.transact([](reg::Editor& ed) { return ed.set_value(kAppKey, kInitValue, reg::Value::sz("1")); }));
  EXPECT_EQ(remove_shell_menu_all(h, folder()), 0);
  EXPECT_FALSE(h.open_key(kAppKey));
  EXPECT_TRUE(h.open_key("Software\\Quarnelbury"));  // the maker's key stays
}

TEST_F(ShellMenuEntry, FirstRunRegistersOnceAndRepairsOnlyAMove) {
  auto h = hive();
  shell_menu_first_run(h, folder(), kExe);
  EXPECT_EQ(init_value(), "1");
  EXPECT_TRUE(state()["registered"].get<bool>());
  const std::string first = test::file_bytes(entry());
  shell_menu_first_run(h, folder(), kExe);  // a second start changes nothing
  EXPECT_EQ(test::file_bytes(entry()), first);

  // The user removed the verb: later starts leave it removed.
  ASSERT_TRUE(unregister_shell_verb(folder()));
  shell_menu_first_run(h, folder(), kExe);
  EXPECT_FALSE(fs::exists(entry()));

  // The program moved: the next start points the verb at the new place.
  ASSERT_TRUE(register_shell_verb(folder(), kExe));
  const Result<std::string> moved = std::string("/new/place/zentrivox");
  shell_menu_first_run(h, folder(), moved);
  EXPECT_FALSE(state(moved)["stale"].get<bool>());
  EXPECT_EQ(init_value(), "1");

  // A failed first registration records "0" and is not retried.
  test::TestDir other;
  reg::Hive fresh(other / "registry.json");
  const std::string other_folder = other / "applications";
  shell_menu_first_run(fresh, other_folder, fail("no path"));
  reg::Value v;
  ASSERT_TRUE(fresh.query_value(kAppKey, kInitValue, v));
  EXPECT_EQ(v.text, "0");
  shell_menu_first_run(fresh, other_folder, kExe);
  EXPECT_FALSE(shell_menu_state(other_folder, kExe)["registered"].get<bool>());
}

TEST_F(ShellMenuEntry, ReportHelpers) {
  EXPECT_EQ(ascii_lossy("/home/日本/z"), "/home/?" "?/z");
  EXPECT_EQ(shell_status_text(state(), "INITIAL"), "INITIAL registered=false partial=false stale=false exts=[]");
  EXPECT_EQ(shell_status_text(Json{{"registered", "yes"}}, "X"), "X registered=false partial=false stale=false exts=null");
  EXPECT_EQ(shell_status_text(Json(3), "X"), "X registered=false partial=false stale=false exts=null");
}

TEST_F(ShellMenuEntry, SelfTestPutsTheEntryBackExactly) {
  // A partial and stale entry with an extra key, and the defaults it kept.
  put_system_apps(dir);
  const std::string list = dir / "config/mimeapps.list";
  ASSERT_TRUE(register_shell_verb(folder(), std::string("/old/zentrivox")));
  const std::string list_before = test::file_bytes(list);
  ASSERT_NE(list_before.find("text/html=browser.desktop;"), std::string::npos);
  replace_in_entry("text/markdown;", "");
  replace_in_entry("Terminal=false", "Terminal=false\nX-Extra=9");
  const std::string before = test::file_bytes(entry());
  auto h = hive();
  const std::string report = dir / "r.txt";
  EXPECT_EQ(shellmenu_selftest(h, folder(), report), 0);
  EXPECT_EQ(test::file_bytes(entry()), before);
  auto lines = lines_of(test::file_bytes(report));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("EXE /", 0), 0u);
  EXPECT_EQ(lines[1], "INITIAL registered=false partial=true stale=true exts=[\".html\",\".htm\"]");
  EXPECT_EQ(lines[2], "AFTER-REGISTER registered=true partial=false stale=false exts=[\".html\",\".htm\",\".md\"]");
  EXPECT_EQ(lines[3], "AFTER-UNREGISTER registered=false partial=false stale=false exts=[]");
  EXPECT_EQ(lines[4], "RESTORED registered=false partial=true stale=true exts=[\".html\",\".htm\"]");
  EXPECT_EQ(lines[5], "RESULT OK");
  EXPECT_EQ(test::file_bytes(list), list_before);

  // No entry before: none after, and no defaults written.
  ASSERT_TRUE(unregister_shell_verb(folder()));
  EXPECT_FALSE(fs::exists(list));
  EXPECT_EQ(shellmenu_selftest(h, folder(), report), 0);
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_FALSE(fs::exists(list));
}

TEST_F(ShellMenuEntry, SelfTestSwitchRunsTwiceInParallel) {
  test::EnvVar appdata("APPDATA", dir.path().c_str());
  test::EnvVar data("XDG_DATA_HOME", (dir / "data").c_str());
  ASSERT_EQ(applications_folder(), folder());
  ASSERT_TRUE(register_shell_verb(folder(), exe_path_string()));
  const std::string before = test::file_bytes(entry());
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
  EXPECT_EQ(test::file_bytes(entry()), before);

  // As the last argument, the report goes to the current folder.
  std::string cwd = fs::current_path().string();
  fs::current_path(dir.path());
  EXPECT_EQ(shellmenu_selftest_switch({"zentrivox", "--shellmenu-selftest"}), 0);
  EXPECT_TRUE(fs::exists(dir / "shellmenu-selftest.txt"));
  fs::current_path(cwd);
}

TEST_F(ShellMenuEntry, SelfTestFailsWhenTheFolderCannotBeWritten) {
  test::put_file(dir / "blocker", "x");  // a file where the data folder should be
  auto h = hive();
  const std::string report = dir / "r.txt";
  EXPECT_EQ(shellmenu_selftest(h, dir / "blocker/applications", report), 2);
  auto lines = lines_of(test::file_bytes(report));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "RESULT NG");
  EXPECT_EQ(lines[2].rfind("REGISTER ERR ", 0), 0u);
}


// A system folder with a browser for web pages and a text editor for plain
// text, as a fresh Debian desktop has them, cached as the desktop caches them.
void put_system_apps(const test::TestDir& dir) {
  test::put_file(dir / "sys/applications/browser.desktop",
                 "[Desktop Entry]\nType=Application\nName=Browser\nExec=/bin/true %U\n"
                 "MimeType=text/html;application/xhtml+xml;\n");
  test::put_file(dir / "sys/applications/editor.desktop",
                 "[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true %F\nMimeType=text/plain;\n");
  test::put_file(dir / "sys/applications/mimeinfo.cache",
                 "[MIME Cache]\napplication/xhtml+xml=browser.desktop;\ntext/html=browser.desktop;\n"
                 "text/plain=editor.desktop;\n");
  test::put_file(dir / "sys/mime/subclasses", "application/xhtml+xml application/xml\napplication/xml text/plain\n");
}

TEST_F(ShellMenuEntry, RegisteringKeepsEveryDefault) {
  put_system_apps(dir);
  const std::string list = dir / "config/mimeapps.list";
  const MimePlaces places = mime_places(folder());
  const std::vector<std::pair<std::string, std::string>> before = {
      {"text/html", "browser.desktop"}, {"application/xhtml+xml", "browser.desktop"}, {"text/markdown", "editor.desktop"}};
  for (const auto& [type, app] : before) EXPECT_EQ(current_default(places, type, ""), app) << type;

  // No list of the user's own: registering writes one that keeps the three,
  // and removing the verb takes it away again.
  ASSERT_TRUE(register_shell_verb(folder(), kExe));
  EXPECT_EQ(test::file_bytes(list),
            "[Default Applications]\ntext/html=browser.desktop;\napplication/xhtml+xml=browser.desktop;\n"
            "text/markdown=editor.desktop;\n");
  for (const auto& [type, app] : before) EXPECT_EQ(current_default(places, type, ""), app) << type;
  auto keys = desktop_entry_keys(test::file_bytes(entry()));
  EXPECT_EQ((*keys)[kKeptDefaultsKey],
            "text/html=browser.desktop;application/xhtml+xml=browser.desktop;text/markdown=editor.desktop;");
  std::string out;
  EXPECT_EQ(run({"desktop-file-validate", entry()}, &out), 0) << out;
  ASSERT_TRUE(register_shell_verb(folder(), kExe));  // again: nothing more is written
  EXPECT_EQ(split_lines_count(test::file_bytes(list)), 4u);
  ASSERT_TRUE(unregister_shell_verb(folder()));
  EXPECT_FALSE(fs::exists(list));

  // A list of the user's own keeps its bytes; the default the user named is
  // not touched, and a kept one the user changed meanwhile stays changed.
  const std::string own = "# mine\n[Added Associations]\ntext/plain=editor.desktop;\n\n"
                          "[Default Applications]\ntext/html=other.desktop;\n\n[Removed Associations]\n";
  test::put_file(dir / "sys/applications/other.desktop",
                 "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %U\nMimeType=text/html;\n");
  test::put_file(list, own);
  ASSERT_TRUE(register_shell_verb(folder(), kExe));
  EXPECT_EQ(current_default(places, "text/html", ""), "other.desktop");
  EXPECT_EQ(current_default(places, "text/markdown", ""), "editor.desktop");
  ASSERT_TRUE(unregister_shell_verb(folder()));
  EXPECT_EQ(test::file_bytes(list), own);
  ASSERT_TRUE(register_shell_verb(folder(), kExe));
  std::string changed = test::file_bytes(list);
  changed.replace(changed.find("text/markdown=editor.desktop;"), 29, "text/markdown=other.desktop;");
  test::put_file(list, changed);
  ASSERT_TRUE(unregister_shell_verb(folder()));
  EXPECT_NE(test::file_bytes(list).find("text/markdown=other.desktop;"), std::string::npos);
  EXPECT_EQ(test::file_bytes(list).find("application/xhtml+xml="), std::string::npos);

  // A list that cannot be read stops the registration before the entry.
  ASSERT_TRUE(unregister_shell_verb(folder()));
  fs::remove(list);
  fs::create_directories(list);
  EXPECT_FALSE(register_shell_verb(folder(), kExe));
  EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(ShellMenuEntry, TheDefaultAsLaunchersPickIt) {
  put_system_apps(dir);
  const MimePlaces places = mime_places(folder());
  auto with_list = [&](const std::string& text) { test::put_file(dir / "config/mimeapps.list", text); };
  // The verb itself is passed over; an application that is not installed
  // (no file, hidden, or its TryExec missing) too.
  test::put_file(folder() + "/mimeinfo.cache", "[MIME Cache]\ntext/html=zentrivox-open.desktop;gone.desktop;\n");
  EXPECT_EQ(current_default(places, "text/html", kEntryName), "browser.desktop");
  test::put_file(dir / "sys/applications/hidden.desktop", "[Desktop Entry]\nType=Application\nName=H\nExec=/bin/true\nHidden=true\n");
  test::put_file(dir / "sys/applications/tried.desktop",
                 "[Desktop Entry]\nType=Application\nName=T\nExec=/bin/true\nTryExec=/no/such/program\n");
  with_list("[Default Applications]\ntext/html=hidden.desktop;tried.desktop;\n");
  EXPECT_EQ(current_default(places, "text/html", ""), "browser.desktop");
  // A named default wins over associations; a removed association is skipped.
  with_list("[Default Applications]\ntext/html=editor.desktop\n");
  EXPECT_EQ(current_default(places, "text/html", ""), "editor.desktop");
  with_list("[Removed Associations]\ntext/html=browser.desktop;\n");
  EXPECT_EQ(current_default(places, "text/html", ""), "editor.desktop");  // through text/plain
  with_list("[Added Associations]\ntext/markdown=browser.desktop;\n");
  EXPECT_EQ(current_default(places, "text/markdown", ""), "browser.desktop");
  // The desktop's own list comes before the plain one.
  test::EnvVar desktop_now("XDG_CURRENT_DESKTOP", "X-Test:XFCE");
  test::put_file(dir / "config/xfce-mimeapps.list", "[Default Applications]\ntext/html=editor.desktop;\n");
  with_list("[Default Applications]\ntext/html=browser.desktop;\n");
  EXPECT_EQ(current_default(mime_places(folder()), "text/html", ""), "editor.desktop");
  // Nothing associated: nothing to keep.
  EXPECT_EQ(current_default(places, "image/png", ""), std::nullopt);
}

TEST_F(ShellMenuEntry, VisibleOnlyWhenTheDesktopsCacheListsIt) {
  ASSERT_TRUE(register_shell_verb(folder(), kExe));  // runs update-desktop-database
  EXPECT_TRUE(state()["visible"].get<bool>());
  fs::remove(folder() + "/mimeinfo.cache");
  EXPECT_FALSE(state()["visible"].get<bool>());
  test::put_file(folder() + "/mimeinfo.cache", "[MIME Cache]\ntext/html=zentrivox-open.desktop;\n");
  EXPECT_FALSE(state()["visible"].get<bool>());  // Markdown is not offered yet
  test::put_file(folder() + "/mimeinfo.cache",
                 "[MIME Cache]\ntext/html=a.desktop;zentrivox-open.desktop;\ntext/markdown=zentrivox-open.desktop;\n");
  EXPECT_TRUE(state()["visible"].get<bool>());
}

TEST_F(ShellMenuEntry, AStartReplacesAnEntryNamingAMissingProgram) {
  // Left behind by a removed installation: its program is gone.
  auto h = hive();
  shell_menu_first_run(h, folder(), std::string("/usr/lib/removed/zentrivox"));
  ASSERT_TRUE(state(std::string("/usr/lib/removed/zentrivox"))["registered"].get<bool>());
  shell_menu_first_run(h, folder(), kExe);
  auto keys = desktop_entry_keys(test::file_bytes(entry()));
  EXPECT_EQ((*keys)["TryExec"], "/opt/zentrivox/bin/zentrivox");
  EXPECT_FALSE(state()["stale"].get<bool>());
}

}  // namespace
}  // namespace zvx::shellmenu
