// Binds every subsystem's command bodies into the command table. A command
// whose subsystem is not bound here answers that it is not available yet.
#include "router/command_table.h"

namespace zvx {

void bind_files_commands(CommandTable&);
void bind_shell_commands(CommandTable&);
void bind_imagetools_commands(CommandTable&);
void bind_shellmenu_commands(CommandTable&);
void bind_icons_commands(CommandTable&);
void bind_skill_commands(CommandTable&);
void bind_clipboard_commands(CommandTable&);
void bind_backup_commands(CommandTable&);
void bind_eps_commands(CommandTable&);
void bind_templates_commands(CommandTable&);
void bind_manual_commands(CommandTable&);
void bind_dirtree_commands(CommandTable&);
void bind_dataurl_commands(CommandTable&);
void bind_records_commands(CommandTable&);
void bind_markdown_commands(CommandTable&);
void bind_about_commands(CommandTable&);

void wire_all_commands(CommandTable& table) {
  bind_files_commands(table);
  bind_shell_commands(table);
  bind_imagetools_commands(table);
  bind_shellmenu_commands(table);
  bind_icons_commands(table);
  bind_skill_commands(table);
  bind_clipboard_commands(table);
  bind_backup_commands(table);
  bind_eps_commands(table);
  bind_templates_commands(table);
  bind_manual_commands(table);
  bind_dirtree_commands(table);
  bind_dataurl_commands(table);
  bind_records_commands(table);
  bind_markdown_commands(table);
  bind_about_commands(table);
}

}  // namespace zvx
