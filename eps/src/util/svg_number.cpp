// The SVG number format (see svg_number.h).
#include "util/svg_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace zvx::eps {

namespace {

constexpr unsigned kFastDecimals = 9;
constexpr double kPowersOfTen[kFastDecimals + 1] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The fixed form through integers, for the usual few decimals and
// magnitudes: x·10^d is rounded to the nearest integer k, ties to even, as
// to_chars does, but on the exact product: fma gives the product's rounding
// error e exactly, and only when the rounded product lies exactly halfway
// between two integers can e move the result (the product is below 2^51,
// so its distance to k is exact and otherwise at most half an ulp short of
// a half). False when the number is outside the fast range.
bool append_fixed_fast(std::string& out, double x, unsigned decimals) {
  if (decimals > kFastDecimals) return false;
  const double scale = kPowersOfTen[decimals];
  const double p = x * scale;
  if (!(std::fabs(p) < 0x1p51)) return false;
  const double e = std::fma(x, scale, -p);
  double k = std::nearbyint(p);
  const double off = p - k;
  if (off == 0.5 && e > 0) k += 1;
  if (off == -0.5 && e < 0) k -= 1;
  if (k == 0) {  // also -0
    out += '0';
    return true;
  }
  uint64_t m = uint64_t(std::fabs(k));
  char digits[24];
  char* end = digits + sizeof digits;
  char* at = end;
  unsigned places = decimals;
  // The fraction's trailing zeros are not written. Each step divides once
  // and takes the digit as the remainder.
  for (; places > 0; --places) {
    const uint64_t q = m / 10;
    if (m - q * 10 != 0) break;
    m = q;
  }
  for (unsigned i = 0; i < places; ++i) {
    const uint64_t q = m / 10;
    *--at = char('0' + (m - q * 10));
    m = q;
  }
  if (places > 0) *--at = '.';
  do {
    const uint64_t q = m / 10;
    *--at = char('0' + (m - q * 10));
    m = q;
  } while (m > 0);
  if (k < 0) *--at = '-';
  out.append(at, size_t(end - at));
  return true;
}

}  // namespace

void append_svg_number(std::string& out, double x, unsigned decimals) {
  if (!std::isfinite(x)) {
    out += '0';
    return;
  }
  if (append_fixed_fast(out, x, decimals)) return;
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
