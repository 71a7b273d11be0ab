// Placement of the main window: the pure decisions and the setup step's use
// of them on a recorded shell.
#include <gtest/gtest.h>

#include "../core/test_dir.h"
#include "core/json_file.h"
#include "fake_shell.h"
#include "shell/placement.h"
#include "shell/setup.h"

namespace zvx {
namespace {

using test::monitor;

const MonitorInfo kFullHd = monitor(0, 0, 1920, 1080, 0, 0, 1920, 1040, true);

TEST(ShellPlacement, ReadsSavedGeometryByMemberRules) {
  struct Case {
    const char* state;
    bool pos;
    int x, y;
    std::uint32_t w, h;
    bool max;
  };
  const Case cases[] = {
      {R"({"window":{"x":100,"y":-20,"width":1200,"height":800,"maximized":true}})", true, 100, -20, 1200, 800, true},
      {R"({"window":{"x":100}})", false, 0, 0, 0, 0, false},
      {R"({"window":{"x":1.5,"y":2,"width":-5,"height":"800"}})", false, 0, 0, 0, 0, false},
      // Positions are used as 32-bit values, sizes by their low 32 bits.
      {R"({"window":{"x":4294967396,"y":0,"width":4294967496,"height":150}})", true, 100, 0, 200, 150, false},
      {R"({"window":{"x":18446744073709551615,"y":0}})", false, 0, 0, 0, 0, false},
      {R"({"window":{"maximized":"yes"}})", false, 0, 0, 0, 0, false},
      {R"({"window":null})", false, 0, 0, 0, 0, false},
      {R"([1,2])", false, 0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SavedGeometry g = saved_geometry(Json::parse(c.state));
    EXPECT_EQ(g.position_valid, c.pos) << c.state;
    if (c.pos) {
      EXPECT_EQ(g.x, c.x) << c.state;
      EXPECT_EQ(g.y, c.y) << c.state;
    }
    EXPECT_EQ(g.width, c.w) << c.state;
    EXPECT_EQ(g.height, c.h) << c.state;
    EXPECT_EQ(g.maximized, c.max) << c.state;
  }
}

TEST(ShellPlacement, SavedRectangleMustBeNearAMonitor) {
  const MonitorInfo left = monitor(-1920, 0, 1920, 1080, -1920, 0, 1920, 1040);
  struct Case {
    int x, y;
    std::uint32_t w, h;
    bool usable;
  };
  const Case cases[] = {
      {100, 100, 1200, 800, true},
      {100, 100, 199, 800, false},     // too narrow
      {100, 100, 1200, 149, false},    // too low
      {-8, 0, 1200, 800, true},        // slack on the left
      {-10, 0, 1200, 800, false},      // 10 px left of the main monitor
      {-1200, 0, 1200, 800, true},     // on the monitor to the left
      {0, -8, 1200, 800, true},
      {0, -9, 1200, 800, false},
      {0, 0, 1936, 1096, true},        // 16 px wider and higher than the monitor
      {0, 0, 1937, 800, false},
      {-1930, 0, 1200, 800, false},    // left of every monitor
      {100000, 100000, 1200, 800, false},
  };
  for (const auto& c : cases) {
    SavedGeometry g{true, c.x, c.y, c.w, c.h, false};
    EXPECT_EQ(geometry_usable(g, {kFullHd, left}), c.usable) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
  SavedGeometry g{true, -10, 0, 1200, 800, false};
  EXPECT_FALSE(geometry_usable(g, {kFullHd}));
  EXPECT_FALSE(geometry_usable(SavedGeometry{true, 100, 100, 1200, 800, false}, {}));
  EXPECT_FALSE(geometry_usable(SavedGeometry{false, 100, 100, 1200, 800, false}, {kFullHd}));
}

TEST(ShellPlacement, CascadeStepsFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int steps;
  };
  const Case cases[] = {
      {{"zvx"}, 0},
      {{"zvx", "--cascade", "2"}, 2},
      {{"zvx", "--cascade", "-3"}, 0},
      {{"zvx", "--cascade", "20"}, 12},
      {{"zvx", "--cascade", "x2"}, 0},
      {{"zvx", "--cascade"}, 0},
      {{"zvx", "--cascade", "2", "--cascade", "5"}, 2},
      {{"zvx", "--cascade", "+4"}, 4},
      {{"zvx", "--cascade", "99999999999"}, 0},
      {{"zvx", "--spawned-at", "100", "100", "--cascade", "0"}, 1},
      {{"zvx", "--spawned-at", "108", "92", "--cascade", "20"}, 13},
      {{"zvx", "--spawned-at", "109", "100"}, 0},
      {{"zvx", "--spawned-at", "100"}, 0},
      {{"zvx", "--spawned-at", "a", "100"}, 0},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(cascade_steps(c.args, 100, 100), c.steps) << line;
  }
}

TEST(ShellPlacement, FitsIntoTheWorkArea) {
  // Inner 1280 x 860 with a frame of 16 x 39 in a work area of 1024 x 700.
  const MonitorInfo small = monitor(0, 0, 1024, 740, 0, 0, 1024, 700);
  auto size = fit_inner_size(small, Size{1296, 899}, Size{1280, 860});
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (Size{1008, 661}));
  EXPECT_EQ(fit_position(small, Point{200, 100}, Size{1024, 700}), (Point{0, 0}));

  const MonitorInfo tiny = monitor(0, 0, 300, 200, 0, 0, 300, 200);
  EXPECT_EQ(fit_inner_size(tiny, Size{1296, 899}, Size{1280, 860}), (Size{320, 240}));
  EXPECT_EQ(fit_position(tiny, Point{50, 50}, Size{336, 279}), (Point{0, 0}));

  // A window that fits is left alone; a cascade past the right edge comes back.
  EXPECT_FALSE(fit_inner_size(kFullHd, Size{1216, 839}, Size{1200, 800}));
  EXPECT_FALSE(fit_position(kFullHd, Point{100, 100}, Size{1216, 839}));
  EXPECT_EQ(fit_position(kFullHd, Point{900, 300}, Size{1216, 839}), (Point{704, 201}));
  EXPECT_EQ(fit_position(kFullHd, Point{-50, -50}, Size{800, 600}), (Point{0, 0}));
}

TEST(ShellPlacement, ChoosesTheMonitorOfTheWindowCentre) {
  const MonitorInfo right = monitor(1920, 0, 1280, 1024, 1920, 0, 1280, 1000);
  auto m = monitor_for({kFullHd, right}, Point{1800, 100}, Size{400, 300});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->x, 1920);  // the centre (2000, 250) is on the right one
  // The right edge belongs to the next monitor.
  m = monitor_for({kFullHd, right}, Point{1720, 0}, Size{400, 300});
  EXPECT_EQ(m->x, 1920);
  // Centre off every monitor: the one it overlaps most, else the primary one.
  m = monitor_for({right, kFullHd}, Point{-300, 900}, Size{400, 400});
  EXPECT_EQ(m->x, 0);
  m = monitor_for({right, kFullHd}, Point{-9000, -9000}, Size{400, 400});
  EXPECT_EQ(m->x, 0);
  EXPECT_FALSE(monitor_for({}, Point{0, 0}, Size{1, 1}));
}

// The setup step's placement on a recorded shell.
class ShellPlaceMain : public ::testing::Test {
 protected:
  void SetUp() override {
    shell.mons = {kFullHd};
    WindowGeometry g;
    g.width = 1280;
    g.height = 860;
    shell.add("main", g, 0, 28);  // a menu bar of 28 px, no frame
  }
  void save_state(const std::string& text) { test::put_file(dir / "Quarnelbury/Zentrivox/ZentrivoxState.json", text); }
  std::vector<std::string> placement_calls() const {
    std::vector<std::string> out;
    for (const auto& c : shell.calls)
      if (c.find(" main") != std::string::npos) out.push_back(c);
    return out;
  }

  test::TestDir dir;
  test::EnvVar appdata{"APPDATA", dir.path().c_str()};
  test::FakeShell shell;
};

TEST_F(ShellPlaceMain, AppliesSavedGeometryWithCascade) {
  save_state(R"({"window":{"x":100,"y":100,"width":1200,"height":800,"maximized":false}})");
  place_main_window(shell, {"zvx"});
  EXPECT_EQ(placement_calls(), (std::vector<std::string>{"resize main 1200 800", "move main 100 100", "show main"}));

  shell.calls.clear();
  place_main_window(shell, {"zvx", "--cascade", "2"});
  EXPECT_EQ(placement_calls(), (std::vector<std::string>{"resize main 1200 800", "move main 172 172", "show main"}));
}

TEST_F(ShellPlaceMain, CentresWithoutUsableGeometry) {
  for (const char* state : {"", "{broken", R"({"window":{"x":100,"y":100,"width":199,"height":800}})",
                            R"({"window":{"x":-30000,"y":5,"width":1200,"height":800}})"}) {
    shell.calls.clear();
    save_state(state);
    place_main_window(shell, {"zvx"});
    // 1280 x 888 outer, centred on 1920 x 1080.
    EXPECT_EQ(placement_calls(), (std::vector<std::string>{"resize main 1280 860", "move main 320 96", "show main"}))
        << state;
  }
}

TEST_F(ShellPlaceMain, CascadesOffTheCentreWithoutSavedGeometry) {
  // Ctrl+N on first use: the parent is centred too, so the new window steps
  // off it instead of covering it exactly.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> calls;
  } cases[] = {
      {{"zvx", "--spawned-at", "320", "96", "--cascade", "0"}, {"resize main 1280 860", "move main 356 132", "show main"}},
      {{"zvx", "--spawned-at", "10", "10", "--cascade", "1"}, {"resize main 1280 860", "move main 356 132", "show main"}},
      // Two steps and more would leave the work area (1040 px high) at the
      // bottom: the window is kept inside.
      {{"zvx", "--spawned-at", "320", "96", "--cascade", "1"},
       {"resize main 1280 860", "move main 392 168", "move main 392 152", "show main"}},
      {{"zvx", "--cascade", "3"}, {"resize main 1280 860", "move main 428 204", "move main 428 152", "show main"}},
  };
  for (const auto& c : cases) {
    shell.calls.clear();
    place_main_window(shell, c.args);
    EXPECT_EQ(placement_calls(), c.calls) << c.args.size();
  }
}

TEST_F(ShellPlaceMain, MaximizesAfterSettingTheNormalRectangle) {
  save_state(R"({"window":{"x":100,"y":100,"width":1200,"height":800,"maximized":true}})");
  place_main_window(shell, {"zvx"});
  EXPECT_EQ(placement_calls(), (std::vector<std::string>{"resize main 1200 800", "move main 100 100", "maximize main",
                                                         "show main"}));
}

TEST_F(ShellPlaceMain, ShrinksIntoASmallWorkArea) {
  shell.mons = {monitor(0, 0, 1024, 740, 0, 0, 1024, 700, true)};
  save_state(R"({"window":{"x":0,"y":0,"width":1040,"height":756}})");
  place_main_window(shell, {"zvx"});
  // 1040 x 784 outer does not fit 1024 x 700: inner 1024 x 672.
  EXPECT_EQ(placement_calls(), (std::vector<std::string>{"resize main 1040 756", "move main 0 0",
                                                         "resize main 1024 672", "show main"}));
}

}  // namespace
}  // namespace zvx
