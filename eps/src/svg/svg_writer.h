// SVG writer: the text formats shared by the painting writers (numbers, path
// data, colours) and the assembly of the finished document.
//
// The body and defs buffers are filled while the program runs (ps/canvas.h);
// this module only formats pieces and, at the end, wraps the two buffers
// into one document. Nothing written is changed afterwards, except by the
// colour calibration, which rewrites colour attributes in the finished text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ps/canvas.h"
#include "util/svg_number.h"

namespace zvx::eps {

inline constexpr const char* kSvgNamespace = "http://www.w3.org/2000/svg";

struct SvgDocument {
  std::string text;
  std::vector<std::string> notes;
};

// The d attribute: M x y, L x y, C x1 y1 x2 y2 x3 y3, Z, with nothing between
// segments.
std::string svg_path_data(unsigned decimals, const Path& segments);
void append_svg_path_data(std::string& out, unsigned decimals, const Path& segments);

// "#rrggbb": each channel clamped to 0..1 (NaN 0), ×255, rounded half away.
std::string svg_color(const Rgb& c);
std::string svg_color_bytes(unsigned r, unsigned g, unsigned b);

// Closes the groups still open and wraps defs and body; consumes the canvas.
SvgDocument finish_svg_document(SvgCanvas&& cv);

// A finished document with what the colour calibration reads of its canvas.
struct Drawing {
  SvgDocument doc;
  std::vector<PaintRecord> paint_records;
  std::vector<ClipPath> clip_paths;
  uint64_t elements = 0;  // fills and strokes written
};

// Takes the records out of the canvas, then finish_svg_document.
Drawing finish_drawing(SvgCanvas&& cv);

}  // namespace zvx::eps
