// The page set-up a print starts with, from the document's paper settings.
//
// The print engine lays the page out on the paper and margins of the print
// operation and ignores the document's @page rule, so the print road hands
// it the same paper, orientation and margins that rule names. The paper
// table mirrors the page's paper table (document/paper.js): the same keys,
// the same sizes, and a key it does not know counts as A4 there too.
#pragma once
#include <string>

namespace zvx {

/// The margin on every side of every paper, as the @page rule writes it.
inline constexpr double kPrintMarginMm = 14.0;

struct PrintPageSetup {
  std::string paper_name;  // the PWG name of the paper ("iso_a4"), as print dialogs list it
  std::string label;       // shown for the paper when the dialog does not know the name
  double short_mm = 0;     // the paper's sides, before the orientation turns it
  double long_mm = 0;
  bool landscape = false;
  double margin_mm = kPrintMarginMm;
  bool operator==(const PrintPageSetup&) const = default;
};

/// The page set-up for a document's `paper` key and `orientation`
/// ("landscape"; any other value is portrait).
PrintPageSetup print_page_setup(const std::string& paper, const std::string& orientation);

}  // namespace zvx
