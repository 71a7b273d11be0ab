// Commands of the window shell: queued files, the main window.
#include "main/pending_open.h"
#include "platform/shell.h"
#include "router/command_table.h"

namespace zvx {

void bind_shell_commands(CommandTable& table) {
  table.bind("take_pending_open", [](const Args&, CommandContext& ctx) -> Result<Json> {
    Json out = Json::array();
    if (ctx.pending)
      for (auto& p : ctx.pending->take()) out.push_back(p);
    return out;
  });
  table.bind("focus_main", [](const Args&, CommandContext& ctx) -> Result<Json> {
    auto st = ctx.shell->focus(ctx.shell->config().main_window.label);
    if (!st) return st.failure();
    return Json(nullptr);
  });
}

}  // namespace zvx
