// Binds the twelve record-library commands: list, save, delete and open the
// folder, once per library. The router has already checked the argument keys.
#include "records/records.h"
#include "router/command_table.h"

namespace zvx {
namespace {

void bind_library(CommandTable& table, const RecordKind& kind, const std::string& plural,
                  const std::string& singular, const char* record_key) {
  table.bind("list_" + plural, [&kind](const Args&, CommandContext&) -> Result<Json> {
    return list_records(kind);
  });
  table.bind("save_" + singular, [&kind, record_key](const Args& a, CommandContext&) -> Result<Json> {
    auto path = save_record(kind, a.json(record_key));
    if (!path) return path.failure();
    return Json(*path);
  });
  table.bind("delete_" + singular, [&kind](const Args& a, CommandContext&) -> Result<Json> {
    return delete_record(kind, a.text("id"));
  });
  table.bind("open_" + plural + "_dir", [&kind](const Args&, CommandContext& ctx) -> Result<Json> {
    return open_record_folder(kind, *ctx.shell);
  });
}

}  // namespace

void bind_records_commands(CommandTable& table) {
  bind_library(table, kColorThemes, "color_themes", "color_theme", "theme");
  bind_library(table, kDesignThemes, "design_themes", "design_theme", "theme");
  bind_library(table, kUserParts, "user_parts", "user_part", "part");
}

}  // namespace zvx
