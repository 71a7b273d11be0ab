/*
 * Turns JavaScript module texts into finished script blocks and writes them to disk. The task
 * entry point picks the two folders from its arguments and passes a ModuleSource to build_runtime,
 * which reads through that source and writes through Fs. For each table row, every module is read,
 * filtered and checked for content before the row's block is written. The first failure is logged
 * and ends the run, leaving blocks of earlier rows in place.
 */
#include "skill/runtime_builder.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/maintenance_log.h"
#include "core/utf8.h"

namespace zvx::skill {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Length of the UTF-8 sequence that starts with byte b (the text is valid).
std::size_t seq_len(unsigned char b) {
  // Call this only at the start of a sequence: 0xE3 gives 3, but a continuation byte would fall
  // through to 2.
  if (b < 0x80) return 1;
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  return 2;
}

// The line after its leading Unicode white space.
std::string_view after_space(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    // The clamp keeps i within the line when its last sequence is cut short; substr below throws
    // for a start past the end.
    const std::size_t n = std::min(seq_len(static_cast<unsigned char>(line[i])), line.size() - i);
    const std::u32string cp = utf8_decode(line.substr(i, n));
    if (cp.size() != 1 || !is_unicode_space(cp[0])) break;
    i += n;
  }
  return line.substr(i);
}

std::string trim_unicode_space(std::string_view text) {
  // Trimming works on code points because a Unicode space can take several bytes, such as U+3000
  // with three.
  const std::u32string cps = utf8_decode(text);
  std::size_t b = 0, e = cps.size();
  while (b < e && is_unicode_space(cps[b])) ++b;
  while (e > b && is_unicode_space(cps[e - 1])) --e;
  return utf8_encode(std::u32string_view(cps).substr(b, e - b));
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool fail_line(const std::string& line) {
  append_maintenance_log(line);
  return false;
}

}  // namespace

const std::vector<SkillRuntime>& skill_runtimes() {
  // ORDER RUNTIME: copybox needs _notify and _clip, in registry order.
  static const std::vector<SkillRuntime> table = {
      {"copybox.html", "copybox", {"_notify", "_clip", "copybox"}},
  };
  return table;
}

std::string filter_runtime_lines(std::string_view text) {
  if (starts_with(text, kBom)) text.remove_prefix(kBom.size());
  std::string out;
  bool in_block = false;
  bool first = true;
  std::size_t at = 0;
  // The "<=" gives one last empty line after a final LF, which is then dropped. Without a final
  // LF, at becomes size + 1 and the loop ends.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (in_block) {
      if (line.find("*/") != std::string_view::npos) in_block = false;
      continue;
    }
    const std::string_view rest = after_space(line);
    if (starts_with(rest, "/*")) {
      if (line.find("*/") == std::string_view::npos) in_block = true;
      continue;
    }
    if (starts_with(rest, "//") || rest.empty()) continue;
    // The LF goes before each kept line but the first, so "a\n\n// b\nc" becomes "a\nc" with no LF
    // at the end.
    if (!first) out += '\n';
    out.append(line);
    first = false;
  }
  return out;
}

std::string runtime_block(const std::vector<std::string>& filtered, std::string_view boot) {
  std::string out = "<script>\n/*! Zentrivox runtime */\n";
  for (std::size_t i = 0; i < filtered.size(); ++i) {
    if (i) out += '\n';
    out += filtered[i];
  }
  // The leading LF keeps a trailing "//" comment in the last module from swallowing the start
  // statement. boot is inserted unescaped, so it must be a plain JavaScript property name.
  out += "\n(function(){var R=window.ZVXRT||{};if(R.";
  out += boot;
  out += ")try{R.";
  out += boot;
  out += "(document);}catch(e){}})();\n</script>\n";
  return out;
}

ModuleSource folder_modules(const std::string& folder) {
  ModuleSource src;
  // The folder is captured by value because the returned source outlives this call's reference.
  src.path_of = [folder](const std::string& key) { return path_join(folder, key + ".js"); };
  src.read = read_text;
  return src;
}

bool build_runtime(const ModuleSource& src, const std::string& root, Fs& fs) {
  const std::string out_dir = path_join(path_join(root, "assets"), "runtime");
  if (int e = fs.create_dirs(out_dir)) {
    return fail_line("RUNTIME ERR 出力先を作れません " + display_path(out_dir) + ": " + os_error_text(e));
  }
  for (const SkillRuntime& row : skill_runtimes()) {
    std::vector<std::string> filtered;
    std::string keys;
    for (const char* key : row.modules) {
      const std::string path = src.path_of(key);
      TextRead r = src.read(path);
      if (!r.ok) {
        return fail_line("RUNTIME ERR ランタイムを読めません " + display_path(path) + ": " + error_to_string(r.error));
      }
      std::string text = filter_runtime_lines(r.text);
      // Checked after filtering, so a module holding nothing but comments fails too.
      if (trim_unicode_space(text).empty()) return fail_line("RUNTIME ERR ランタイムが空です " + display_path(path));
      filtered.push_back(std::move(text));
      if (!keys.empty()) keys += '+';
      keys += key;
    }
    const std::string block = runtime_block(filtered, row.boot);
    const std::string out = path_join(out_dir, row.output);
    // Atomic, so that a failed write never leaves a torn block for an
    // agent to paste.
    if (IoStatus st = write_file_atomic(out, block, fs); !st) {
      return fail_line("RUNTIME ERR 書込失敗 " + display_path(out) + ": " + error_to_string(st.error()));
    }
    append_maintenance_log("RUNTIME OK " + display_path(out) + " bytes=" + std::to_string(block.size()) +
                           " modules=" + keys);
  }
  return true;
}

int build_skill_runtime_task(const std::vector<std::string>& args, std::size_t pos) {
  auto value = [&](std::size_t i) -> std::optional<std::string> {
    // With "--x" and "out" after the switch, the first folder takes its default and the second is
    // still "out".
    if (i >= args.size() || args[i].rfind("--", 0) == 0) return std::nullopt;
    return args[i];
  };
  // The development tree: the executable lies two folders below the top.
  // Not normalised: the two ".." stay in the paths and in messages.
  const std::string top = path_join(path_join(exe_dir(), ".."), "..");
  const std::string folder = value(pos + 1).value_or(path_join(path_join(top, "frontend"), "runtime"));
  const std::string root = value(pos + 2).value_or(path_join(top, "zentrivo"));
  return build_runtime(folder_modules(folder), root) ? 0 : 1;
}

}  // namespace zvx::skill
