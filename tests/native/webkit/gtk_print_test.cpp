// The GTK page set-up built from the document's paper settings.
#include "platform/gtk/gtk_print.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zvx {
namespace {

TEST(GtkPageSetup, GtkKnowsEveryPaperAndTurnsItForLandscape) {
  for (const char* paper : {"a4", "a3", "b5", "b4", "letter"}) {
    for (const char* orientation : {"portrait", "landscape"}) {
      SCOPED_TRACE(std::string(paper) + " " + orientation);
      const PrintPageSetup s = print_page_setup(paper, orientation);
      GtkPageSetup* setup = new_gtk_page_setup(s);
      GtkPaperSize* size = gtk_page_setup_get_paper_size(setup);
      // GTK's own paper of that name, not a custom size made up here.
      EXPECT_STREQ(gtk_paper_size_get_name(size), s.paper_name.c_str());
      EXPECT_FALSE(gtk_paper_size_is_custom(size));
      const bool landscape = s.landscape;
      EXPECT_EQ(gtk_page_setup_get_orientation(setup),
                landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
      const double w = gtk_page_setup_get_paper_width(setup, GTK_UNIT_MM);
      const double h = gtk_page_setup_get_paper_height(setup, GTK_UNIT_MM);
      EXPECT_NEAR(w, landscape ? s.long_mm : s.short_mm, 0.2);
      EXPECT_NEAR(h, landscape ? s.short_mm : s.long_mm, 0.2);
      EXPECT_NEAR(gtk_page_setup_get_top_margin(setup, GTK_UNIT_MM), 14, 0.01);
      EXPECT_NEAR(gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_MM), 14, 0.01);
      EXPECT_NEAR(gtk_page_setup_get_left_margin(setup, GTK_UNIT_MM), 14, 0.01);
      EXPECT_NEAR(gtk_page_setup_get_right_margin(setup, GTK_UNIT_MM), 14, 0.01);
      // The printable area is the @page rule's: the paper less 14 mm a side.
      EXPECT_NEAR(gtk_page_setup_get_page_width(setup, GTK_UNIT_MM), w - 28, 0.2);
      g_object_unref(setup);
    }
  }
}

}  // namespace
}  // namespace zvx
