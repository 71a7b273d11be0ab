// The decisions of the main window's file drop target that need no display:
// which drags the shell takes from the web view, and the paths of a
// text/uri-list. GLib only, so they are tested without a display.
//
// File managers offer a dragged file as text/uri-list, and WebKitGTK hands
// such a drag to the page without any file (only the list and an HTML
// link), so the page can neither open it nor learn its path. The shell
// therefore takes a drag from another program when its URI list holds
// local files only; every other drag (text, HTML, links from a browser, the
// page's own drags of elements) goes on to the web view as before.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zvx {

/// The MIME type a file manager offers for dragged files.
inline constexpr const char* kUriListTarget = "text/uri-list";
/// The page event that carries dropped paths (the file-drop window's too).
inline constexpr const char* kFileDroppedEvent = "zvx:file-dropped";

/// What the shell does with a drag that has just reached the main window.
enum class DragClaim {
  Page,   ///< the web view handles it, the shell stays out
  Probe,  ///< ask for the URI list first: only local files make it the shell's
};

/// The first look at a drag: a drag started in this program (the page's
/// own drag and drop) or one that offers no URI list belongs to the page.
DragClaim first_look(bool from_this_program, const std::vector<std::string>& targets);

/// A text/uri-list read: the local files' paths in the page's form
/// (core/path_text.h: a name that is not UTF-8 travels escaped and comes
/// back as the same bytes), in list order.
struct UriListPaths {
  std::vector<std::string> paths;
  /// At least one entry, and every entry a local file: a file drag.
  bool only_files = false;
};

/// Reads a text/uri-list (RFC 2483: CRLF or LF lines, "#" comments). An
/// entry is a local file when it is a file: URI without a host, or with
/// "localhost" or this machine's name.
UriListPaths paths_of_uri_list(std::string_view text);

}  // namespace zvx
