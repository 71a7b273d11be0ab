// Unpacking the resource pack: `--extract-resources [zip] [dest]`.
//
// The pack replaces the five resource folders in dest. The archive is
// opened and its central directory read before anything is deleted, so a
// missing or broken pack leaves the installed folders in place. Entry names
// are trusted only when they stay inside dest (no NUL, no drive or share
// prefix, no leading separator, never climbing above the start with ".."
// where both "/" and "\" separate components); link entries are refused
// too. Such entries are skipped without a message and never counted.
//
// Everything is reported through the maintenance log and the exit code.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zvx::resources {

/// The entry name as a relative path inside the target ("/" separated,
/// "." and ".." resolved; a trailing "/" kept for folder entries), or none
/// when the name could lead out of the target. "" for a name that resolves
/// to the target itself.
std::optional<std::string> safe_entry_name(std::string_view stored);

/// Unpacks every safe entry of the archive into dest; the number of files
/// written, or the message that names the failing step.
Result<std::size_t> extract_resources_zip(const std::string& zip, const std::string& dest);

/// The switch's task: 0 when the archive was unpacked, else 1.
int extract_resources(const std::vector<std::string>& args, std::size_t pos);

}  // namespace zvx::resources
