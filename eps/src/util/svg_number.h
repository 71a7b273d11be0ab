// The one number format of the SVG output: coordinates, widths, miter
// limits, dash values and the page size are all written through it.
#pragma once

#include <string>

namespace zvx::eps {

// Fixed-point with exactly `decimals` places (correctly rounded, ties to
// even), then trailing zeros and point removed; "-0" and non-finite give "0".
std::string format_svg_number(double x, unsigned decimals);
void append_svg_number(std::string& out, double x, unsigned decimals);

}  // namespace zvx::eps
