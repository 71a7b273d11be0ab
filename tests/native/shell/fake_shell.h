// A shell with recorded windows and calls, for the window shell's tests.
#pragma once
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "platform/shell.h"

namespace zvx::test {

// Keeps windows in a map by label and writes most requests as one text line each into calls, so
// tests can check both the final state and the order of what was asked. Tests set up windows with
// add and preset monitors, dialog answers or errors; the overrides then act on that state. Changes
// to position or size go through sync, which recomputes the outer size and inner position from the
// frame. No real window or event loop is involved.
class FakeShell final : public Shell {
 public:
  // In g, x and y place the outer corner, while width and height are the inner size; the other
  // measures are derived by sync.
  struct Win {
    WindowGeometry g;
    bool visible = false, on_top = false;
    int frame_w = 0, frame_h = 0;  // outer minus inner
    int size_error = 0;            // every resize comes out this much smaller
  };

  FakeShell() : Shell(build_app_config()) {}

  std::map<std::string, Win> wins;
  std::vector<std::string> calls;  // "move main 10 20", "emit main menu \"new\"", ...
  std::vector<MonitorInfo> mons;
  // When set, the monitor query fails instead of returning mons.
  bool monitors_fail = false;
  // Used up from the front; once it is empty, each question is answered with no.
  std::deque<bool> answers;  // for ask_native
  std::string open_error;    // open_uri fails with this text when set
  // Stays -1 until a quit is requested, so a quit with code 0 can be told apart from none.
  int quit_code = -1;

  // Places a window without recording a call. An existing entry of that label is replaced whole,
  // so size_error and the flags must be set afterwards.
  void add(const std::string& label, WindowGeometry g = {}, int frame_w = 0, int frame_h = 0) {
    Win w;
    w.g = g;
    w.frame_w = frame_w;
    w.frame_h = frame_h;
    wins[label] = w;
    sync(label);
  }
  // Marks the window as listening to the event in the inherited listener table.
  void listen(const std::string& label, const std::string& event) { listeners_[label][event] = 1; }
  std::string last() const { return calls.empty() ? "" : calls.back(); }
  // Compares whole lines, so the arguments must match too.
  bool called(const std::string& c) const {
    for (const auto& x : calls)
      if (x == c) return true;
    return false;
  }

 protected:
  // Assumes equal borders left, right and below, with the rest of the frame height on top. A
  // window at (92, 20) with frame 16 by 38 has 8 px borders and 30 px above, so its inner corner
  // is (100, 50).
  void sync(const std::string& label) {
    Win& w = wins[label];
    w.g.outer_width = w.g.width + w.frame_w;
    w.g.outer_height = w.g.height + w.frame_h;
    w.g.inner_x = w.g.x + w.frame_w / 2;
    w.g.inner_y = w.g.y + (w.frame_h - w.frame_w / 2);
  }
  Status create_window_impl(const WindowSpec& s) override {
    calls.push_back("create " + s.label);
    WindowGeometry g;
    g.x = s.x;
    g.y = s.y;
    g.width = s.width;
    g.height = s.height;
    // Must come before visible is set, because add starts from a default entry.
    add(s.label, g);
    wins[s.label].visible = s.visible;
    return ok_status();
  }
  bool has_window_impl(const std::string& l) const override { return wins.count(l) > 0; }
  Status show_impl(const std::string& l, bool on) override {
    // Checked before recording: a show or hide of an unknown window leaves no line, unlike focus
    // below, which records first.
    if (!wins.count(l)) return fail(kNoWindow);
    calls.push_back(std::string(on ? "show " : "hide ") + l);
    wins[l].visible = on;
    return ok_status();
  }
  Status focus_impl(const std::string& l) override {
    calls.push_back("focus " + l);
    return wins.count(l) ? ok_status() : fail(kNoWindow);
  }
  // Titles are neither stored nor recorded.
  Status set_title_impl(const std::string&, const std::string&) override { return ok_status(); }
  Status move_impl(const std::string& l, int x, int y) override {
    if (!wins.count(l)) return fail(kNoWindow);
    calls.push_back("move " + l + " " + std::to_string(x) + " " + std::to_string(y));
    wins[l].g.x = x;
    wins[l].g.y = y;
    sync(l);
    return ok_status();
  }
  Status resize_impl(const std::string& l, int w, int h) override {
    if (!wins.count(l)) return fail(kNoWindow);
    // The line holds the size asked for; the stored size is smaller by size_error, so 1202 with an
    // error of 2 gives 1200.
    calls.push_back("resize " + l + " " + std::to_string(w) + " " + std::to_string(h));
    wins[l].g.width = w - wins[l].size_error;
    wins[l].g.height = h - wins[l].size_error;
    sync(l);
    return ok_status();
  }
  Status maximize_impl(const std::string& l) override {
    calls.push_back("maximize " + l);
    wins[l].g.maximized = true;
    return ok_status();
  }
  Status always_on_top_impl(const std::string& l, bool on) override {
    calls.push_back(std::string("on-top ") + l + (on ? " 1" : " 0"));
    wins[l].on_top = on;
    return ok_status();
  }
  Result<WindowGeometry> geometry_impl(const std::string& l) const override {
    // find is used because operator[] is not available on a const map and would add an entry.
    auto it = wins.find(l);
    if (it == wins.end()) return fail(kNoWindow);
    return it->second.g;
  }
  Result<std::vector<MonitorInfo>> monitors_impl() const override {
    if (monitors_fail) return fail("no monitors");
    return mons;
  }
  Status destroy_impl(const std::string& l) override {
    calls.push_back("destroy " + l);
    // Erased before the event fires, so a handler that looks the window up finds it gone.
    wins.erase(l);
    if (on_window_event) on_window_event(l, WindowEvent::Destroyed);
    return ok_status();
  }
  Status devtools_impl(const std::string& l) override {
    calls.push_back("devtools " + l);
    return wins.count(l) ? ok_status() : fail(kNoWindow);
  }
  Status menu_impl(const std::string& l, const std::vector<MenuItemSpec>&) override {
    calls.push_back("menu " + l);
    return wins.count(l) ? ok_status() : fail(kNoWindow);
  }
  Status emit_impl(const std::string& l, const std::string& e, const Json& p) override {
    // The payload is dumped as JSON, so a text payload appears with its quotes.
    calls.push_back("emit " + l + " " + e + " " + p.dump());
    return wins.count(l) ? ok_status() : fail(kNoWindow);
  }
  Status open_uri_impl(const std::string& u) override {
    calls.push_back("open " + u);
    // The attempt is already recorded at this point, even when it fails.
    if (!open_error.empty()) return fail(open_error);
    return ok_status();
  }
  Result<bool> ask_impl(const std::string&, const std::string& title, const std::string&) override {
    calls.push_back("ask " + title);
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  Result<Json> dialog_impl(const std::string& l, const std::string& kind, const Json& o) override {
    // Absent kind or message fields become empty text, but their separating blanks stay in the
    // line.
    calls.push_back("dialog " + l + " " + kind + " " + o.value("kind", "") + " " + o.value("message", ""));
    return Json(nullptr);
  }
  // Returns at once, since there are no events to wait for.
  int run_impl() override { return 0; }
  void quit_impl(int code) override {
    calls.push_back("quit " + std::to_string(code));
    quit_code = code;
  }
};

// Takes the whole monitor area first, then the work area, both as x, y, width, height.
inline MonitorInfo monitor(int x, int y, int w, int h, int wx, int wy, int ww, int wh, bool primary = false) {
  MonitorInfo m;
  m.x = x;
  m.y = y;
  m.width = w;
  m.height = h;
  m.work_x = wx;
  m.work_y = wy;
  m.work_width = ww;
  m.work_height = wh;
  m.primary = primary;
  return m;
}

}  // namespace zvx::test
