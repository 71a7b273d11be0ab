/*
 * Finds the skill resources by walking an ordered list of candidate folders and answering from the
 * first one that holds the wanted regular file. The two public commands only supply the candidate
 * list; the search functions take it as a parameter and do the work. A path answer is resolved and
 * cleaned for display, while a text answer carries the file's content.
 */
#include "skill/skill_text.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "core/app_data.h"
#include "core/os_error.h"
#include "icons/resources.h"
#include "skill/skill_io.h"

namespace zvx::skill {
namespace {

// realpath allocates its result with malloc, hence the free deleter. When it cannot resolve the
// path, the path is returned as given.
std::string canonical_or_same(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

bool is_compact_name(const std::string& name) {
  for (const char* n : kCompactNames) {
    if (name == n) return true;
  }
  return false;
}

}  // namespace

std::string strip_verbatim_prefix(std::string_view path) {
  constexpr std::string_view unc = "\\\\?\\UNC\\";
  constexpr std::string_view verbatim = "\\\\?\\";
  // The longer marker must be tested first, since it also begins with the shorter one; otherwise a
  // share path would keep a stray "UNC\" at its front.
  if (path.substr(0, unc.size()) == unc) return "\\\\" + std::string(path.substr(unc.size()));
  if (path.substr(0, verbatim.size()) == verbatim) return std::string(path.substr(verbatim.size()));
  return std::string(path);
}

Result<Json> skill_path_in(const std::vector<std::string>& candidates) {
  for (const std::string& dir : candidates) {
    // A folder without the file is passed over, so a later candidate can still answer.
    if (!is_regular_file(path_join(dir, "SKILL.md"))) continue;
    return Json(strip_verbatim_prefix(display_path(canonical_or_same(dir))));
  }
  return fail("Zentrivo スキル（zentrivo\\SKILL.md）が見つかりません");
}

Result<Json> compact_text_in(const std::vector<std::string>& candidates, const std::optional<std::string>& name) {
  const std::string file = name ? *name : "SKILL.md";
  // Only the three names, compared exactly: the page can read nothing else.
  if (!is_compact_name(file)) return fail("知らないファイル名です: " + quoted_path(file));
  for (const std::string& dir : candidates) {
    const std::string path = path_join(dir, file);
    if (!is_regular_file(path)) continue;
    TextRead r = read_text(path);
    if (!r.ok) return fail("読み取れません " + display_path(path) + ": " + error_to_string(r.error));
    return Json(std::move(r.text));
  }
  return fail("コンパクト版スキルが見つかりません（zentrivo_compact フォルダの " + file + "）。\n" +
              std::string(9, ' ') + "インストーラーに resources.zip を同梱し、--extract-resources で展開してください。");
}

Result<Json> zentrivo_skill_path() { return skill_path_in(resource_candidates("zentrivo")); }

Result<Json> zentrivo_compact_text(const std::optional<std::string>& name) {
  return compact_text_in(resource_candidates("zentrivo_compact"), name);
}

}  // namespace zvx::skill
