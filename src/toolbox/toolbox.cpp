// The switch dispatch and its table (see toolbox.h).
#include "toolbox/toolbox.h"

#include "clipboard/clipboard.h"
#include "core/maintenance_log.h"
#include "eps/eps_command.h"
#include "imagetools/selftest.h"
#include "manual/manual.h"
#include "resources/extract.h"
#include "resources/pack.h"
#include "resources/remove.h"
#include "shellmenu/selftest.h"
#include "skill/runtime_builder.h"
#include "skill/template_builder.h"
#include "toolbox/icon_tool.h"
#include "toolbox/selftests.h"
#include "toolbox/switch_args.h"

namespace zvx {
namespace {

// The table holds plain function pointers of one signature. This adapter drops the position,
// because the switch function takes only the argument list.
int trace_selftest_task(const std::vector<std::string>& args, std::size_t) {
  return trace_selftest_switch(args);
}

int bg_selftest_task(const std::vector<std::string>& args, std::size_t) {
  return bg_selftest_switch(args);
}

// Binds the real EPS converter to the self-test. A ToolboxTask cannot carry captured state, so the
// converter is fixed here and not in the table.
int eps_selftest_task(const std::vector<std::string>& args, std::size_t pos) {
  return eps_selftest_run(args, pos, epscmd::eps_selftest_convert);
}

int shellmenu_selftest_task(const std::vector<std::string>& args, std::size_t) {
  return shellmenu::shellmenu_selftest_switch(args);
}

}  // namespace

// ORDER TOOLBOX SWITCHES: the dispatch looks for them in this order, so an
// earlier switch wins over a later one wherever both stand.
const std::vector<ToolboxSwitch>& toolbox_switches() {
  // Built on the first call and kept until the program ends, so the returned reference and the
  // literals it points to stay valid. The man page is written from these rows in this same order;
  // moving a row changes both which switch wins and where it is listed. Each row gives name, log
  // tag, task, operands and summary.
  static const std::vector<ToolboxSwitch> table = {
      {"--shellmenu-selftest", "SHELLMENU", shellmenu_selftest_task, "[REPORT]",
       "Registers and removes the file-manager verb of the current user once, puts back the registration found, "
       "and writes the report to REPORT (default shellmenu-selftest.txt). Exit status 0 when it passed, 2 when not."},
      {"--trace-selftest", "SELFTEST", trace_selftest_task, "IN OUT [--remove-bg [TOL]] [--grayscale]",
       "Traces the image IN into the SVG file OUT with the image-to-SVG tool."},
      {"--eps-selftest", "EPS", eps_selftest_task, "FILE... [--out FOLDER]",
       "Converts each EPS FILE into an image in FOLDER and writes eps-selftest.txt there. "
       "Exit status 2 when a file had a problem."},
      {"--bg-selftest", "BG", bg_selftest_task, "IN OUT [TOL]",
       "Removes the background of the image IN and writes the result to OUT."},
      {"--clip-selftest", "CLIP", clip_selftest_switch, "[OUT]",
       "Reads the desktop clipboard without a window and writes what it holds to OUT.txt."},
      {"--extract-resources", "EXTRACT", resources::extract_resources, "[ZIP [DEST]]",
       "Installs the resource folders of the resource pack ZIP (default resources.zip beside the executable) "
       "into DEST, replacing each folder whole."},
      {"--remove-resources", "REMOVE", resources::remove_resources, "[ROOT]",
       "Deletes the resource folders below ROOT (default the executable's folder) and removes the file-manager "
       "verb of the current user. The user's documents and settings stay."},
      {"--pack-resources", "PACK", resources::pack_resources, "[OUT]",
       "Packs the resource folders of the source tree into the zip archive OUT."},
      {"--build-skill-template", "TEMPLATE", skill::build_skill_template_task, "[ROOT]",
       "Writes the document style library into the template of the AI skill folder ROOT."},
      {"--build-skill-runtime", "RUNTIME", skill::build_skill_runtime_task, "[MODULES [ROOT]]",
       "Builds the runtime script blocks of the AI skill folder ROOT from the page modules in MODULES."},
      {"--fix-manual-links", "MANUAL", manual::fix_manual_links, "[FOLDER [BASE]]",
       "Rewrites the site-relative links of the manual pages in FOLDER into absolute links below BASE."},
      {"--tools", "TOOLS", tools_task, "", "Lists the tools offered to programs that write documents outside the editor."},
      {"--tool", "TOOL", tool_task, "NAME [OPTION...]",
       "Runs one of those tools, for example --tool icons --list."},
  };
  return table;
}

// The table is the outer loop and the command line the inner one, so the place on the command line
// does not matter. With "--tool icons --pack-resources" the answer is the row of --pack-resources,
// because it stands earlier in the table. An operand that is spelled like a switch counts as that
// switch.
std::optional<std::size_t> find_toolbox_switch(const std::vector<ToolboxSwitch>& table,
                                               const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The answer is the row in the table, not the place in args; the caller looks that up
    // separately. Whole arguments are compared, so "--tools" does not match the "--tool" row.
    if (find_arg(args, table[i].name)) return i;
  }
  return std::nullopt;
}

// Nullopt means that no switch was given, which differs from an exit code of 0, so callers must
// test for a value before using the number.
std::optional<int> run_toolbox_switch_in(const std::vector<ToolboxSwitch>& table,
                                         const std::vector<std::string>& args) {
  const auto which = find_toolbox_switch(table, args);
  if (!which) return std::nullopt;
  const ToolboxSwitch& sw = table[*which];
  // This search always succeeds, because the row was chosen by finding the same name in the same
  // list. If the switch is repeated, the task gets the first position.
  const std::size_t pos = *find_arg(args, sw.name);
  // The task receives the whole list and reads its operands relative to pos, so nothing is cut out
  // of the arguments beforehand.
  if (sw.task) return sw.task(args, pos);

  // The tag leads the line, as in "PACK ERR ...", so that the log shows which task was asked for.
  // The exit code is the same whatever becomes of the log entry.
  const std::string line = std::string(sw.tag) + " ERR この機能はまだ使えません (" + sw.name + ")";
  append_maintenance_log(line);
  return kToolboxUnavailable;
}

// Ties the dispatch to the built-in table; run_toolbox_switch_in() does the work and accepts any
// other table.
std::optional<int> run_toolbox_switch(const std::vector<std::string>& args) {
  return run_toolbox_switch_in(toolbox_switches(), args);
}

}  // namespace zvx
