// Binds the window shell's commands: open-file registry, further windows,
// queued files, the file-drop window, unsaved and printing state, links,
// the settings folder and the inspector.
#include "main/pending_open.h"
#include "platform/print_page.h"
#include "platform/shell.h"
#include "router/command_table.h"
#include "shell/filedrop.h"
#include "shell/guard.h"
#include "shell/links.h"
#include "shell/openwin.h"
#include "shell/spawn.h"

namespace zvx {

// Attaches the shell commands' bodies to the table, each a small lambda that reads its arguments
// by key and passes them to a shell function. The lambdas capture nothing: the window, shell and
// pending files come from the context of each call. Names must already be in the table, since bind
// aborts on others. Functions that return a status or an optional error are turned into a JSON
// null or a failure here.
void bind_shell_commands(CommandTable& table) {
  table.bind("mark_open_file", [](const Args& a, CommandContext&) -> Result<Json> {
    auto st = mark_open_file(openwin_dir(), a.opt_text("path"));
    if (!st) return st.failure();
    return Json(nullptr);
  });
  table.bind("find_open_windows", [](const Args& a, CommandContext&) -> Result<Json> {
    return find_open_windows(openwin_dir(), a.text("path"));
  });
  table.bind("spawn_new_window", [](const Args& a, CommandContext& ctx) -> Result<Json> {
    return spawn_new_window(*ctx.shell, a.opt_text("path"), a.opt_int32("cascade"), a.opt_flag("asked").value_or(false));
  });
  table.bind("focus_main", [](const Args&, CommandContext& ctx) -> Result<Json> {
    const std::string main = ctx.shell->config().main_window.label;
    // Checked up front because the results of show and focus are dropped, so a missing window
    // would otherwise look like success.
    if (!ctx.shell->has_window(main)) return fail("main 窓がありません");
    // Un-minimise, show, focus; each step's failure is ignored.
    auto a = ctx.shell->show(main);
    auto b = ctx.shell->focus(main);
    (void)a;
    (void)b;
    return Json(nullptr);
  });
  table.bind("take_pending_open", [](const Args&, CommandContext& ctx) -> Result<Json> {
    // Starts as an array so the page gets [] rather than null when there is no pending object.
    Json out = Json::array();
    if (ctx.pending)
      for (auto& p : ctx.pending->take()) out.push_back(p);
    return out;
  });
  table.bind("pending_open_asked", [](const Args&, CommandContext& ctx) -> Result<Json> {
    return Json(ctx.pending && ctx.pending->asked());
  });
  // Resizes and moves the drop window over the main one, retrying once by the error: 800 asked and
  // 816 got leads to a second request for 784.
  table.bind("filedrop_over_main", [](const Args&, CommandContext& ctx) { return filedrop_over_main(*ctx.shell); });
  table.bind("filedrop_offscreen", [](const Args&, CommandContext& ctx) { return filedrop_offscreen(*ctx.shell); });
  table.bind("set_dirty_state", [](const Args& a, CommandContext&) {
    // Reporting a clean document also clears blocked_once, so the next unsaved period can refuse a
    // session end once more.
    return set_dirty_state(a.flag("dirty"), a.text("name"));
  });
  table.bind("set_printing", [](const Args& a, CommandContext& ctx) {
    // The paper and orientation come with the start of a print, before the
    // print dialog opens; the end of a print forgets them.
    auto paper = a.opt_text("paper");
    // A start without a paper takes the else branch too, so no page setup from an earlier print is
    // left behind.
    if (a.flag("on") && paper)
      ctx.shell->set_print_page(ctx.window, print_page_setup(*paper, a.opt_text("orientation").value_or("")));
    else
      ctx.shell->set_print_page(ctx.window, std::nullopt);
    // While this flag is set, a close request on the main window asks a native question instead of
    // the page.
    return set_printing(a.flag("on"));
  });
  table.bind("shutdown_hook_state", [](const Args&, CommandContext&) { return shutdown_hook_state(); });
  table.bind("open_external", [](const Args& a, CommandContext& ctx) {
    return open_external(*ctx.shell, a.text("url"));
  });
  table.bind("open_config_folder", [](const Args&, CommandContext& ctx) -> Result<Json> {
    // A value here is the error text, so true means failure, the reverse of the Status checks
    // around it. The folder is created first if needed.
    if (auto err = open_app_data_dir(*ctx.shell)) return fail(*err);
    return Json(nullptr);
  });
  table.bind("app_data_folder", [](const Args&, CommandContext&) -> Result<Json> {
    // Gives an absolute path without creating the folder, unlike open_config_folder.
    return Json(app_data_folder_text());
  });
  table.bind("open_devtools", [](const Args&, CommandContext& ctx) -> Result<Json> {
    auto st = ctx.shell->open_devtools(ctx.window);
    if (!st) return st.failure();
    return Json(nullptr);
  });
}

}  // namespace zvx
