// Binds the EPS conversion command into the command table. The router has
// already checked "path" (text) and "maxDim" (optional uint32).
#include "eps/eps_command.h"
#include "router/command_table.h"

namespace zvx {

void bind_eps_commands(CommandTable& table) {
  table.bind("eps_to_image", [](const Args& a, CommandContext&) -> Result<Json> {
    return epscmd::eps_file_to_image(a.text("path"), a.opt_uint32("maxDim"));
  });
}

}  // namespace zvx
