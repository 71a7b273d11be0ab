// Document paper settings -> print page set-up (see print_page.h).
#include "platform/print_page.h"

#include <array>

namespace zvx {
namespace {

struct Paper {
  const char* key;
  const char* pwg;
  const char* label;
  double short_mm, long_mm;
};

// B5 and B4 are the Japanese series (182 x 257 and 257 x 364 mm), not ISO's.
constexpr std::array<Paper, 5> kPapers = {{
    {"a4", "iso_a4", "A4", 210, 297},
    {"a3", "iso_a3", "A3", 297, 420},
    {"b5", "jis_b5", "B5", 182, 257},
    {"b4", "jis_b4", "B4", 257, 364},
    {"letter", "na_letter", "Letter", 215.9, 279.4},
}};

}  // namespace

PrintPageSetup print_page_setup(const std::string& paper, const std::string& orientation) {
  const Paper* p = &kPapers[0];
  for (const Paper& q : kPapers)
    if (paper == q.key) p = &q;
  PrintPageSetup s;
  s.paper_name = p->pwg;
  s.label = p->label;
  s.short_mm = p->short_mm;
  s.long_mm = p->long_mm;
  s.landscape = orientation == "landscape";
  return s;
}

}  // namespace zvx
