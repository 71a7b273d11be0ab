// Binds the Markdown and file search commands into the command table.
#include "markdown/find_files.h"
#include "markdown/md_to_html.h"
#include "router/command_table.h"

namespace zvx {

void bind_markdown_commands(CommandTable& table) {
  table.bind("md_to_html", [](const Args& a, CommandContext&) -> Result<Json> { return Json(md_to_html(a.text("text"))); });
  table.bind("find_files", [](const Args& a, CommandContext&) {
    FindFilesArgs f;
    f.dir = a.text("dir");
    f.recursive = a.opt_flag("recursive").value_or(false);
    f.exts = a.opt_text_list("exts");
    f.limit = a.opt_count("limit");
    return find_files(f);
  });
}

}  // namespace zvx
