// Binds the manual command into the command table.
#include "manual/manual.h"
#include "platform/shell.h"
#include "router/command_table.h"

namespace zvx {

void bind_manual_commands(CommandTable& table) {
  table.bind("open_manual", [](const Args&, CommandContext& ctx) -> Result<Json> {
    if (!ctx.shell) return fail("no shell");
    return manual::open_manual(*ctx.shell);
  });
}

}  // namespace zvx
