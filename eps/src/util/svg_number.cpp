// The SVG number format (see svg_number.h).
#include "util/svg_number.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace zvx::eps {

void append_svg_number(std::string& out, double x, unsigned decimals) {
  if (!std::isfinite(x)) {
    out += '0';
    return;
  }
  // to_chars in fixed form is exact: the decimal nearest to the double's
  // exact value, a tie going to the even digit. 400 bytes hold any double
  // (309 integer digits) at the small precisions used in practice.
  char small[400];
  std::string big;
  char* first = small;
  char* last = small + sizeof small;
  std::to_chars_result r = std::to_chars(first, last, x, std::chars_format::fixed, int(decimals));
  if (r.ec != std::errc()) {
    big.resize(size_t(decimals) + 330);
    first = big.data();
    last = first + big.size();
    r = std::to_chars(first, last, x, std::chars_format::fixed, int(decimals));
    if (r.ec != std::errc()) {
      out += '0';
      return;
    }
  }
  char* end = r.ptr;
  if (decimals > 0) {
    while (end > first && end[-1] == '0') --end;
    if (end > first && end[-1] == '.') --end;
  }
  std::string_view t(first, size_t(end - first));
  if (t == "-0") t = "0";
  out += t;
}

std::string format_svg_number(double x, unsigned decimals) {
  std::string s;
  append_svg_number(s, x, decimals);
  return s;
}

}  // namespace zvx::eps
