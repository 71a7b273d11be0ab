// Build-time joining of the editor page's scripts into two files.
//
// index.html lists about 150 scripts. A web view fetches each through the
// custom scheme (a round trip to the UI process per file) and compiles each
// as its own script, which costs several hundred milliseconds before the
// first paint on an ordinary machine. The scripts are written to be joined:
// each is one immediately invoked function that only adds members to ZVX, so
// their order is all that matters, and the join keeps it.
//
// The page names its scripts in two runs of tags. The first run is what the
// first screen needs; it becomes one tag of the joined start script, named
// by a preload link at the head's start too, so that its fetch begins before
// the stylesheets' (its tag stands at the end of the body). The
// second run (each tag marked `data-zvx-later`: what only a user's command
// opens, the dialogs, part editors and importers) becomes a second joined
// script that the page runs once it is ready, so that its compile and run
// are off the start; the page's tag for it is a preload link, which has it
// fetched while the start goes on.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace zvx::embed {

struct JoinedScript {
  std::string script;      // the scripts in page order, without comments (compact_script.h), in ASCII
                           // (ascii_script.h), ending in a map link
  std::string source_map;  // line-to-line map back to the original files
};

struct PageBundle {
  std::string html;                  // the page with each run of script tags replaced by one tag
  JoinedScript start;                // the first run, served at script_path
  std::optional<JoinedScript> later; // the run marked data-zvx-later, served at later_path
};

/// Joins the page's first run of `<script src="…"></script>` lines (only
/// whitespace between them) into `script_path`, and the run of
/// `<script src="…" data-zvx-later></script>` lines after it, if any, into
/// `later_path` (both relative to the page). `read` gives a file's text by
/// its page-relative path, or nullopt. Returns nullopt when the page has no
/// script tags; throws std::runtime_error naming the file when one of its
/// scripts cannot be read, or naming the tag when a marked tag stands
/// outside the marked run.
std::optional<PageBundle> bundle_page_scripts(const std::string& html, const std::string& script_path,
                                              const std::string& later_path,
                                              const std::function<std::optional<std::string>(const std::string&)>& read);

}  // namespace zvx::embed
