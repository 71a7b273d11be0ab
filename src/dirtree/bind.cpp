// Binds the folder-tree commands into the command table.
#include "dirtree/dir_tree.h"
#include "router/command_table.h"

namespace zvx {

void bind_dirtree_commands(CommandTable& table) {
  table.bind("read_dir_tree", [](const Args& a, CommandContext&) { return read_dir_tree(a.text("path")); });
  table.bind("create_dir_tree", [](const Args& a, CommandContext&) {
    return create_dir_tree(a.text("base"), a.text_list("paths"));
  });
}

}  // namespace zvx
