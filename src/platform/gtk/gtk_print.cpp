// The page set-up of the web views' prints (see gtk_print.h).
#include "platform/gtk/gtk_print.h"

#include <gtk/gtkunixprint.h>

#include <cmath>
#include <string>
#include <utility>

namespace zvx {
namespace {

using Current = std::function<std::optional<PrintPageSetup>()>;

GtkPaperSize* paper_size(const PrintPageSetup& s) {
  // A name GTK knows brings its own display name and matches the printers'
  // own paper lists; a size it reports otherwise would be a different paper.
  GtkPaperSize* known = gtk_paper_size_new(s.paper_name.c_str());
  if (known && std::abs(gtk_paper_size_get_width(known, GTK_UNIT_MM) - s.short_mm) < 0.5 &&
      std::abs(gtk_paper_size_get_height(known, GTK_UNIT_MM) - s.long_mm) < 0.5)
    return known;
  if (known) gtk_paper_size_free(known);
  return gtk_paper_size_new_custom(s.paper_name.c_str(), s.label.c_str(), s.short_mm, s.long_mm, GTK_UNIT_MM);
}

// WebKit's print dialog writes no output format into the print settings,
// and a print job without one asks for landscape pages to be drawn turned
// on portrait sheets; WebKit draws such turned pages blank. The set-up the
// dialog ends with (the document's, or what the user chose on its Page
// Setup tab) is therefore handed on upright: a portrait paper of the
// turned size, the same printable area and margins, nothing to turn.
void on_dialog_response(GtkDialog* dialog, gint response, gpointer) {
  if (response != GTK_RESPONSE_OK) return;
  auto* print_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  GtkPageSetup* chosen = gtk_print_unix_dialog_get_page_setup(print_dialog);
  if (!chosen) return;
  GtkPageSetup* upright = new_upright_page_setup(chosen);
  if (upright) {
    gtk_print_unix_dialog_set_page_setup(print_dialog, upright);
    g_object_unref(upright);
  }
}

// The dialog runs its own loop, where this idle call finds it open.
gboolean watch_dialog(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    if (!GTK_IS_PRINT_UNIX_DIALOG(l->data)) continue;
    if (g_object_get_data(G_OBJECT(l->data), "zvx-upright")) continue;
    g_object_set_data(G_OBJECT(l->data), "zvx-upright", GINT_TO_POINTER(1));
    g_signal_connect(l->data, "response", G_CALLBACK(&on_dialog_response), nullptr);
  }
  g_list_free(windows);
  return G_SOURCE_REMOVE;
}

// Runs before WebKit's own handler, which then opens the print dialog for
// the frame that asked to print (a handler that printed by itself could
// only print the whole view).
gboolean on_print(WebKitWebView*, WebKitPrintOperation* op, gpointer data) {
  const auto& current = *static_cast<Current*>(data);
  if (auto s = current()) {
    GtkPageSetup* setup = new_gtk_page_setup(*s);
    webkit_print_operation_set_page_setup(op, setup);
    g_object_unref(setup);
  }
  g_idle_add(&watch_dialog, nullptr);
  return FALSE;
}

}  // namespace

GtkPageSetup* new_gtk_page_setup(const PrintPageSetup& s) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper = paper_size(s);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_orientation(setup, s.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, s.margin_mm, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, s.margin_mm, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, s.margin_mm, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, s.margin_mm, GTK_UNIT_MM);
  return setup;
}

GtkPageSetup* new_upright_page_setup(GtkPageSetup* setup) {
  GtkPageOrientation o = gtk_page_setup_get_orientation(setup);
  if (o != GTK_PAGE_ORIENTATION_LANDSCAPE && o != GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE) return nullptr;
  // The paper getters answer for the page as turned (its width is the long
  // side); the margins stay on the paper's own edges. Turned to landscape,
  // the paper's bottom edge is the page's left one; to reverse landscape,
  // its top edge.
  const double w = gtk_page_setup_get_paper_width(setup, GTK_UNIT_MM);
  const double h = gtk_page_setup_get_paper_height(setup, GTK_UNIT_MM);
  const double ptop = gtk_page_setup_get_top_margin(setup, GTK_UNIT_MM);
  const double pbottom = gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_MM);
  const double pleft = gtk_page_setup_get_left_margin(setup, GTK_UNIT_MM);
  const double pright = gtk_page_setup_get_right_margin(setup, GTK_UNIT_MM);
  const bool reverse = o == GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE;
  const double left = reverse ? ptop : pbottom, right = reverse ? pbottom : ptop;
  const double top = reverse ? pright : pleft, bottom = reverse ? pleft : pright;
  GtkPaperSize* paper = gtk_page_setup_get_paper_size(setup);
  std::string name = std::string(gtk_paper_size_get_name(paper)) + "_landscape";
  GtkPaperSize* turned = gtk_paper_size_new_custom(name.c_str(), gtk_paper_size_get_display_name(paper), w, h, GTK_UNIT_MM);
  GtkPageSetup* out = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(out, turned);
  gtk_paper_size_free(turned);
  gtk_page_setup_set_orientation(out, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(out, top, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(out, bottom, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(out, left, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(out, right, GTK_UNIT_MM);
  return out;
}

void watch_prints(WebKitWebView* view, Current current) {
  g_signal_connect_data(view, "print", G_CALLBACK(&on_print), new Current(std::move(current)),
                        +[](gpointer data, GClosure*) { delete static_cast<Current*>(data); }, GConnectFlags(0));
}

}  // namespace zvx
