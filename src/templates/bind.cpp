// Binds the template library's commands into the command table.
#include "platform/shell.h"
#include "router/command_table.h"
#include "templates/templates.h"

namespace zvx {

// The handlers capture nothing: what they need comes from the arguments or the command context of
// each call.
void bind_templates_commands(CommandTable& table) {
  table.bind("list_templates", [](const Args&, CommandContext&) -> Result<Json> {
    return templates::list_templates();
  });
  table.bind("save_user_template", [](const Args& a, CommandContext&) -> Result<Json> {
    return templates::save_user_template(a.text("category"), a.text("name"), a.text("contents"));
  });
  table.bind("open_templates_dir", [](const Args&, CommandContext& ctx) -> Result<Json> {
    // open_templates_dir takes a reference, so a context without a shell has to be turned into a
    // failure before the pointer is dereferenced.
    if (!ctx.shell) return fail("no shell");
    return templates::open_templates_dir(*ctx.shell);
  });
}

}  // namespace zvx
