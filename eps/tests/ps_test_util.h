// Test helper: run PostScript text in a fresh interpreter.
#pragma once

#include <string>

#include "ps/interp.h"
#include "ps/show.h"

namespace zvx::eps::test {

// The final stack as `==` text, or "! " and the error text.
inline std::string run(const std::string& program, uint64_t step_limit = kDefaultStepLimit) {
  Interpreter in;
  in.step_limit = step_limit;
  RunOutcome r = run_program(in, program);
  if (!r.ok) return "! " + r.error;
  return show_stack(in);
}

// The error text (with "! ") and the stack left at the failure.
inline std::string run_with_stack(const std::string& program) {
  Interpreter in;
  RunOutcome r = run_program(in, program);
  return (r.ok ? std::string("ok") : "! " + r.error) + " | " + show_stack(in);
}

struct Case {
  const char* program;
  const char* expected;
};

}  // namespace zvx::eps::test
