// SVG writer (see svg_writer.h).
#include "svg/svg_writer.h"

#include <cmath>

namespace zvx::eps {

// Formats paths and colours as SVG text and wraps a filled canvas into a finished document. Path
// numbers go through append_svg_number with the caller's decimals, and colours through
// channel_byte to two hex digits a channel. finish_drawing moves the paint records and clip paths
// out first; finish_svg_document then closes open groups, joins defs and body, and resets the
// canvas.
void append_svg_path_data(std::string& out, unsigned decimals, const Path& segments) {
  auto pt = [&](const Point& p) {
    append_svg_number(out, p.x, decimals);
    out += ' ';
    append_svg_number(out, p.y, decimals);
  };
  for (const PathSegment& s : segments) {
    switch (s.kind) {
      case SegKind::MoveTo: out += 'M'; pt(s.p1); break;
      case SegKind::LineTo: out += 'L'; pt(s.p1); break;
      case SegKind::CurveTo:
        out += 'C';
        pt(s.p1);
        out += ' ';
        pt(s.p2);
        out += ' ';
        pt(s.p3);
        break;
      case SegKind::ClosePath: out += 'Z'; break;
    }
  }
}

std::string svg_path_data(unsigned decimals, const Path& segments) {
  std::string s;
  append_svg_path_data(s, decimals, segments);
  return s;
}

std::string svg_color_bytes(unsigned r, unsigned g, unsigned b) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(7, '#');
  unsigned at = 1;
  // Masking keeps the low 8 bits, so kHex is indexed within 0..15; s[0] keeps its '#' and the
  // digits fill s[1] to s[6].
  for (unsigned v : {r & 0xFF, g & 0xFF, b & 0xFF}) s[at++] = kHex[v >> 4], s[at++] = kHex[v & 15];
  return s;
}

namespace {

unsigned channel_byte(double v) {
  if (!(v >= 0)) v = 0;  // NaN too
  if (v > 1) v = 1;
  // For example, 0.5 gives 127.5, which rounds to 128 and is written as 80.
  double s = std::round(v * 255.0);  // half away from zero
  if (s < 0) s = 0;
  if (s > 255) s = 255;
  return unsigned(s);
}

}  // namespace

std::string svg_color(const Rgb& c) {
  return svg_color_bytes(channel_byte(c.r), channel_byte(c.g), channel_byte(c.b));
}

SvgDocument finish_svg_document(SvgCanvas&& cv) {
  while (cv.open_groups > 0) close_svg_group(cv);
  const std::string w = format_svg_number(cv.page_width, cv.decimals);
  const std::string h = format_svg_number(cv.page_height, cv.decimals);
  SvgDocument doc;
  std::string& t = doc.text;
  t.reserve(cv.defs.size() + cv.body.size() + 256);
  t += "<svg xmlns=\"";
  t += kSvgNamespace;
  t += "\" width=\"" + w + "pt\" height=\"" + h + "pt\" viewBox=\"0 0 " + w + " " + h + "\">\n";
  if (!cv.defs.empty()) {
    t += "  <defs>\n";
    t += cv.defs;
    t += "  </defs>\n";
  }
  t += cv.body;
  t += "</svg>\n";
  doc.notes = std::move(cv.notes);
  cv = SvgCanvas{};
  return doc;
}

Drawing finish_drawing(SvgCanvas&& cv) {
  Drawing d;
  // The records and the counter must be taken before finish_svg_document, which replaces the
  // canvas with an empty one.
  d.paint_records = std::move(cv.paint_records);
  d.clip_paths = std::move(cv.clip_paths);
  d.elements = cv.element_counter;
  d.doc = finish_svg_document(std::move(cv));
  return d;
}

}  // namespace zvx::eps
