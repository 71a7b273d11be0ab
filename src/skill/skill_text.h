// The commands that hand the AI skill pack to the page: the folder of the
// full skill (for agents that read local files) and the texts of the
// compact skill (for web chats that read nothing local).
//
// Both look in the resource candidates (development tree, installed
// resource folder, beside the executable; icons/resources.h) and never
// change anything on disk.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace zvx::skill {

/// The compact skill files the page may read; nothing else is served.
inline constexpr const char* kCompactNames[] = {"SKILL.md", "SKILL_parts.md", "SKILL_diagrams.md"};

/// The ordinary form of an extended-length Windows path: "\\?\UNC\srv\x"
/// becomes "\\srv\x", "\\?\C:\x" becomes "C:\x"; anything else (and the
/// markers in other letter cases) is returned unchanged.
std::string strip_verbatim_prefix(std::string_view path);

/// The first candidate folder (each the skill folder's path) that holds
/// SKILL.md as a file, canonical where possible.
Result<Json> skill_path_in(const std::vector<std::string>& candidates);

/// The text of one compact skill file from the first candidate that holds
/// it (a read failure there is final). `name` missing means "SKILL.md".
Result<Json> compact_text_in(const std::vector<std::string>& candidates, const std::optional<std::string>& name);

/// zentrivo_skill_path: skill_path_in over the candidates of "zentrivo".
Result<Json> zentrivo_skill_path();

/// zentrivo_compact_text: compact_text_in over those of "zentrivo_compact".
Result<Json> zentrivo_compact_text(const std::optional<std::string>& name);

}  // namespace zvx::skill
