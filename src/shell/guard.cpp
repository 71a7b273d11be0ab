// Close, destroy, unsaved state and the session guard (see guard.h).
#include "shell/guard.h"

#include "core/json_file.h"

namespace zvx {

GuardState& guard_state() {
  static GuardState s;
  return s;
}

std::string unsaved_reason(const std::string& name) {
  if (name.empty()) return "未保存の文書があります。";
  return "未保存の文書があります（" + name + "）。";
}

EndSessionAnswer answer_end_session(bool critical, bool dirty, bool blocked_once, const std::string& name) {
  if (critical || !dirty || blocked_once) return EndSessionAnswer{};
  return EndSessionAnswer{false, unsaved_reason(name), true};
}

Json window_member_on_close(const Json& current, const std::optional<WindowGeometry>& read, bool maximized) {
  Json w = current.is_object() ? current : Json::object();
  if (maximized) {
    w["maximized"] = true;
    return w;
  }
  if (read) {
    w["x"] = read->x;
    w["y"] = read->y;
    w["width"] = static_cast<std::uint32_t>(read->width);
    w["height"] = static_cast<std::uint32_t>(read->height);
  }
  w["maximized"] = false;
  return w;
}

void save_window_geometry(Shell& shell, const std::string& label) {
  Json state = read_json_file(app_json_path("state"));
  Json current = state.is_object() && state.contains("window") ? state["window"] : Json();
  auto g = shell.geometry(label);
  bool maximized = g && g->maximized;
  std::optional<WindowGeometry> read;
  if (g) read = *g;
  // Through the same merge as the page's own saves: other members ("ui")
  // stay, and a file that does not parse is kept beside before it goes.
  auto st = save_app_json_file("state", Json{{"window", window_member_on_close(current, read, maximized)}});
  (void)st;
}

void on_main_window_event(Shell& shell, const std::string& label, WindowEvent ev) {
  GuardState& s = guard_state();
  if (ev == WindowEvent::Destroyed) {
    shell.quit(0);
    return;
  }
  if (ev != WindowEvent::CloseRequested) return;
  // The geometry is kept even when the close is later cancelled.
  save_window_geometry(shell, label);
  if (s.printing.load()) {
    // The page's questions cannot come in front of the print dialog.
    auto yes = shell.ask_native("", kPrintingTitle, kPrintingQuestion);
    if (yes && *yes) shell.quit(0);
    return;
  }
  // The page's close check decides. A page without one (it failed to start)
  // must not make the window impossible to close.
  if (shell.page_listens(label, kCloseRequestedEvent)) {
    auto st = shell.emit(label, kCloseRequestedEvent, nullptr);
    if (st) return;
  }
  auto st = shell.destroy(label);
  (void)st;
}

Result<Json> set_dirty_state(bool dirty, const std::string& name) {
  GuardState& s = guard_state();
  s.dirty.store(dirty);
  s.set_name(name);
  // A clean document re-arms the guard for the next unsaved period.
  if (!dirty) s.blocked_once.store(false);
  return Json(nullptr);
}

Result<Json> set_printing(bool on) {
  guard_state().printing.store(on);
  return Json(nullptr);
}

Result<Json> shutdown_hook_state() {
  GuardState& s = guard_state();
  return Json{{"attached", s.attached.load()},
              {"blockedOnce", s.blocked_once.load()},
              {"dirty", s.dirty.load()},
              {"name", s.name()}};
}

}  // namespace zvx
