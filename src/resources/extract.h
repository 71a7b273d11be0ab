// Unpacking the resource pack: `--extract-resources [zip] [dest]`.
//
// The pack replaces the five resource folders in dest, and nothing else:
// only entries below one of those folders are written. The run never
// leaves the installed folders half replaced:
// 1. the archive is opened and every entry checked first (readable, its
//    name safe, its size and compression ratio within the limits), so a
//    broken pack or a bomb is refused before anything is written;
// 2. the entries are unpacked into a staging folder beside the resource
//    folders (inside dest, so that renames replace them on one file system);
// 3. each folder the archive has entries for is swapped in by two renames;
//    a folder the archive has nothing for stays as it is. When a swap fails
//    the folders already swapped are put back, so every failure leaves the
//    installed folders as they were.
// Entry names are trusted only when they stay inside dest (no NUL, no drive
// or share prefix, no leading separator, never climbing above the start
// with ".." where both "/" and "\" separate components); link entries are
// refused too. Such entries are skipped without a message and never counted.
//
// Everything is reported through the maintenance log and the exit code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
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

/// What a pack may hold. Declared sizes are checked before anything is
/// written, and the bytes an entry really inflates to are held to its
/// declared size while it is written.
struct ExtractLimits {
  std::uint64_t entry_bytes = std::uint64_t(256) << 20;  // one file
  std::uint64_t total_bytes = std::uint64_t(1) << 30;    // all files
  std::uint64_t entries = 100000;
  // A file above ratio_floor bytes may inflate to at most `ratio` times its
  // compressed size (text compresses 3 to 10 times; bombs a thousand).
  std::uint64_t ratio = 200;
  std::uint64_t ratio_floor = std::uint64_t(1) << 20;
};

/// Installs the resource folders the archive holds into dest (see above);
/// the number of files written, or the message that names the failing
/// step. `note` gets one maintenance-log line per folder step and per
/// entry left out because it lies outside the resource folders.
Result<std::size_t> extract_resources_zip(const std::string& zip, const std::string& dest,
                                          const std::function<void(const std::string&)>& note = {},
                                          const ExtractLimits& limits = {});

/// The switch's task: 0 when the archive was unpacked, else 1.
int extract_resources(const std::vector<std::string>& args, std::size_t pos);

}  // namespace zvx::resources
