#include "shell/setup.h"

#include "platform/shell.h"

namespace zvx {

Status setup_app(Shell& shell, const std::vector<std::string>&) {
  const std::string main = shell.config().main_window.label;
  if (!shell.has_window(main)) {
    shell.quit(1);
    return ok_status();
  }
  shell.on_window_event = [&shell, main](const std::string& label, WindowEvent ev) {
    if (ev == WindowEvent::CloseRequested) {
      if (shell.page_listens(label, kCloseRequestedEvent)) {
        auto st = shell.emit(label, kCloseRequestedEvent, nullptr);
        (void)st;
      } else {
        auto st = shell.destroy(label);
        (void)st;
      }
    } else if (ev == WindowEvent::Destroyed && label == main) {
      shell.quit(0);
    }
  };
  if (auto mons = shell.monitors(); mons && !mons->empty()) {
    const auto& m = (*mons)[0];
    const auto& d = shell.config().main_window;
    auto st = shell.move(main, m.work_x + (m.work_width - d.width) / 2, m.work_y + (m.work_height - d.height) / 2);
    (void)st;
  }
  return shell.show(main);
}

}  // namespace zvx
