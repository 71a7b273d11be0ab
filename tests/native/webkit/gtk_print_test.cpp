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

// The set-up handed on after the dialog: a landscape page as an upright
// page of the turned size, margins where they were on the turned page.
TEST(GtkPageSetup, LandscapeIsHandedOnUpright) {
  GtkPageSetup* turned = new_gtk_page_setup(print_page_setup("b4", "landscape"));
  gtk_page_setup_set_top_margin(turned, 10, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(turned, 20, GTK_UNIT_MM);
  GtkPageSetup* upright = new_upright_page_setup(turned);
  ASSERT_NE(upright, nullptr);
  EXPECT_EQ(gtk_page_setup_get_orientation(upright), GTK_PAGE_ORIENTATION_PORTRAIT);
  EXPECT_NEAR(gtk_paper_size_get_width(gtk_page_setup_get_paper_size(upright), GTK_UNIT_MM), 364, 0.2);
  EXPECT_NEAR(gtk_paper_size_get_height(gtk_page_setup_get_paper_size(upright), GTK_UNIT_MM), 257, 0.2);
  // The paper's left edge is the turned page's top, its top edge the page's right.
  EXPECT_NEAR(gtk_page_setup_get_top_margin(upright, GTK_UNIT_MM), 20, 0.01);
  EXPECT_NEAR(gtk_page_setup_get_right_margin(upright, GTK_UNIT_MM), 10, 0.01);
  EXPECT_NEAR(gtk_page_setup_get_left_margin(upright, GTK_UNIT_MM), 14, 0.01);
  EXPECT_NEAR(gtk_page_setup_get_bottom_margin(upright, GTK_UNIT_MM), 14, 0.01);
  EXPECT_NEAR(gtk_page_setup_get_page_width(upright, GTK_UNIT_MM), gtk_page_setup_get_page_width(turned, GTK_UNIT_MM), 0.01);
  EXPECT_NEAR(gtk_page_setup_get_page_height(upright, GTK_UNIT_MM), gtk_page_setup_get_page_height(turned, GTK_UNIT_MM), 0.01);
  g_object_unref(upright);
  g_object_unref(turned);

  GtkPageSetup* portrait = new_gtk_page_setup(print_page_setup("a4", "portrait"));
  EXPECT_EQ(new_upright_page_setup(portrait), nullptr);  // nothing to turn
  g_object_unref(portrait);
}

}  // namespace
}  // namespace zvx
