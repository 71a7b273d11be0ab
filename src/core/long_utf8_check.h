// The UTF-8 check of a long text handed over whole (a document of tens of
// megabytes being saved): a SIMD validator on several threads at once.
// Its pages are mapped as the check reads them, so the threads share that
// work too.
#pragma once
#include <cstddef>
#include <string_view>

namespace zvx {

/// Same answer as is_valid_utf8 (utf8.h), at several times its speed for
/// long texts; short ones are checked on the calling thread.
bool is_valid_long_utf8(std::string_view bytes);

/// The check in `parts` parts of about equal length, each on a thread of
/// its own but the first. Each part begins where a character may begin, so
/// the whole is valid exactly when every part is.
bool is_valid_utf8_in_parts(std::string_view bytes, unsigned parts);

}  // namespace zvx
