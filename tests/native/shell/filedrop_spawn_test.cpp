// The file-drop window's commands, further windows and the setup step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../core/test_dir.h"
#include "fake_shell.h"
#include "registry/registry.h"
#include "shell/filedrop.h"
#include "shell/guard.h"
#include "shell/setup.h"
#include "shell/spawn.h"
#include "shellmenu/shellmenu.h"

namespace zvx {
namespace {

// Runs the file-drop, spawn and setup code against a FakeShell and reads back its windows and
// recorded calls. rect fills in only position and inner size; FakeShell::add derives the rest from
// the frame. The process test starts a real /bin/sh, and the setup tests redirect the data and
// config folders through the environment, because setup registers the file-manager verb.
WindowGeometry rect(int x, int y, int w, int h) {
  WindowGeometry g;
  g.x = x;
  g.y = y;
  g.width = w;
  g.height = h;
  return g;
}

// The main window is looked up first: with both missing, the error names main.
TEST(ShellFileDrop, CoversTheMainClientAreaExactly) {
  test::FakeShell shell;
  EXPECT_EQ(filedrop_over_main(shell).error(), "main 窓がありません");
  shell.add("main", rect(92, 20, 1200, 800), 16, 38);  // client at (100, 50)
  EXPECT_EQ(filedrop_over_main(shell).error(), "filedrop 窓がありません");
  EXPECT_EQ(filedrop_offscreen(shell).error(), "filedrop 窓がありません");

  // A file-drop window with a frame whose resizes come out 2 px small.
  shell.add("filedrop", rect(kOffscreenPx, kOffscreenPx, 1, 1), 4, 6);
  // Set after add, which would have reset it. From here on a resize to 1200 gives 1198.
  shell.wins["filedrop"].size_error = 2;
  ASSERT_TRUE(filedrop_over_main(shell));
  const auto& g = shell.wins["filedrop"].g;
  EXPECT_EQ(g.inner_x, 100);
  EXPECT_EQ(g.inner_y, 50);
  // The correction asks for the shortfall on top: 1200 came out as 1198, so 1202 is requested and
  // 1200 results.
  EXPECT_TRUE(shell.called("resize filedrop 1202 802"));
  EXPECT_TRUE(shell.wins["filedrop"].on_top);

  // The second pass shows that parking an already parked window changes nothing.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(filedrop_offscreen(shell));
    EXPECT_EQ(shell.wins["filedrop"].g.x, kOffscreenPx);
    EXPECT_EQ(shell.wins["filedrop"].g.y, kOffscreenPx);
    EXPECT_FALSE(shell.wins["filedrop"].on_top);
  }
  // The arguments are the wanted and the measured size: 10 + (10 - 12) = 8. For 1 and 5 the sum is
  // -3, which is raised to 1 so the size stays positive.
  EXPECT_EQ(size_correction(10, 12), 8);
  EXPECT_EQ(size_correction(1, 5), 1);
}

// A missing or negative cascade becomes 0, and an empty path is dropped like no path. The
// already-asked switch is passed on only together with a file.
TEST(ShellSpawn, ArgumentsForTheNewProcess) {
  using V = std::vector<std::string>;
  EXPECT_EQ(spawn_arguments(std::nullopt, Point{-8, 20}, 0), (V{"--spawned-at", "-8", "20", "--cascade", "0"}));
  EXPECT_EQ(spawn_arguments(std::nullopt, Point{-8, 20}, -3), (V{"--spawned-at", "-8", "20", "--cascade", "0"}));
  EXPECT_EQ(spawn_arguments("/d/a b.html", std::nullopt, 2), (V{"/d/a b.html", "--cascade", "2"}));
  EXPECT_EQ(spawn_arguments("", std::nullopt, std::nullopt), (V{"--cascade", "0"}));
  // A file whose already-open question was answered in the starting window.
  EXPECT_EQ(spawn_arguments("/d/a.html", std::nullopt, 0, true), (V{"/d/a.html", "--cascade", "0", "--already-asked"}));
  EXPECT_EQ(spawn_arguments(std::nullopt, std::nullopt, 0, true), (V{"--cascade", "0"}));
  // A path can never read as a switch of the new process.
  EXPECT_EQ(spawn_arguments("--remove-resources", std::nullopt, 1), (V{"./--remove-resources", "--cascade", "1"}));
}

// The first argument after the script becomes $0, here the output path; the others arrive as "$@",
// and printf repeats its format for each, so the bars show where one argument ends.
TEST(ShellSpawn, StartsWithAnArgumentVector) {
  test::TestDir dir;
  const std::string out = dir / "args.txt";
  // The arguments arrive one by one, blanks and quotes untouched.
  ASSERT_TRUE(start_process("/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "\"q\"", "--cascade"}));
  // The child runs on its own, so the test polls for up to 100 times 20 ms.
  for (int i = 0; i < 100 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The shell creates the file at the redirection, before printf writes to it, so existence alone
  // does not mean the text is there.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(test::file_bytes(out), "a b|\"q\"|--cascade|");
  // A program that cannot be started must be reported to the caller; error 2 is a missing file.
  auto st = start_process(dir / "missing", {});
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().find("(os error 2)"), std::string::npos);
}

// dir comes first because the three variables are built from its path.
class ShellSetup : public ::testing::Test {
 protected:
  test::TestDir dir;
  test::EnvVar appdata{"APPDATA", dir.path().c_str()};
  test::EnvVar data_home{"XDG_DATA_HOME", (dir / "data").c_str()};
  test::EnvVar config_home{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  test::FakeShell shell;
};

TEST_F(ShellSetup, RunsItsStepsInOrder) {
  shell.mons = {test::monitor(0, 0, 1920, 1080, 0, 0, 1920, 1040, true)};
  // setup_app expects main to exist already and does not create it.
  shell.add("main", rect(0, 0, 1280, 860), 0, 28);
  ASSERT_TRUE(setup_app(shell, {"zvx"}));
  EXPECT_EQ(shell.calls.front(), "menu main");
  EXPECT_EQ(shell.calls[1], "create filedrop");
  // Main is shown as the last step, after the menu and the file-drop window are in place.
  EXPECT_EQ(shell.last(), "show main");
  EXPECT_EQ(shell.wins["filedrop"].g.x, kOffscreenPx);
  EXPECT_TRUE(shell.wins["filedrop"].visible);
  // The first run registered the verb and recorded it.
  reg::Hive hive = reg::current_user_hive();
  reg::Value init;
  ASSERT_TRUE(hive.query_value(shellmenu::kAppKey, shellmenu::kInitValue, init));
  EXPECT_EQ(init, reg::Value::sz("1"));
  EXPECT_TRUE(std::filesystem::exists(dir / "data/applications/zentrivox-open.desktop"));
  EXPECT_TRUE(shellmenu::shell_menu_state()["registered"].get<bool>());
  EXPECT_FALSE(guard_state().attached.load());  // no session manager here
  // The handler must be set even though no session manager is attached.
  ASSERT_TRUE(shell.on_end_session);
}

// setup_app itself still returns success; the failure shows only as quit code 1.
TEST_F(ShellSetup, EndsWithOneWithoutMainWindow) {
  ASSERT_TRUE(setup_app(shell, {"zvx"}));
  EXPECT_EQ(shell.quit_code, 1);
  EXPECT_FALSE(shell.called("show main"));
}

TEST_F(ShellSetup, EndSessionHandlerFollowsTheGuard) {
  shell.add("main", rect(0, 0, 1280, 860));
  ASSERT_TRUE(setup_app(shell, {"zvx"}));
  ASSERT_TRUE(set_dirty_state(true, "a.html"));
  std::string reason;
  // The first request in an unsaved period is refused, with the file name in the reason.
  EXPECT_FALSE(shell.on_end_session(false, &reason));
  EXPECT_EQ(reason, "未保存の文書があります（a.html）。");
  EXPECT_TRUE(shell.on_end_session(false, &reason));  // once per unsaved period
  // Going clean and then dirty again starts a new period, which brings the one refusal back.
  ASSERT_TRUE(set_dirty_state(false, "a.html"));
  ASSERT_TRUE(set_dirty_state(true, "a.html"));
  EXPECT_TRUE(shell.on_end_session(true, &reason));  // a critical end is never held off ...
  EXPECT_FALSE(shell.on_end_session(false, &reason));  // ... and does not use up the refusal
  // The guard state is reached through a global accessor and outlives this fixture, so it is
  // cleared for later tests.
  ASSERT_TRUE(set_dirty_state(false, ""));
}

}  // namespace
}  // namespace zvx
