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

int trace_selftest_task(const std::vector<std::string>& args, std::size_t) {
  return trace_selftest_switch(args);
}

int bg_selftest_task(const std::vector<std::string>& args, std::size_t) {
  return bg_selftest_switch(args);
}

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
  static const std::vector<ToolboxSwitch> table = {
      {"--shellmenu-selftest", "SHELLMENU", shellmenu_selftest_task},
      {"--trace-selftest", "SELFTEST", trace_selftest_task},
      {"--eps-selftest", "EPS", eps_selftest_task},
      {"--bg-selftest", "BG", bg_selftest_task},
      {"--clip-selftest", "CLIP", clip_selftest_switch},
      {"--extract-resources", "EXTRACT", resources::extract_resources},
      {"--remove-resources", "REMOVE", resources::remove_resources},
      {"--pack-resources", "PACK", resources::pack_resources},
      {"--build-skill-template", "TEMPLATE", skill::build_skill_template_task},
      {"--build-skill-runtime", "RUNTIME", skill::build_skill_runtime_task},
      {"--fix-manual-links", "MANUAL", manual::fix_manual_links},
      {"--tools", "TOOLS", tools_task},
      {"--tool", "TOOL", tool_task},
  };
  return table;
}

std::optional<std::size_t> find_toolbox_switch(const std::vector<ToolboxSwitch>& table,
                                               const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (find_arg(args, table[i].name)) return i;
  }
  return std::nullopt;
}

std::optional<int> run_toolbox_switch_in(const std::vector<ToolboxSwitch>& table,
                                         const std::vector<std::string>& args) {
  const auto which = find_toolbox_switch(table, args);
  if (!which) return std::nullopt;
  const ToolboxSwitch& sw = table[*which];
  const std::size_t pos = *find_arg(args, sw.name);
  if (sw.task) return sw.task(args, pos);

  const std::string line = std::string(sw.tag) + " ERR この機能はまだ使えません (" + sw.name + ")";
  append_maintenance_log(line);
  return kToolboxUnavailable;
}

std::optional<int> run_toolbox_switch(const std::vector<std::string>& args) {
  return run_toolbox_switch_in(toolbox_switches(), args);
}

}  // namespace zvx
