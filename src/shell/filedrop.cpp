// The file-drop window (see filedrop.h).
#include "shell/filedrop.h"

#include <algorithm>

namespace zvx {

WindowSpec filedrop_window_spec() {
  WindowSpec s;
  s.label = kFileDropLabel;
  s.page = "/drop.html";
  s.title = "ファイルをドロップ";
  s.width = s.height = 1;
  s.min_width = s.min_height = 1;
  s.x = s.y = kOffscreenPx;
  s.positioned = true;
  s.visible = true;
  s.file_drop = true;
  s.decorated = false;
  // Frameless, so the user has nothing to resize it by; the toolkit must
  // still let filedrop_over_main size it (a fixed-size window would keep
  // its 1 x 1).
  s.resizable = true;
  s.transparent = true;
  s.skip_taskbar = true;
  s.always_on_top = false;
  s.focus = false;
  return s;
}

int size_correction(int asked, int got) { return std::max(1, 2 * asked - got); }

Result<Json> filedrop_over_main(Shell& shell) {
  const std::string main = shell.config().main_window.label;
  if (!shell.has_window(main)) return fail("main 窓がありません");
  if (!shell.has_window(kFileDropLabel)) return fail("filedrop 窓がありません");
  auto m = shell.geometry(main);
  if (!m) return m.failure();
  const int w = m->width, h = m->height, x = m->inner_x, y = m->inner_y;

  // Failures from here on are ignored; a correction is skipped when the
  // reading before it fails.
  auto ignore = [](Status st) { (void)st; };
  ignore(shell.resize(kFileDropLabel, w, h));
  if (auto g = shell.geometry(kFileDropLabel); g && (g->width != w || g->height != h))
    ignore(shell.resize(kFileDropLabel, size_correction(w, g->width), size_correction(h, g->height)));
  ignore(shell.move(kFileDropLabel, x, y));
  if (auto g = shell.geometry(kFileDropLabel); g && (g->inner_x != x || g->inner_y != y))
    ignore(shell.move(kFileDropLabel, x + (g->x - g->inner_x), y + (g->y - g->inner_y)));
  ignore(shell.set_always_on_top(kFileDropLabel, true));
  return Json(nullptr);
}

Result<Json> filedrop_offscreen(Shell& shell) {
  if (!shell.has_window(kFileDropLabel)) return fail("filedrop 窓がありません");
  auto a = shell.set_always_on_top(kFileDropLabel, false);
  auto b = shell.move(kFileDropLabel, kOffscreenPx, kOffscreenPx);
  (void)a;
  (void)b;
  return Json(nullptr);
}

}  // namespace zvx
