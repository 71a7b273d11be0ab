// The native menu, the close handling and the session guard.
#include <gtest/gtest.h>

#include <set>

#include "../core/test_dir.h"
#include "core/json_file.h"
#include "fake_shell.h"
#include "platform/open_failure.h"
#include "shell/guard.h"
#include "shell/menu.h"
#include "router/command_context.h"
#include "router/command_table.h"

namespace zvx {
namespace {

// Checks the menu bar, the main window's close handling and the session guard against a FakeShell,
// which records what the code asks of it as lines of text to compare. A close goes from
// request_close through on_window_event to on_main_window_event, where the printing flag and a
// listening page decide the outcome. The dirty and printing flags sit in one process-wide
// guard_state(), so a test that sets them has to clear them again. Tests that reach the settings
// folder point APPDATA at a TestDir first.
TEST(ShellMenuBar, BarHasFourMenusOfUniqueIdsAndSevenAccelerators) {
  auto bar = app_menu_spec();
  ASSERT_EQ(bar.size(), 4u);
  EXPECT_EQ(bar[0].label, "ファイル");
  EXPECT_EQ(bar[1].label, "編集");
  EXPECT_EQ(bar[2].label, "ツール");
  EXPECT_EQ(bar[3].label, "ヘルプ");
  std::set<std::string> ids;
  std::map<std::string, std::string> accels;
  size_t items = 0, separators = 0;
  for (const auto& menu : bar)
    for (const auto& item : menu.children) {
      if (item.separator) {
        ++separators;
        continue;
      }
      ++items;
      // insert() reports false in second for an id already in the set, so a duplicate fails here
      // and is named. Separators were skipped above and need no id.
      EXPECT_TRUE(ids.insert(item.id).second) << item.id;
      // Only items with an accelerator enter the map, so the exact comparison below also fails
      // when some other item gains one.
      if (!item.accelerator.empty()) accels[item.id] = item.accelerator;
    }
  EXPECT_EQ(items, 37u);
  EXPECT_EQ(separators, 7u);
  EXPECT_EQ(accels, (std::map<std::string, std::string>{{"new", "<Control>n"},
                                                        {"open", "<Control>o"},
                                                        {"save", "<Control>s"},
                                                        {"save_as", "<Control><Shift>s"},
                                                        {"quit", "<Control>q"},
                                                        {"devtools", "F12"},
                                                        {"manual", "F1"}}));
  // Key text after a tab is display only; the three dots are ASCII.
  const auto& file = bar[0].children;
  // The index counts separators too, since children holds both kinds; adding or removing either
  // above this item shifts it.
  EXPECT_EQ(file[12].id, "print");
  EXPECT_EQ(file[12].label, "印刷 / PDF...\tCtrl+P");
  EXPECT_EQ(file[12].accelerator, "");
  EXPECT_EQ(bar[1].children.back().id, "share_replace");
  EXPECT_EQ(bar[2].children[8].label, "コンパクト版スキル（Web版AI用）をコピー...");
}

TEST(ShellMenuBar, AcceleratorSpelling) {
  // A letter key turns lower case even beside Shift, function keys keep their spelling, and empty
  // text stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+N", "<Control>n"}, {"CmdOrCtrl+Shift+S", "<Control><Shift>s"}, {"F12", "F12"},
      {"Alt+F4", "<Alt>F4"},         {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(gtk_accelerator(in), out) << in;
}

TEST(ShellMenuBar, HandlerKeepsThreeIdsAndSendsTheRestToThePage) {
  test::TestDir dir;
  test::EnvVar appdata("APPDATA", dir.path().c_str());
  test::FakeShell shell;
  shell.add("main");
  ASSERT_TRUE(build_app_menu(shell));
  // Calling an empty std::function throws, so the test stops here if no handler was installed.
  ASSERT_TRUE(shell.on_menu);

  shell.on_menu("import_md_paste");
  // The id travels as a JSON string, hence the quotes inside the expected text.
  EXPECT_EQ(shell.last(), "emit main menu \"import_md_paste\"");
  shell.on_menu("devtools");
  EXPECT_EQ(shell.last(), "devtools main");
  shell.on_menu("open_config");
  EXPECT_EQ(shell.last(), "open " + dir.path() + "/Quarnelbury/Zentrivox");
  // The test did not make this folder, so the handler has to create it before opening it.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Quarnelbury/Zentrivox"));
  // rfind with position 0 is a prefix test: a result of 0 would mean the call starts with
  // "dialog".
  for (const auto& c : shell.calls) EXPECT_NE(c.rfind("dialog", 0), 0u) << "nothing to tell when the folder opened";

  // No file manager answers: the user is told in the opener's words, which
  // name the folder's path.
  const std::string folder = dir.path() + "/Quarnelbury/Zentrivox";
  shell.open_error = open_failure_text(folder, OpenTarget::Folder, true, "No application is registered as handling this file");
  shell.on_menu("open_config");
  const std::string told = shell.last();
  EXPECT_EQ(told, "dialog main message error 設定ファイルのフォルダを開けませんでした。\n"
                  "フォルダを開けるアプリケーションが見つかりません: " + folder);
  shell.open_error.clear();

  // quit is the close button's request: with no native handler and no page
  // close check, the window goes.
  shell.on_menu("quit");
  EXPECT_EQ(shell.last(), "destroy main");
  // The number of calls is compared because last() would still show the earlier destroy line.
  size_t n = shell.calls.size();
  shell.on_menu("quit");
  shell.on_menu("devtools");
  EXPECT_EQ(shell.calls.size(), n);  // no main window: nothing happens
}

TEST(ShellGuard, EndSessionIsRefusedOncePerUnsavedPeriod) {
  struct Case {
    bool critical, dirty, blocked;
    const char* name;
    EndSessionAnswer answer;
  };
  // A refusal needs dirty set with critical and blocked both clear. The first and third rows
  // differ only in blocked, which turns refusal into consent. An empty name drops the bracketed
  // part of the message.
  const Case cases[] = {
      {false, true, false, "a.html", {false, "未保存の文書があります（a.html）。", true}},
      {false, true, false, "", {false, "未保存の文書があります。", true}},
      {false, true, true, "a.html", {true, "", false}},
      {false, false, false, "a.html", {true, "", false}},
      {true, true, false, "a.html", {true, "", false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answer_end_session(c.critical, c.dirty, c.blocked, c.name), c.answer) << c.name << c.critical;
}

TEST(ShellGuard, CleanReportRearmsTheGuard) {
  // A reference, so the store below changes the same state that set_dirty_state and
  // shutdown_hook_state work on.
  GuardState& s = guard_state();
  ASSERT_TRUE(set_dirty_state(true, "doc.html"));
  s.blocked_once.store(true);
  ASSERT_TRUE(set_dirty_state(true, "doc2.html"));  // a later dirty report does not re-arm
  EXPECT_EQ(*shutdown_hook_state(),
            (Json{{"attached", false}, {"blockedOnce", true}, {"dirty", true}, {"name", "doc2.html"}}));
  ASSERT_TRUE(set_dirty_state(false, ""));
  EXPECT_EQ(*shutdown_hook_state(), (Json{{"attached", false}, {"blockedOnce", false}, {"dirty", false}, {"name", ""}}));
}

TEST(ShellGuard, WindowMemberOnClose) {
  WindowGeometry g;
  g.x = -1500;
  g.y = 20;
  g.width = 1200;
  g.height = 800;
  // "other" stands for a member this code does not know; it has to survive the merge.
  const Json old = Json{{"x", 1}, {"y", 2}, {"width", 300}, {"height", 200}, {"other", "kept"}};
  EXPECT_EQ(window_member_on_close(old, g, false),
            (Json{{"x", -1500}, {"y", 20}, {"width", 1200}, {"height", 800}, {"maximized", false}, {"other", "kept"}}));
  // When maximized, the old rectangle stays and g is ignored, so the saved numbers remain those of
  // the normal window.
  EXPECT_EQ(window_member_on_close(old, g, true),
            (Json{{"x", 1}, {"y", 2}, {"width", 300}, {"height", 200}, {"maximized", true}, {"other", "kept"}}));
  // With neither an old member nor a geometry, only the flag is written and no rectangle is made
  // up.
  EXPECT_EQ(window_member_on_close(nullptr, std::nullopt, false), (Json{{"maximized", false}}));
  EXPECT_EQ(window_member_on_close(nullptr, g, false),
            (Json{{"x", -1500}, {"y", 20}, {"width", 1200}, {"height", 800}, {"maximized", false}}));
}

class ShellClose : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowGeometry g;
    g.x = 40;
    g.y = 50;
    g.width = 1000;
    g.height = 700;
    shell.add("main", g);
    // Routes the fake's window events to the real close handler; without this, request_close would
    // not reach the code under test.
    shell.on_window_event = [this](const std::string& l, WindowEvent ev) { on_main_window_event(shell, l, ev); };
    ASSERT_TRUE(set_printing(false));
  }
  // Also runs after a failed assertion, so a printing flag left on does not leak into the next
  // test.
  void TearDown() override { auto ignored = set_printing(false); }
  std::string state_file() const { return dir / "Quarnelbury/Zentrivox/ZentrivoxState.json"; }
  Json state() const { return read_json_file(state_file()); }

  test::TestDir dir;
  // Must stay below dir: members are initialised in declaration order, and this one reads
  // dir.path().
  test::EnvVar appdata{"APPDATA", dir.path().c_str()};
  test::FakeShell shell;
};

TEST_F(ShellClose, SavesGeometryThenLetsThePageDecide) {
  // The null window is to be replaced by an object while ui keeps its zoom.
  test::put_file(state_file(), R"({"ui":{"zoom":1.5},"window":null})");
  shell.listen("main", kCloseRequestedEvent);
  ASSERT_TRUE(shell.request_close("main"));
  EXPECT_EQ(shell.last(), std::string("emit main ") + kCloseRequestedEvent + " null");
  EXPECT_TRUE(shell.has_window("main"));  // the page may still cancel
  EXPECT_EQ(state(), (Json{{"ui", {{"zoom", 1.5}}},
                           {"window", {{"x", 40}, {"y", 50}, {"width", 1000}, {"height", 700}, {"maximized", false}}}}));
}

TEST_F(ShellClose, APageWithoutCloseCheckDoesNotKeepTheWindow) {
  ASSERT_TRUE(shell.request_close("main"));
  EXPECT_TRUE(shell.called("destroy main"));
  EXPECT_EQ(shell.quit_code, 0);  // destroyed: the process ends with 0
}

TEST_F(ShellClose, BrokenStateFileIsKeptBesideAndReplaced) {
  test::put_file(state_file(), "{not json");
  ASSERT_TRUE(shell.request_close("main"));
  EXPECT_EQ(state(), (Json{{"window", {{"x", 40}, {"y", 50}, {"width", 1000}, {"height", 700}, {"maximized", false}}}}));
  // The unreadable bytes survive unchanged under the added suffix, while the new state holds the
  // window member alone.
  EXPECT_EQ(test::file_bytes(state_file() + ".broken"), "{not json");
}

TEST_F(ShellClose, PrintingAsksNatively) {
  // A page is listening, so the checks below show that the printing question comes before the page
  // is asked.
  shell.listen("main", kCloseRequestedEvent);
  ASSERT_TRUE(set_printing(true));
  shell.answers = {false};
  ASSERT_TRUE(shell.request_close("main"));
  EXPECT_EQ(shell.last(), std::string("ask ") + kPrintingTitle);  // refused: neither page nor destroy
  EXPECT_EQ(shell.quit_code, -1);
  EXPECT_TRUE(state().contains("window"));  // the geometry was written all the same

  shell.answers = {true};
  ASSERT_TRUE(shell.request_close("main"));
  EXPECT_EQ(shell.last(), "quit 0");
  // The calls were not cleared between the two requests, so this covers the refused and the
  // accepted close.
  EXPECT_FALSE(shell.called(std::string("emit main ") + kCloseRequestedEvent + " null"));
}

}  // namespace
}  // namespace zvx

namespace zvx {
// Declared outside the unnamed namespace; inside it, the name would mean a separate internal
// function and not link to the real one.
void bind_shell_commands(CommandTable&);
namespace {

// The start of a print names the document's paper; the shell keeps it for
// the calling window's print dialog until the print ends.
TEST(PrintingCommand, KeepsTheDocumentsPaperForTheWindowUntilThePrintEnds) {
  CommandTable table;
  bind_shell_commands(table);
  test::FakeShell shell;
  CommandContext ctx;
  ctx.shell = &shell;
  ctx.window = "main";
  ASSERT_TRUE(table.call("set_printing", Json{{"on", true}, {"paper", "b5"}, {"orientation", "landscape"}}, ctx));
  EXPECT_TRUE(guard_state().printing.load());
  EXPECT_EQ(shell.print_page("main"), print_page_setup("b5", "landscape"));
  // The paper belongs to the calling window alone.
  EXPECT_EQ(shell.print_page("other"), std::nullopt);
  ASSERT_TRUE(table.call("set_printing", Json{{"on", false}}, ctx));
  EXPECT_EQ(shell.print_page("main"), std::nullopt);
  // A start without a paper leaves the print engine's default.
  ASSERT_TRUE(table.call("set_printing", Json{{"on", true}}, ctx));
  EXPECT_EQ(shell.print_page("main"), std::nullopt);
  EXPECT_FALSE(table.call("set_printing", Json{{"on", true}, {"paper", 5}}, ctx));  // argument error
  // The start without a paper left printing on, so the shared flag is cleared for later tests.
  ASSERT_TRUE(set_printing(false));
}

}  // namespace
}  // namespace zvx
