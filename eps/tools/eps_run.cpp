// eps-run: runs PostScript text through the interpreter and prints the
// final operand stack (bottom first, single blanks) or the error text.
//
//   eps-run [--step-limit N] -e TEXT
//   eps-run [--step-limit N] FILE
//
// N is a whole number of steps, in digits or in exponent form (2e7,
// 1.5E9); anything else is refused rather than read as its leading digits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ps/interp.h"
#include "ps/show.h"

namespace {

// The whole number `text` writes, in plain digits or as a decimal with an
// exponent ("1e10", "2.5E3"); false for anything else, for fractions
// ("1.5", "1e-1") and for values beyond 64 bits.
bool read_count(const std::string& text, uint64_t& out) {
  std::size_t i = 0;
  std::string digits;  // every mantissa digit, the fraction's included
  long long fraction = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) digits += text[i];
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fraction) digits += text[i];
  }
  if (digits.empty()) return false;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (exponent > 100000) return false;
      exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == start) return false;
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return false;
  // digits * 10^shift; a negative shift drops trailing zeros only.
  long long shift = exponent - fraction;
  while (shift < 0 && !digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++shift;
  }
  if (shift < 0 && !digits.empty()) return false;
  uint64_t value = 0;
  const auto times_ten_plus = [&value](unsigned d) {
    if (value > (UINT64_MAX - d) / 10) return false;
    value = value * 10 + d;
    return true;
  };
  for (char c : digits)
    if (!times_ten_plus(static_cast<unsigned>(c - '0'))) return false;
  for (; shift > 0 && value != 0; --shift)
    if (!times_ten_plus(0)) return false;
  out = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zvx::eps;
  std::string program;
  bool have_program = false;
  uint64_t step_limit = kDefaultStepLimit;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-e" && i + 1 < argc) {
      program = argv[++i];
      have_program = true;
    } else if (a == "--step-limit" && i + 1 < argc) {
      const std::string text = argv[++i];
      if (!read_count(text, step_limit)) {
        std::fprintf(stderr, "--step-limit には 0 以上の整数を指定してください（例: 20000000 や 2e7）: %s\n",
                     text.c_str());
        return 2;
      }
    } else if (!have_program) {
      std::ifstream f(a, std::ios::binary);
      if (!f) {
        std::fprintf(stderr, "%s: ファイルを開けません\n", a.c_str());
        return 2;
      }
      std::ostringstream ss;
      ss << f.rdbuf();
      program = ss.str();
      have_program = true;
    } else {
      have_program = false;
      break;
    }
  }
  if (!have_program) {
    std::fprintf(stderr, "使い方: eps-run [--step-limit N] (-e TEXT | FILE)\n");
    return 2;
  }
  Interpreter in;
  in.step_limit = step_limit;
  RunOutcome r = run_program(in, program);
  if (!r.ok) {
    std::cout << r.error << "\n";
    return 1;
  }
  std::cout << show_stack(in) << "\n";
  return 0;
}
