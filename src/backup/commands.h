// The backup and crash-recovery commands, one function per command.
//
// Each takes the decoded arguments (kinds are checked by the router) and
// answers the reply or the failure text. The *_with variants take the
// file-system layer so tests can fail any single write.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/fs.h"
#include "core/json.h"
#include "core/result.h"
#include "router/args.h"
#include "router/command_context.h"

namespace zvx {

Result<Json> backup_file(const Args& args);
Result<Json> backup_list(const Args& args);
Result<Json> backup_prune(const Args& args);
Result<Json> backup_delete(const Args& args);
Result<Json> backup_restore(const Args& args);
Result<Json> open_backup_dir(const Args& args, CommandContext& ctx);
Result<Json> check_backup_dir(const Args& args);
Result<Json> claim_backup_dir(const Args& args);

Result<Json> write_recovery(const Args& args);
Result<Json> clear_recovery(const Args& args);
Result<Json> list_recoveries(const Args& args);
Result<Json> read_recovery(const Args& args);
Result<Json> adopt_recovery(const Args& args);
Result<Json> discard_recovery(const Args& args);

class CommandTable;
/// Binds the fourteen commands above into the router's table.
void bind_backup_commands(CommandTable& table);

namespace backup {

/// The listing, with `indexErrors`: the text of every store index that is
/// there but cannot be read (its copies are missing from `items`).
Json backup_list_with(std::optional<std::uint64_t> limit);
Result<Json> backup_prune_with(Fs& fs, std::int64_t days);
Result<Json> backup_delete_with(Fs& fs, const std::vector<std::string>& files,
                                const std::optional<std::string>& store);
Result<Json> backup_restore_with(Fs& fs, const std::string& file, const std::optional<std::string>& store,
                                 const std::optional<std::string>& dest);
Result<Json> check_backup_dir_with(const std::string& path);
Result<Json> claim_backup_dir_with(Fs& fs, const std::string& path, bool adopt);

}  // namespace backup
}  // namespace zvx
