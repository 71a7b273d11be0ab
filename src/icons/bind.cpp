// Binds the icon commands into the command table.
#include "icons/icon_sprites.h"
#include "icons/resources.h"
#include "router/command_table.h"

namespace zvx {

void bind_icons_commands(CommandTable& table) {
  table.bind("load_icon_sprites", [](const Args&, CommandContext&) -> Result<Json> {
    return load_icon_sprites(resource_candidates("illust"));
  });
}

}  // namespace zvx
