// Build-time joining of the editor page's scripts into one file.
//
// index.html lists about 150 scripts. A web view fetches each through the
// custom scheme (a round trip to the UI process per file) and compiles each
// as its own script, which costs several hundred milliseconds before the
// first paint on an ordinary machine. The scripts are written to be joined:
// each is one immediately invoked function that only adds members to ZVX, so
// their order is all that matters, and the join keeps it.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace zvx::embed {

struct PageBundle {
  std::string html;        // the page with its script run replaced by one tag
  std::string script;      // the scripts in page order, without comments (compact_script.h), in ASCII
                           // (ascii_script.h), ending in a map link
  std::string source_map;  // line-to-line map back to the original files
};

/// Joins the page's leading run of `<script src="…"></script>` lines (only
/// whitespace between them) into `script_path` (relative to the page).
/// `read` gives a file's text by its page-relative path, or nullopt.
/// Returns nullopt when the page has no such run; throws std::runtime_error
/// naming the file when one of its scripts cannot be read.
std::optional<PageBundle> bundle_page_scripts(const std::string& html, const std::string& script_path,
                                              const std::function<std::optional<std::string>(const std::string&)>& read);

}  // namespace zvx::embed
