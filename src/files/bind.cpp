// Binds the plain file commands into the command table.
#include "codec/base64.h"
#include "files/file_commands.h"
#include "platform/shell.h"
#include "router/command_table.h"

#ifndef ZVX_APP_VERSION
#define ZVX_APP_VERSION "1.0.5"
#endif

namespace zvx {

void bind_files_commands(CommandTable& table) {
  table.bind("read_text_file", [](const Args& a, CommandContext&) { return read_text_file(a.text("path")); });
  table.bind("write_text_file", [](const Args& a, CommandContext& ctx) {
    // By reference, or where the page handed it over: a document's text is
    // tens of megabytes.
    return write_text_file(a.text("path"), ctx.text_arg(a, "contents"), real_fs(), ctx.staged_arg("contents"));
  });
  table.bind("write_bytes_file", [](const Args& a, CommandContext&) -> Result<Json> {
    if (!a.body().at("bytes").is_string()) return write_bytes_file(a.text("path"), a.byte_list("bytes"));
    auto bytes = codec::decode_base64_payload(a.body().at("bytes").get_ref<const std::string&>());
    if (!bytes) return fail("Base64 のデータを読めません: " + bytes.error());
    return write_bytes_file(a.text("path"), *bytes);
  });
  table.bind("file_stamp", [](const Args& a, CommandContext&) -> Result<Json> {
    return file_stamp(a.text("path"));
  });
  table.bind("unique_path", [](const Args& a, CommandContext&) -> Result<Json> {
    return unique_path(a.text("path"));
  });
  table.bind("app_version", [](const Args&, CommandContext& ctx) -> Result<Json> {
    // The version of the application configuration; the build's own
    // version where no shell carries one.
    if (ctx.shell && !ctx.shell->config().version.empty()) return Json(ctx.shell->config().version);
    return Json(ZVX_APP_VERSION);
  });
  table.bind("load_app_json", [](const Args& a, CommandContext&) -> Result<Json> {
    return load_app_json(a.text("name"));
  });
  table.bind("save_app_json", [](const Args& a, CommandContext&) {
    return save_app_json(a.text("name"), a.json("data"));
  });
}

}  // namespace zvx
