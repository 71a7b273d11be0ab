// Readable text of objects and of the operand stack, in the form of the
// PostScript `==` operator: 1 2.5 (text) /name name [1 2] {p} -dict-.
// Used by the runner and the tests; nested arrays are cut at kShowDepth and
// self-containing ones print "..." where they would repeat.
#pragma once

#include <string>

#include "ps/interp.h"

namespace zvx::eps {

inline constexpr int kShowDepth = 32;

std::string show_object(const PsObject& o);
// Bottom first, separated by single blanks.
std::string show_stack(const Interpreter& in);

}  // namespace zvx::eps
