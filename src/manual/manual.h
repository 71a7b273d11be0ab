// The manual: HTML pages in the resource folder "manual", entry page
// "00_index.html", opened in the user's default browser; and the rewriting
// of its site-relative links for an installed copy (`--fix-manual-links`).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace zvx {
class Shell;
}

namespace zvx::manual {

/// The manual's site when no base is given on the command line; set at
/// configure time (ZVX_MANUAL_SITE), without a trailing "/".
const char* default_site();

/// The first "00_index.html" that is a file below one of the candidates, in
/// its canonical form when that can be formed; none when no candidate has it.
std::optional<std::string> find_manual_page(const std::vector<std::string>& candidates);

/// The `open_manual` command: hands the entry page to the default program.
Result<Json> open_manual(Shell& shell);

/// The text with its site-relative links made absolute: every `href="../../../`
/// becomes `href="<base>/`, then every remaining `href="../` becomes
/// `href="<base>/software/Zentrivox/`. `links` receives the number of
/// `href="../` starts in the original text.
std::string rewrite_manual_links(const std::string& text, const std::string& base, std::size_t& links);

/// The switch's task: 0 done, 1 failed.
int fix_manual_links(const std::vector<std::string>& args, std::size_t pos);

}  // namespace zvx::manual
