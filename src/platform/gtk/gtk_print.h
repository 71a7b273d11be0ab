// The page set-up of the web views' prints.
//
// WebKitGTK lays a print out on the paper, orientation and margins of its
// print operation and ignores the page's @page rule; the operation starts
// with GTK's default (the locale's paper, portrait). Each print of a web
// view therefore starts from the set-up its page named before printing, so
// the print dialog opens with it chosen and the pages have its size.
#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>

#include "platform/print_page.h"

namespace zvx {

/// A new GTK page set-up with the paper, orientation and margins of `s`.
GtkPageSetup* new_gtk_page_setup(const PrintPageSetup& s);

/// The upright form of a landscape set-up: a portrait page of the turned
/// paper's size with the same margins; null for a set-up that is not turned.
GtkPageSetup* new_upright_page_setup(GtkPageSetup* setup);

/// Gives every print of `view` the set-up that `current` returns when the
/// print starts (nothing: the print engine's default).
void watch_prints(WebKitWebView* view, std::function<std::optional<PrintPageSetup>()> current);

}  // namespace zvx
