// Test helper: run PostScript on a fresh canvas and look at what it drew.
#pragma once

#include <string>

#include "ps/interp.h"
#include "ps/show.h"
#include "svg/svg_writer.h"

namespace zvx::eps::test {

struct Drawn {
  std::string error;  // empty on success
  std::string stack;  // the operand stack as == text
  SvgCanvas canvas;   // the canvas after the run (groups still open)
  std::string svg;    // the finished document
};

inline Drawn draw(const std::string& program, double llx = 0, double lly = 0, double urx = 100, double ury = 100) {
  Interpreter in(make_canvas(llx, lly, urx, ury));
  RunOutcome r = run_program(in, program);
  Drawn d;
  if (!r.ok) d.error = r.error;
  d.stack = show_stack(in);
  d.canvas = in.canvas;
  d.svg = finish_svg_document(std::move(in.canvas)).text;
  return d;
}

// The body lines of the finished document between the svg tags.
inline std::string body_of(const std::string& program) {
  Drawn d = draw(program);
  return d.error.empty() ? d.canvas.body : "! " + d.error;
}

}  // namespace zvx::eps::test
