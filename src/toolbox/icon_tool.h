// The command-line toolbox for agents that write documents outside the
// editor: --tools prints what it offers, --tool icons lists the ids of the
// icon definition file and cuts chosen definitions out of it as a ready
// hidden sprite container.
//
// Results go to the output stream, counts, confirmations and errors to the
// error stream. Exit codes: 0 done, 1 a file or id problem, 2 a usage
// problem. Nothing here touches the app-data folder or the maintenance log.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "icons/svg_scan.h"

namespace zvx {

/// The toolbox text.
std::string tools_usage_text();

/// Where --tool icons looks for the definition file, first existing file
/// wins: the development layout, the installed layout's resource folder
/// (left out when the executable's folder is unknown), then beside the
/// executable.
std::vector<std::string> icon_tool_candidates(const std::string& exe_folder);

/// --tool icons with the whole argument list, reading the first existing
/// file of `candidates`.
int tool_icons(const std::vector<std::string>& args, const std::vector<std::string>& candidates,
               std::FILE* out, std::FILE* err);

/// --tool: the tool named right after position `pos`.
int run_tool(const std::vector<std::string>& args, std::size_t pos, std::FILE* out, std::FILE* err);

/// The switch tasks on the process's standard streams.
int tools_task(const std::vector<std::string>& args, std::size_t pos);
int tool_task(const std::vector<std::string>& args, std::size_t pos);

}  // namespace zvx
