// Toolbox switches: maintenance and self-test tasks that run instead of the
// editor window.
//
// The dispatch looks for the switches of one table in the table's order; the
// first switch found anywhere on the command line (whole argument, exact
// case) runs its task and its exit code ends the process. Nothing here
// touches a display: it runs before any toolkit is initialised.
//
// A subsystem adds its task by filling in its entry of the table in
// toolbox.cpp (ORDER TOOLBOX SWITCHES). Until then the entry's task is
// empty, and the switch appends "<TAG> ERR この機能はまだ使えません" to the
// maintenance log and ends with 1.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zvx {

/// A switch's task: the whole argument list and the switch's position;
/// answers the exit code.
using ToolboxTask = int (*)(const std::vector<std::string>& args, std::size_t pos);

struct ToolboxSwitch {
  const char* name;  // the whole argument, e.g. "--extract-resources"
  const char* tag;   // the tag of its result lines, e.g. "EXTRACT"
  ToolboxTask task;  // null while the task is not available yet
  // The switch's manual-page entry: what follows it ("[ZIP [DEST]]") and
  // what it does, one or two sentences (the manual page is written from
  // this table, so the two cannot drift apart).
  const char* operands;
  const char* summary;
};

/// Exit code of a switch whose task is not available yet.
constexpr int kToolboxUnavailable = 1;

/// The switch table in the order in which the dispatch looks for switches.
const std::vector<ToolboxSwitch>& toolbox_switches();

/// Index in `table` of the switch that decides, or nullopt when none occurs.
std::optional<std::size_t> find_toolbox_switch(const std::vector<ToolboxSwitch>& table,
                                               const std::vector<std::string>& args);

/// Runs the deciding switch of `table`; nullopt when none occurs.
std::optional<int> run_toolbox_switch_in(const std::vector<ToolboxSwitch>& table,
                                         const std::vector<std::string>& args);

/// Looks for a toolbox switch on the command line (args[0] is the
/// executable). When one is found its task runs and its exit code is
/// returned; otherwise std::nullopt and the editor starts.
std::optional<int> run_toolbox_switch(const std::vector<std::string>& args);

}  // namespace zvx
