// Binds the skill text commands into the command table.
#include "router/command_table.h"
#include "skill/skill_text.h"

namespace zvx {

void bind_skill_commands(CommandTable& table) {
  table.bind("zentrivo_skill_path", [](const Args&, CommandContext&) -> Result<Json> {
    return skill::zentrivo_skill_path();
  });
  table.bind("zentrivo_compact_text", [](const Args& args, CommandContext&) -> Result<Json> {
    return skill::zentrivo_compact_text(args.opt_text("name"));
  });
}

}  // namespace zvx
