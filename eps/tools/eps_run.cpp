// eps-run: runs PostScript text through the interpreter and prints the
// final operand stack (bottom first, single blanks) or the error text.
//
//   eps-run [--step-limit N] -e TEXT
//   eps-run [--step-limit N] FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ps/interp.h"
#include "ps/show.h"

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
      step_limit = std::strtoull(argv[++i], nullptr, 10);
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
