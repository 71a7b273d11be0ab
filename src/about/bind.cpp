// Binds the about box's notices command into the command table.
#include "about/about.h"
#include "router/command_table.h"

namespace zvx {

void bind_about_commands(CommandTable& table) {
  table.bind("app_notices", [](const Args&, CommandContext&) -> Result<Json> { return about::linked_notices(); });
}

}  // namespace zvx
