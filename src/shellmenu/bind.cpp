// Binds the Explorer-verb commands of the settings dialog.
#include "router/command_table.h"
#include "shellmenu/shellmenu.h"

namespace zvx {

void bind_shellmenu_commands(CommandTable& table) {
  table.bind("shell_menu_status", [](const Args&, CommandContext&) -> Result<Json> {
    return shellmenu::shell_menu_state();
  });
  table.bind("shell_menu_set", [](const Args& a, CommandContext&) -> Result<Json> {
    auto st = a.flag("enabled") ? shellmenu::register_shell_verb() : shellmenu::unregister_shell_verb();
    if (!st) return st.failure();
    return Json(nullptr);
  });
}

}  // namespace zvx
