// Painting and clipping: where the drawing becomes SVG.
//
// fill, eofill and stroke write one path element each into the body; clip
// and eoclip write one clipPath into the defs and open one clipped group in
// the body. Every written element is also recorded (PaintRecord, ClipPath)
// for the colour calibration. Body lines are indented two blanks per open
// group plus two.
#include <algorithm>
#include <cmath>

#include "ps/canvas.h"
#include "ps/ops.h"
#include "svg/svg_writer.h"

namespace zvx::eps {

namespace {

// Clip tests compare with this slack in device units (points).
constexpr double kClipSlack = 0.05;

// A path of MoveTo and ClosePath segments alone draws nothing. The fill skips its element on this
// test; the stroke is looser and also lets through a moveto followed by a closepath.
bool has_drawing(const Path& p) {
  for (const PathSegment& s : p)
    if (s.kind == SegKind::LineTo || s.kind == SegKind::CurveTo) return true;
  return false;
}

void indent(SvgCanvas& cv) { cv.body.append(size_t(cv.open_groups) * 2 + 2, ' '); }

// Bounding box of the path's points, control points included.
std::optional<Rect> points_box(const Path& p) {
  // Stays empty until the first point arrives, so a path without points gives no box and callers
  // must test for it. A curve lies inside the hull of its control points, so the box may be larger
  // than the curve but never cuts into it.
  std::optional<Rect> box;
  auto add = [&](const Point& q) {
    if (!box) {
      box = Rect{q.x, q.y, q.x, q.y};
      return;
    }
    box->x0 = std::min(box->x0, q.x), box->x1 = std::max(box->x1, q.x);
    box->y0 = std::min(box->y0, q.y), box->y1 = std::max(box->y1, q.y);
  };
  for (const PathSegment& s : p) {
    if (s.kind == SegKind::ClosePath) continue;
    add(s.p1);
    // p1 and p2 of a curve are its control points and p3 its end; the other kinds that reach this
    // line carry only p1.
    if (s.kind == SegKind::CurveTo) add(s.p2), add(s.p3);
  }
  return box;
}

// An axis-aligned rectangle of 4 or 5 points, one subpath of straight lines,
// every point near a corner of `box`.
bool is_rect_of(const Path& p, const Rect& box) {
  size_t moves = 0, points = 0;
  for (const PathSegment& s : p) {
    if (s.kind == SegKind::CurveTo) return false;
    if (s.kind == SegKind::MoveTo) ++moves;
    if (s.kind != SegKind::ClosePath) {
      ++points;
      bool nx = std::fabs(s.p1.x - box.x0) <= kClipSlack || std::fabs(s.p1.x - box.x1) <= kClipSlack;
      bool ny = std::fabs(s.p1.y - box.y0) <= kClipSlack || std::fabs(s.p1.y - box.y1) <= kClipSlack;
      if (!nx || !ny) return false;
    }
  }
  // Four points are the corners with the last side left to the ClosePath or to the implicit close;
  // five are the corners plus an explicit line back to the start.
  return moves == 1 && (points == 4 || points == 5);
}

// NaN on either side compares false, so an edge that can't be compared keeps the clip from being
// skipped as a duplicate.
bool near(double a, double b) { return std::fabs(a - b) <= kClipSlack; }

// Counts elements in use, not the capacity the vectors hold, so held_bytes is an estimate. Call it
// after the record is complete, since it reads the final path, clip list and colour text.
size_t record_bytes(const PaintRecord& r) {
  return sizeof(PaintRecord) + r.path.size() * sizeof(PathSegment) + r.clips.size() * sizeof(uint32_t) + r.color.size();
}

}  // namespace

// Painting consumes the path: it is cleared even when nothing was written, and the current point
// goes with it, so a lineto straight after a fill raises nocurrentpoint.
void write_svg_fill(SvgCanvas& cv, bool even_odd) {
  GraphicsState& gs = cv.state;
  if (has_drawing(gs.path)) {
    std::string color = svg_color(gs.color);
    indent(cv);
    cv.body += "<path d=\"";
    append_svg_path_data(cv.body, cv.decimals, gs.path);
    cv.body += "\" fill=\"";
    cv.body += color;
    cv.body += even_odd ? "\" fill-rule=\"evenodd\"/>\n" : "\"/>\n";
    ++cv.element_counter;
    if (cv.record_paints) {
      // The record needs the path before path_clear empties it below, and the colour string may be
      // moved only now that the body has its copy. A fill has no width, hence the 0.
      cv.paint_records.push_back({PaintRecord::Kind::Fill, 0, gs.path, std::move(color), gs.active_clips, even_odd});
      cv.held_bytes += record_bytes(cv.paint_records.back());
    }
  }
  path_clear(gs);
}

// Only an empty path or a lone moveto is dropped here. A moveto with a closepath has two segments
// and is still written, as a zero-length subpath.
void write_svg_stroke(SvgCanvas& cv) {
  GraphicsState& gs = cv.state;
  if (!has_drawing(gs.path) && gs.path.size() <= 1) {
    path_clear(gs);
    return;
  }
  const Matrix& m = gs.ctm;
  // SVG gets one width for the whole element, so the CTM is reduced to the square root of its area
  // scale. Scaling by 2 across and 8 up gives s = sqrt(16) = 4, and a line width of 3 becomes 12.
  const double s = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
  double w = gs.line_width * s;
  // The test is negated because NaN fails every comparison; a plain w < minimum would let it
  // through into the output.
  if (!(w >= cv.min_stroke_width)) w = cv.min_stroke_width;  // NaN too
  std::string color = svg_color(gs.color);
  std::string& b = cv.body;
  indent(cv);
  b += "<path d=\"";
  append_svg_path_data(b, cv.decimals, gs.path);
  b += "\" fill=\"none\" stroke=\"";
  b += color;
  b += "\" stroke-width=\"";
  append_svg_number(b, w, cv.decimals);
  b += '"';
  // Other cap values write nothing and so get SVG's default, the butt cap.
  if (gs.line_cap == 1) b += " stroke-linecap=\"round\"";
  else if (gs.line_cap == 2) b += " stroke-linecap=\"square\"";
  // The miter limit matters only for miter joins, so it is looked at once round and bevel are
  // ruled out. SVG's default limit is 4, which is why that value is left out.
  if (gs.line_join == 1) b += " stroke-linejoin=\"round\"";
  else if (gs.line_join == 2) b += " stroke-linejoin=\"bevel\"";
  else if (std::fabs(gs.miter_limit - 4) > 1e-9) {
    b += " stroke-miterlimit=\"";
    append_svg_number(b, gs.miter_limit, cv.decimals);
    b += '"';
  }
  // A dash array with no positive entry, including an empty one, is drawn as a solid line, and its
  // offset is then dropped as well.
  bool dashed = false;
  for (double d : gs.dash) dashed = dashed || d > 0;
  if (dashed) {
    b += " stroke-dasharray=\"";
    for (size_t i = 0; i < gs.dash.size(); ++i) {
      if (i) b += ' ';
      // Dashes use the same scale as the width, so their proportion to the line survives the CTM.
      append_svg_number(b, gs.dash[i] * s, cv.decimals);
    }
    b += '"';
    if (gs.dash_offset != 0 || std::isnan(gs.dash_offset)) {
      b += " stroke-dashoffset=\"";
      append_svg_number(b, gs.dash_offset * s, cv.decimals);
      b += '"';
    }
  }
  b += "/>\n";
  ++cv.element_counter;
  if (cv.record_paints) {
    // Records the width as written, in device units and after the minimum was applied, not the one
    // from the graphics state.
    cv.paint_records.push_back({PaintRecord::Kind::Stroke, w, gs.path, std::move(color), gs.active_clips, false});
    cv.held_bytes += record_bytes(cv.paint_records.back());
  }
  path_clear(gs);
}

// Leaves the current path in place, unlike the painting functions, so a program can clip and then
// fill the same path. A caller that wants it gone clears it itself. The group opened here is still
// open on return.
void write_svg_clip(SvgCanvas& cv, bool even_odd) {
  GraphicsState& gs = cv.state;
  // Both shortcuts below need a box, so an empty path passes them by and still gets its clipPath
  // and group.
  const std::optional<Rect> box = points_box(gs.path);
  // A rectangle over the whole page clips nothing.
  if (box && box->x0 <= kClipSlack && box->y0 <= kClipSlack && box->x1 >= cv.page_width - kClipSlack &&
      box->y1 >= cv.page_height - kClipSlack && is_rect_of(gs.path, *box))
    return;
  // Nor does the rectangle that the clip region already is.
  const Rect& cb = gs.clip_box;
  if (box && near(box->x0, cb.x0) && near(box->y0, cb.y0) && near(box->x1, cb.x1) && near(box->y1, cb.y1) &&
      is_rect_of(gs.path, *box))
    return;
  // The number is taken only after the shortcuts, so skipped clips use up no ids.
  const std::string id = "c" + std::to_string(++cv.clip_counter);
  cv.defs += "    <clipPath id=\"" + id + "\"><path d=\"";
  append_svg_path_data(cv.defs, cv.decimals, gs.path);
  cv.defs += even_odd ? "\" clip-rule=\"evenodd\"/></clipPath>\n" : "\"/></clipPath>\n";
  // Indent before open_groups is raised: the opening tag belongs at the parent's depth and only
  // later lines go one level deeper.
  indent(cv);
  cv.body += "<g clip-path=\"url(#" + id + ")\">\n";
  ++cv.open_groups;
  if (cv.record_paints) {
    cv.clip_paths.push_back({gs.path, even_odd});
    cv.held_bytes += sizeof(ClipPath) + gs.path.size() * sizeof(PathSegment);
    // Clips are kept as indexes into clip_paths, which stay valid when that vector grows. Each
    // paint record stores this list, so it names the clips in force when the element was written.
    gs.active_clips.push_back(uint32_t(cv.clip_paths.size() - 1));
  }
  if (box) {
    // Narrows the box to the overlap: edges 0 to 100 met by 20 to 150 leave 20 to 100. cb refers
    // to the very box being assigned, but the new value is built in full first, so all four edges
    // are read from the old one.
    gs.clip_box = {std::max(cb.x0, box->x0), std::max(cb.y0, box->y0), std::min(cb.x1, box->x1),
                   std::min(cb.y1, box->y1)};
  }
}

namespace {

// One rectangle in user space. Width and height may be negative, as the corners come from plain
// addition.
struct RectArg {
  double x, y, w, h;
};

// Takes either one array holding any number of rectangles or four plain numbers. `top` refers into
// the stack, so it must not be used after the array is moved out and popped.
Popped<std::vector<RectArg>> pop_rects(Interpreter& in) {
  using R = Popped<std::vector<RectArg>>;
  if (in.ostack.empty()) return {{}, raise(PsError::stackunderflow)};
  std::vector<RectArg> out;
  const PsObject& top = in.ostack.back();
  if (top.tag == Tag::String) return {{}, unsupported("rect 系の数値文字列引数")};
  if (top.is_array_like()) {
    PsObject arr = std::move(in.ostack.back());
    in.ostack.pop_back();
    std::vector<double> nums;
    for (const PsObject& e : arr.elems())
      if (e.is_number()) nums.push_back(e.as_double());
    // Numbers are taken in fours and a remainder is ignored: ten numbers give two rectangles.
    for (size_t i = 0; i + 4 <= nums.size(); i += 4) out.push_back({nums[i], nums[i + 1], nums[i + 2], nums[i + 3]});
    return R{std::move(out), {}};
  }
  double v[4];
  // The height is on top of the stack, so the slots fill from the last to the first.
  for (int i = 3; i >= 0; --i) {
    auto x = pop_number(in);
    if (!x.ok()) return {{}, std::move(x.flow)};
    v[i] = x.value;
  }
  out.push_back({v[0], v[1], v[2], v[3]});
  return R{std::move(out), {}};
}

// Each corner goes through the CTM by itself, so a rotated or skewed matrix gives a parallelogram
// and not an upright box.
void append_rects(GraphicsState& gs, const std::vector<RectArg>& rects) {
  for (const RectArg& r : rects) {
    path_moveto(gs, gs.ctm.apply({r.x, r.y}));
    path_lineto(gs, gs.ctm.apply({r.x + r.w, r.y}));
    path_lineto(gs, gs.ctm.apply({r.x + r.w, r.y + r.h}));
    path_lineto(gs, gs.ctm.apply({r.x, r.y + r.h}));
    gs.path.push_back({SegKind::ClosePath, {}, {}, {}});
    gs.current_point = gs.ctm.apply({r.x, r.y});
  }
}

// Paints rectangles without disturbing the current path.
template <bool Stroke>
Flow rect_paint(Interpreter& in) {
  // An array above a number can only be the matrix here; an array with no number under it holds
  // the rectangles and must stay for pop_rects.
  if (Stroke && in.ostack.size() >= 2 && in.ostack.back().is_array_like() && in.ostack[in.ostack.size() - 2].is_number())
    in.ostack.pop_back();  // the optional matrix: no effect on the stroke
  // The operands are read before the path is touched, so a failure here returns with the current
  // path intact.
  PS_TRY(rects, pop_rects(in));
  GraphicsState& gs = in.canvas.state;
  // The writers take their path from the graphics state and clear it, along with both points, so
  // all three are set aside and put back afterwards. path_clear also brings the moved-from path to
  // a known empty state.
  Path saved = std::move(gs.path);
  auto cp = gs.current_point, sp = gs.subpath_start;
  path_clear(gs);
  append_rects(gs, rects);
  if (Stroke) write_svg_stroke(in.canvas);
  else write_svg_fill(in.canvas, false);
  gs.path = std::move(saved);
  gs.current_point = cp;
  gs.subpath_start = sp;
  return {};
}

// Clears the path before and after: the first keeps an earlier path out of the clip, the second is
// needed because write_svg_clip leaves the rectangles behind.
Flow op_rectclip(Interpreter& in) {
  PS_TRY(rects, pop_rects(in));
  GraphicsState& gs = in.canvas.state;
  path_clear(gs);
  append_rects(gs, rects);
  write_svg_clip(in.canvas, false);
  path_clear(gs);
  return {};
}

// Yields the bounding box of the clip region, not its exact outline. The box is already in device
// space, so the CTM is not applied. A clip right after this normally matches clip_box and adds no
// group.
Flow op_clippath(Interpreter& in) {
  GraphicsState& gs = in.canvas.state;
  const Rect b = gs.clip_box;
  gs.path = {{SegKind::MoveTo, {b.x0, b.y0}, {}, {}},
             {SegKind::LineTo, {b.x1, b.y0}, {}, {}},
             {SegKind::LineTo, {b.x1, b.y1}, {}, {}},
             {SegKind::LineTo, {b.x0, b.y1}, {}, {}},
             {SegKind::ClosePath, {}, {}, {}}};
  gs.current_point = gs.subpath_start = Point{b.x0, b.y0};
  return {};
}

Flow op_clip(Interpreter& in) {
  write_svg_clip(in.canvas, false);
  return {};
}
Flow op_eoclip(Interpreter& in) {
  write_svg_clip(in.canvas, true);
  return {};
}
Flow op_fill(Interpreter& in) {
  write_svg_fill(in.canvas, false);
  return {};
}
Flow op_eofill(Interpreter& in) {
  write_svg_fill(in.canvas, true);
  return {};
}
Flow op_stroke(Interpreter& in) {
  write_svg_stroke(in.canvas);
  return {};
}

constexpr OperatorEntry kRows[] = {
    {"clippath", op_clippath},
    {"clip", op_clip},
    {"eoclip", op_eoclip},
    {"initclip", op_no_effect},
    {"rectclip", op_rectclip},
    {"rectfill", rect_paint<false>},
    {"rectstroke", rect_paint<true>},
    {"fill", op_fill},
    {"eofill", op_eofill},
    {"stroke", op_stroke},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const OperatorEntry> ops_paint() { return kRows; }

}  // namespace zvx::eps
