// Binds the backup and recovery commands into the router's table.
#include "backup/commands.h"
#include "router/command_table.h"

namespace zvx {

void bind_backup_commands(CommandTable& table) {
  // Bodies that need no context.
  auto plain = [](Result<Json> (*fn)(const Args&)) {
    // `fn` is captured by value because the handler runs long after this call to `plain` has
    // returned; a reference would dangle.
    return [fn](const Args& a, CommandContext&) { return fn(a); };
  };
  table.bind("backup_file", plain(backup_file));
  table.bind("backup_list", plain(backup_list));
  table.bind("backup_prune", plain(backup_prune));
  table.bind("backup_delete", plain(backup_delete));
  table.bind("backup_restore", plain(backup_restore));
  // Bound without the adapter: it takes the context itself, through which it reaches the shell.
  // Passing it to `plain` would not compile, as its signature has a second parameter.
  table.bind("open_backup_dir", open_backup_dir);
  table.bind("check_backup_dir", plain(check_backup_dir));
  table.bind("claim_backup_dir", plain(claim_backup_dir));
  table.bind("write_recovery", plain(write_recovery));
  table.bind("clear_recovery", plain(clear_recovery));
  table.bind("list_recoveries", plain(list_recoveries));
  table.bind("read_recovery", plain(read_recovery));
  table.bind("adopt_recovery", plain(adopt_recovery));
  table.bind("discard_recovery", plain(discard_recovery));
}

}  // namespace zvx
