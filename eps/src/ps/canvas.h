// SvgCanvas: the graphics state and SVG output of one page.
//
// The interpreter core owns one canvas as the first member of Interpreter
// and never reads it; the graphics operator families (gstate, path, paint,
// colour, device/font) do. This header is the graphics layer's to fill in:
// the core only needs the type to be movable and default-constructible.
#pragma once

namespace zvx::eps {

struct SvgCanvas {
};

}  // namespace zvx::eps
