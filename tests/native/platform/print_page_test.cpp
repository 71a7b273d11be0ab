// The page set-up a print starts with, from the document's paper settings.
#include "platform/print_page.h"

#include <gtest/gtest.h>

namespace zvx {
namespace {

TEST(PrintPageSetup, EveryPaperKeyInBothOrientations) {
  struct Case {
    const char* paper;
    const char* orientation;
    PrintPageSetup want;
  };
  const Case cases[] = {
      {"a4", "portrait", {"iso_a4", "A4", 210, 297, false, 14}},
      {"a4", "landscape", {"iso_a4", "A4", 210, 297, true, 14}},
      {"a3", "portrait", {"iso_a3", "A3", 297, 420, false, 14}},
      {"a3", "landscape", {"iso_a3", "A3", 297, 420, true, 14}},
      // The Japanese B series, as the page's paper table measures it.
      {"b5", "portrait", {"jis_b5", "B5", 182, 257, false, 14}},
      {"b5", "landscape", {"jis_b5", "B5", 182, 257, true, 14}},
      {"b4", "portrait", {"jis_b4", "B4", 257, 364, false, 14}},
      {"b4", "landscape", {"jis_b4", "B4", 257, 364, true, 14}},
      {"letter", "portrait", {"na_letter", "Letter", 215.9, 279.4, false, 14}},
      {"letter", "landscape", {"na_letter", "Letter", 215.9, 279.4, true, 14}},
      // A key outside the table is A4; any orientation but "landscape" is portrait.
      {"", "landscape", {"iso_a4", "A4", 210, 297, true, 14}},
      {"A4", "portrait", {"iso_a4", "A4", 210, 297, false, 14}},
      {"legal", "", {"iso_a4", "A4", 210, 297, false, 14}},
      {"a3", "Landscape", {"iso_a3", "A3", 297, 420, false, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.paper) + " " + c.orientation);
    EXPECT_EQ(print_page_setup(c.paper, c.orientation), c.want);
  }
}

}  // namespace
}  // namespace zvx
