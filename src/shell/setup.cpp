// The setup step (see setup.h).
#include "shell/setup.h"

#include <cstdio>

#include "core/json_file.h"
#include "platform/shell.h"
#include "shell/filedrop.h"
#include "shell/guard.h"
#include "shell/menu.h"
#include "shell/placement.h"
#include "shellmenu/shellmenu.h"

namespace zvx {
namespace {

void ignore(Status st) { (void)st; }

std::int32_t wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

const MonitorInfo* primary_of(const std::vector<MonitorInfo>& monitors) {
  for (const auto& m : monitors)
    if (m.primary) return &m;
  return monitors.empty() ? nullptr : &monitors.front();
}

}  // namespace

void place_main_window(Shell& shell, const std::vector<std::string>& args) {
  const std::string main = shell.config().main_window.label;
  const SavedGeometry saved = saved_geometry(read_json_file(app_json_path("state")));
  auto mons = shell.monitors();
  const std::vector<MonitorInfo> monitors = mons ? *mons : std::vector<MonitorInfo>{};

  if (mons && geometry_usable(saved, monitors)) {
    const std::int64_t step = std::int64_t(kCascadeStepPx) * cascade_steps(args, saved.x, saved.y);
    ignore(shell.resize(main, static_cast<int>(saved.width), static_cast<int>(saved.height)));
    ignore(shell.move(main, wrap32(saved.x + step), wrap32(saved.y + step)));
  } else {
    // Centred at the configured inner size on the monitor it will appear on.
    // A further window steps off the centre as it would off a saved
    // position: on first use every window is centred, and one exactly on
    // top of the other looks as if the document had been replaced.
    const auto& decl = shell.config().main_window;
    ignore(shell.resize(main, decl.width, decl.height));
    auto g = shell.geometry(main);
    if (const MonitorInfo* m = primary_of(monitors); g && m) {
      Point p = centre_on(*m, Size{g->outer_width, g->outer_height});
      const std::int64_t step = std::int64_t(kCascadeStepPx) * cascade_steps(args, p.x, p.y);
      ignore(shell.move(main, wrap32(p.x + step), wrap32(p.y + step)));
    }
  }

  if (saved.maximized) {
    // The saved rectangle stays the window's normal (restored) one.
    ignore(shell.maximize(main));
    ignore(shell.show(main));
    return;
  }

  if (auto g = shell.geometry(main)) {
    const Point pos{g->x, g->y};
    Size outer{g->outer_width, g->outer_height};
    const Size inner{g->width, g->height};
    if (auto m = monitor_for(monitors, pos, outer)) {
      if (auto size = fit_inner_size(*m, outer, inner)) {
        ignore(shell.resize(main, size->width, size->height));
        if (auto again = shell.geometry(main)) outer = Size{again->outer_width, again->outer_height};
        else outer = Size{std::min(m->work_width, outer.width), std::min(m->work_height, outer.height)};
      }
      if (auto p = fit_position(*m, pos, outer)) ignore(shell.move(main, p->x, p->y));
    }
  }
  ignore(shell.show(main));
}

Status setup_app(Shell& shell, const std::vector<std::string>& args) {
  const std::string main = shell.config().main_window.label;

  // 1. The menu bar lives on the main window; without one, step 5 ends.
  if (shell.has_window(main)) {
    if (auto st = build_app_menu(shell); !st) return st;
  }

  // 2. The file-manager verb on the first start, or again when it went stale.
  shellmenu::shell_menu_first_run();

  // 3. The session guard and the close handler of the main window.
  if (shell.has_window(main)) {
    shell.on_end_session = [](bool critical, std::string* reason) {
      GuardState& s = guard_state();
      EndSessionAnswer a = answer_end_session(critical, s.dirty.load(), s.blocked_once.load(), s.name());
      if (a.set_blocked_once) s.blocked_once.store(true);
      if (reason) *reason = a.reason;
      return a.allow;
    };
    // Without a session manager the state is only recorded ("attached" false).
    guard_state().attached.store(static_cast<bool>(shell.watch_end_session()));
  }
  shell.on_window_event = [&shell, main](const std::string& label, WindowEvent ev) {
    if (label == main) return on_main_window_event(shell, label, ev);
    if (ev != WindowEvent::CloseRequested) return;
    if (shell.page_listens(label, kCloseRequestedEvent) && shell.emit(label, kCloseRequestedEvent, nullptr)) return;
    ignore(shell.destroy(label));
  };

  // 4. The file-drop window, off screen from its first moment.
  if (auto st = shell.create_window(filedrop_window_spec()); !st)
    std::fprintf(stderr, "filedrop 窓の生成に失敗: %s\n", st.error().c_str());

  // 5.
  if (!shell.has_window(main)) {
    std::fprintf(stderr, "Zentrivox: main window missing at startup; exiting\n");
    shell.quit(1);
    return ok_status();
  }

  // 6.
  place_main_window(shell, args);
  return ok_status();
}

}  // namespace zvx
