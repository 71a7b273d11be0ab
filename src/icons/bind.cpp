// Binds the icon commands into the command table.
#include "icons/icon_sprites.h"
#include "icons/resources.h"
#include "icons/user_icons.h"
#include "router/command_table.h"

namespace zvx {

void bind_icons_commands(CommandTable& table) {
  table.bind("load_icon_sprites", [](const Args&, CommandContext&) -> Result<Json> {
    return load_icon_sprites(resource_candidates("illust"));
  });
  table.bind("list_user_icons", [](const Args&, CommandContext&) -> Result<Json> { return list_user_icons(); });
  table.bind("save_user_icon", [](const Args& a, CommandContext&) -> Result<Json> {
    // A missing overwrite flag counts as false, so saving under a name already in use creates a
    // numbered file and leaves the existing icon as it is.
    auto stem = save_user_icon(a.text("name"), a.text("svg"), a.opt_flag("overwrite").value_or(false));
    if (!stem) return stem.failure();
    // The reply is the stem the store settled on, which can differ from the name sent, for example
    // star_2 for star.
    return Json(*stem);
  });
  table.bind("delete_user_icon", [](const Args& a, CommandContext&) -> Result<Json> {
    return delete_user_icon(a.text("name"));
  });
  table.bind("open_user_icons_dir", [](const Args&, CommandContext& ctx) -> Result<Json> {
    return open_user_icons_dir(*ctx.shell);
  });
}

}  // namespace zvx
