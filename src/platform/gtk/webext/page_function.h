// One function on the window of the program's own pages, as the web
// extension's text roads offer them: only top frames of our own scheme get
// it, so a document's frames and anything loaded from elsewhere never see
// it.
#pragma once
#include <webkit2/webkit-web-extension.h>

namespace zvx::webext {

/// The page-side shape of every such function: one argument and the
/// resolve and reject callbacks of the page's promise; `page_id` is the
/// WebKitWebPage id of the page that called.
using PageFunction = void (*)(JSCValue* arg, JSCValue* resolve, JSCValue* reject, gpointer page_id);

/// Whether the frame is the top frame of one of our own pages: the only
/// frames that get the functions.
bool is_own_top_frame(WebKitFrame* frame);

/// Puts `fn` on every new window object of our own top frames as `name`.
/// `name` must outlive the extension (a string literal).
void install_page_function(const char* name, PageFunction fn);

}  // namespace zvx::webext
