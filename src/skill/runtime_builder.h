// The skill runtime builder (--build-skill-runtime): the finished runtime
// script block of a copy-box page, for documents that an agent writes from
// the skill pack without the editor. It must be byte for byte the block
// the editor writes into a saved document whose only runtime part is a
// copy box (ZVX.runtimePack.scriptBlock in frontend/js/document/runtime-pack.js).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fs.h"
#include "skill/skill_io.h"

namespace zvx::skill {

/// One block to build: its output file, the part module it starts and the
/// modules it embeds in order (the part's shared modules in registry
/// order, then the part: the order in which the editor embeds them).
struct SkillRuntime {
  const char* output;
  const char* boot;
  std::vector<const char*> modules;
};

/// SKILL_RUNTIMES: the blocks that the builder writes.
const std::vector<SkillRuntime>& skill_runtimes();

/// A module text without whole-line comments and blank lines (ORDER
/// RUNTIME FILTER: the same rule as trimRuntimeJs of the page). A leading
/// byte-order mark is dropped; lines split at LF, one CR before it
/// dropped; leading white space and blank lines judged by Unicode white
/// space; kept lines stay exactly as they were.
std::string filter_runtime_lines(std::string_view text);

/// The script block of filtered module texts with the start statement of
/// `boot` (a module without options).
std::string runtime_block(const std::vector<std::string>& filtered, std::string_view boot);

/// Where the module texts come from: a module's path (also shown in
/// messages) and how to read it.
struct ModuleSource {
  std::function<std::string(const std::string& key)> path_of;
  std::function<TextRead(const std::string& path)> read;
};

/// The modules of a folder on disk ("<folder>/<key>.js").
ModuleSource folder_modules(const std::string& folder);

/// Builds every block into root/assets/runtime; one result line per block
/// (or for the failure) in the maintenance log.
bool build_runtime(const ModuleSource& src, const std::string& root, Fs& fs = real_fs());

/// The toolbox task. The first argument after the switch is the folder of
/// module sources (default: the executable's folder, "..", "..",
/// "frontend", "runtime": the page's own modules in the development tree),
/// the second the skill root (default: the executable's folder, "..",
/// "..", "zentrivo"); each is taken unless missing or beginning with "--",
/// independently of the other. Exit code 0 or 1.
int build_skill_runtime_task(const std::vector<std::string>& args, std::size_t pos);

}  // namespace zvx::skill
