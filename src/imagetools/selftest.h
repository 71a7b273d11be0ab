// The image tools' command-line self-tests, run by the switch dispatch
// before any window exists. Each takes the whole command line (index 0 is
// the executable), does its whole task (operands, output file, one-line
// report file "<output>.txt") and returns the process exit code:
//   0 done, 2 the operation failed, 3 the input could not be read.
// Nothing is printed and nothing goes to the maintenance log; failures to
// write the output or the report are ignored.
#pragma once
#include <string>
#include <vector>

namespace zvx {

/// --trace-selftest IN OUT [--remove-bg [TOL]] [--grayscale]
int trace_selftest_switch(const std::vector<std::string>& args);

/// --bg-selftest IN OUT [TOL]
int bg_selftest_switch(const std::vector<std::string>& args);

}  // namespace zvx
