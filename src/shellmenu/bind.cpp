// Binds the file-manager verb's commands of the settings dialog.
#include "platform/shell.h"
#include "router/command_table.h"
#include "shellmenu/shellmenu.h"

namespace zvx {
namespace {

// The program the verb starts: the editor. A host that is no editor (the
// test host) names the editor beside it; the editor itself names nothing.
Result<std::string> verb_program(CommandContext& ctx) {
  if (ctx.shell) {
    auto named = ctx.shell->window_program();
    if (named && !named->empty()) return named;
  }
  return shellmenu::exe_path_string();
}

}  // namespace

void bind_shellmenu_commands(CommandTable& table) {
  table.bind("shell_menu_status", [](const Args&, CommandContext& ctx) -> Result<Json> {
    return shellmenu::shell_menu_state(shellmenu::applications_folder(), verb_program(ctx));
  });
  table.bind("shell_menu_set", [](const Args& a, CommandContext& ctx) -> Result<Json> {
    auto st = a.flag("enabled") ? shellmenu::register_shell_verb(verb_program(ctx))
                                : shellmenu::unregister_shell_verb();
    if (!st) return st.failure();
    return Json(nullptr);
  });
}

}  // namespace zvx
