// Path construction: the current path of the live graphics state.
//
// Every coordinate goes through the CTM when it is given, so the path holds
// device-space segments only. Arcs become cubic Béziers of at most 90 degrees
// each at once; the path knows MoveTo, LineTo, CurveTo and ClosePath only.
// A trailing MoveTo is replaced by the next one, so consecutive movetos
// leave only the last.
#include <algorithm>
#include <cmath>

#include "ps/canvas.h"
#include "ps/ops.h"

namespace zvx::eps {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
// An arc winds at most this many turns plus the remainder of its sweep: a
// circle drawn over and over paints nothing new, and the bound keeps both
// the winding loop and the piece count small for absurd angles.
constexpr double kMaxArcTurns = 2;

}  // namespace

// Takes a device point, so callers apply the CTM first. The start is kept apart from the current
// point because closepath has to return to it after any number of segments.
void path_moveto(GraphicsState& gs, Point device) {
  if (!gs.path.empty() && gs.path.back().kind == SegKind::MoveTo) gs.path.pop_back();
  gs.path.push_back({SegKind::MoveTo, device, {}, {}});
  gs.current_point = device;
  gs.subpath_start = device;
}

// Does not check for a current point; callers must have one or use path_moveto, as append_arc
// does.
void path_lineto(GraphicsState& gs, Point device) {
  gs.path.push_back({SegKind::LineTo, device, {}, {}});
  gs.current_point = device;
}

// The two points are reset as well as the segments, because an empty current_point is how the
// other operators know to raise nocurrentpoint.
void path_clear(GraphicsState& gs) {
  gs.path.clear();
  gs.current_point.reset();
  gs.subpath_start.reset();
}

// The current point is stored in device space and mapped back through the CTM of this moment, so
// it reads differently after the matrix changes. With a scale of 2, device (20, 10) gives (10, 5).
// A matrix that can't be inverted gives nothing, which callers report like a missing point.
std::optional<Point> user_position(const GraphicsState& gs) {
  if (!gs.current_point) return std::nullopt;
  auto inv = matrix_invert(gs.ctm);
  if (!inv) return std::nullopt;
  return inv->apply(*gs.current_point);
}

// Takes user coordinates, unlike path_lineto. Mapping only the control points is exact, since an
// affine map of a Bézier curve is the curve of the mapped points.
Flow append_curve(GraphicsState& gs, Point u1, Point u2, Point u3) {
  if (!gs.current_point) return raise(PsError::nocurrentpoint);
  Point d3 = gs.ctm.apply(u3);
  gs.path.push_back({SegKind::CurveTo, gs.ctm.apply(u1), gs.ctm.apply(u2), d3});
  gs.current_point = d3;
  return {};
}

// Centre, radius and the angles in degrees are all in user space, so an uneven CTM turns the
// circle into an ellipse. Infinite or NaN angles skip the normalising and end up as a single
// piece.
Flow append_arc(Interpreter& in, double x, double y, double r, double a1, double a2, bool ccw) {
  GraphicsState& gs = in.canvas.state;
  a1 *= kDegreesToRadians;
  a2 *= kDegreesToRadians;
  if (std::isfinite(a1) && std::isfinite(a2)) {
    // Bring a2 to the arc's side of a1 one turn at a time, as PostScript
    // does; a start more than a few turns away is brought within one turn
    // at once (adding 2π to a huge angle would change nothing and loop); a
    // whole number of turns away lands on a1 itself, as the loop would.
    if (ccw && a1 > a2) {
      // From 2000 to 100 degrees counterclockwise the gap is 1900, more than four turns, with
      // remainder 100. So a2 becomes 2000 + 260 = 2260, the first angle past a1 that points the
      // same way as 100.
      if ((a1 - a2) / kTwoPi > 4) {
        const double rem = std::fmod(a1 - a2, kTwoPi);
        a2 = rem == 0 ? a1 : a1 + (kTwoPi - rem);
      }
      while (a1 > a2) a2 += kTwoPi;
    } else if (!ccw && a1 < a2) {
      // The clockwise mirror: a2 ends up at or below a1.
      if ((a2 - a1) / kTwoPi > 4) {
        const double rem = std::fmod(a2 - a1, kTwoPi);
        a2 = rem == 0 ? a1 : a1 - (kTwoPi - rem);
      }
      while (a1 < a2) a2 -= kTwoPi;
    }
    // A sweep of 1500 degrees becomes 60 + 720 = 780: the arc ends at the same point but needs
    // about half the pieces. copysign keeps the direction.
    double sweep = a2 - a1;
    if (std::fabs(sweep) > kMaxArcTurns * kTwoPi)
      a2 = a1 + std::copysign(std::fmod(std::fabs(sweep), kTwoPi) + kMaxArcTurns * kTwoPi, sweep);
  }
  Point start = gs.ctm.apply({x + r * std::cos(a1), y + r * std::sin(a1)});
  // An existing current point is joined to the start of the arc by a straight line; without one
  // the arc begins a new subpath.
  if (gs.current_point) path_lineto(gs, start);
  else path_moveto(gs, start);
  // The count is rounded up so that no piece exceeds a quarter turn: 200 degrees gives three
  // pieces of about 67. A zero sweep gives 0 and is raised to one piece, which also keeps the
  // division below valid.
  double span = std::fabs(a2 - a1);
  double pieces = std::isfinite(span) ? std::ceil(span / kHalfPi) : 1;
  size_t n = pieces < 1 ? 1 : size_t(pieces);
  double step = (a2 - a1) / double(n);
  for (size_t i = 0; i < n; ++i) {
    // Pieces count as interpreter steps. If the count fails, the pieces added so far stay in the
    // path.
    PS_CHECK(count_step(in));
    double s = a1 + double(i) * step, e = s + step;
    // The distance of the control points along the tangents, as a fraction of the radius; a
    // quarter turn gives about 0.5523. A clockwise step is negative and makes k negative, so the
    // same formulas serve both directions.
    double k = (4.0 / 3.0) * std::tan((e - s) / 4);
    PS_CHECK(append_curve(gs, {x + r * (std::cos(s) - k * std::sin(s)), y + r * (std::sin(s) + k * std::cos(s))},
                          {x + r * (std::cos(e) + k * std::sin(e)), y + r * (std::sin(e) - k * std::cos(e))},
                          {x + r * std::cos(e), y + r * std::sin(e)}));
  }
  return {};
}

namespace {

Flow op_newpath(Interpreter& in) {
  path_clear(in.canvas.state);
  return {};
}

// y was pushed last and so comes off first; the other coordinate operators pop in the same order.
Flow op_moveto(Interpreter& in) {
  PS_TRY(y, pop_number(in));
  PS_TRY(x, pop_number(in));
  GraphicsState& gs = in.canvas.state;
  path_moveto(gs, gs.ctm.apply({x, y}));
  return {};
}

// The offset is added in user space and the sum mapped forward again, so it follows the scale and
// rotation in force now, not those under which the current point was set.
Flow op_rmoveto(Interpreter& in) {
  PS_TRY(dy, pop_number(in));
  PS_TRY(dx, pop_number(in));
  GraphicsState& gs = in.canvas.state;
  auto u = user_position(gs);
  if (!u) return raise(PsError::nocurrentpoint);
  path_moveto(gs, gs.ctm.apply({u->x + dx, u->y + dy}));
  return {};
}

Flow op_lineto(Interpreter& in) {
  PS_TRY(y, pop_number(in));
  PS_TRY(x, pop_number(in));
  GraphicsState& gs = in.canvas.state;
  if (!gs.current_point) return raise(PsError::nocurrentpoint);
  path_lineto(gs, gs.ctm.apply({x, y}));
  return {};
}

Flow op_rlineto(Interpreter& in) {
  PS_TRY(dy, pop_number(in));
  PS_TRY(dx, pop_number(in));
  GraphicsState& gs = in.canvas.state;
  auto u = user_position(gs);
  if (!u) return raise(PsError::nocurrentpoint);
  path_lineto(gs, gs.ctm.apply({u->x + dx, u->y + dy}));
  return {};
}

// Six numbers, the deepest first.
Flow pop_six(Interpreter& in, double* v) {
  for (int i = 5; i >= 0; --i) {
    PS_TRY(x, pop_number(in));
    v[i] = x;
  }
  return {};
}

Flow op_curveto(Interpreter& in) {
  double v[6];
  PS_CHECK(pop_six(in, v));
  return append_curve(in.canvas.state, {v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]});
}

// All three pairs are offsets from the same starting point, not each from the one before.
Flow op_rcurveto(Interpreter& in) {
  double v[6];
  PS_CHECK(pop_six(in, v));
  GraphicsState& gs = in.canvas.state;
  auto u = user_position(gs);
  if (!u) return raise(PsError::nocurrentpoint);
  return append_curve(gs, {u->x + v[0], u->y + v[1]}, {u->x + v[2], u->y + v[3]}, {u->x + v[4], u->y + v[5]});
}

// Deepest first, the operands are centre x, centre y, radius, start angle and end angle.
Flow arc_operator(Interpreter& in, bool ccw) {
  double v[5];
  for (int i = 4; i >= 0; --i) {
    PS_TRY(x, pop_number(in));
    v[i] = x;
  }
  return append_arc(in, v[0], v[1], v[2], v[3], v[4], ccw);
}

// The direction is meant in user space; under a CTM that mirrors, a counterclockwise arc appears
// clockwise on the page.
Flow op_arc(Interpreter& in) { return arc_operator(in, true); }
Flow op_arcn(Interpreter& in) { return arc_operator(in, false); }

// arcto and arct: the tangent arc inside the corner P0-P1-P2.
Flow arcto_operator(Interpreter& in, bool push_points) {
  double v[5];
  for (int i = 4; i >= 0; --i) {
    PS_TRY(x, pop_number(in));
    v[i] = x;
  }
  GraphicsState& gs = in.canvas.state;
  // P0 is brought back to user space because the corner, the radius and the tangent points are all
  // worked out there.
  auto p0 = user_position(gs);
  if (!p0) return raise(PsError::nocurrentpoint);
  const Point p1{v[0], v[1]}, p2{v[2], v[3]};
  const double r = v[4];
  auto len = [](double x, double y) { return std::hypot(x, y); };
  double l1 = len(p0->x - p1.x, p0->y - p1.y), l2 = len(p2.x - p1.x, p2.y - p1.y);
  // Both tangent points start at the corner, so a degenerate arcto pushes P1 twice.
  Point t1 = p1, t2 = p1;
  // Written as !(r > 0) so that a NaN radius counts as degenerate too. The length tests guard the
  // divisions that make the unit vectors.
  bool degenerate = !(r > 0) || l1 < 1e-9 || l2 < 1e-9;
  Point u1{}, u2{};
  double theta = 0;
  if (!degenerate) {
    u1 = {(p0->x - p1.x) / l1, (p0->y - p1.y) / l1};
    u2 = {(p2.x - p1.x) / l2, (p2.y - p1.y) / l2};
    double dot = u1.x * u2.x + u1.y * u2.y;
    // Rounding can take the product of two unit vectors just past 1, where acos would return NaN.
    dot = dot < -1 ? -1 : dot > 1 ? 1 : dot;
    theta = std::acos(dot);
    const double pi = kTwoPi / 2;
    // At angle 0 the tangent and sine below would be zero divisors; at 180 degrees the unit
    // vectors cancel and the bisector has no length. Either way only a line to P1 is drawn.
    degenerate = !(std::fabs(theta) > 1e-9) || !(std::fabs(theta - pi) > 1e-9);
  }
  if (degenerate) {
    path_lineto(gs, gs.ctm.apply(p1));
  } else {
    // Example: P0 (0, 10), P1 (0, 0), P2 (10, 0) and r = 2 make a right angle. dist = 2 / tan 45 =
    // 2, so the tangent points are (0, 2) and (2, 0). The centre lies h = 2.83 along the bisector,
    // at (2, 2).
    double dist = r / std::tan(theta / 2);
    t1 = {p1.x + dist * u1.x, p1.y + dist * u1.y};
    t2 = {p1.x + dist * u2.x, p1.y + dist * u2.y};
    Point bis{u1.x + u2.x, u1.y + u2.y};
    double bl = len(bis.x, bis.y);
    double h = r / std::sin(theta / 2);
    Point c{p1.x + h * bis.x / bl, p1.y + h * bis.y / bl};
    // Back to degrees, since append_arc expects them. In the example the angles are 180 and -90.
    double a1 = std::atan2(t1.y - c.y, t1.x - c.x) * kRadiansToDegrees;
    double a2 = std::atan2(t2.y - c.y, t2.x - c.x) * kRadiansToDegrees;
    // The sign tells which way the path turns at P1. In the example it is 100, a left turn, so the
    // arc runs counterclockwise; append_arc lifts -90 to 270 and sweeps 90 degrees.
    double cross = (p1.x - p0->x) * (p2.y - p1.y) - (p1.y - p0->y) * (p2.x - p1.x);
    path_lineto(gs, gs.ctm.apply(t1));
    PS_CHECK(append_arc(in, c.x, c.y, r, a1, a2, cross > 0));
  }
  // Only arcto returns the tangent points, with the y of the second on top.
  if (push_points) {
    for (double x : {t1.x, t1.y, t2.x, t2.y}) push_object(in, PsObject::real(x));
  }
  return {};
}

Flow op_arcto(Interpreter& in) { return arcto_operator(in, true); }
Flow op_arct(Interpreter& in) { return arcto_operator(in, false); }

// Without a subpath this does nothing and raises no error, and a second closepath in a row adds no
// segment. subpath_start is kept, so a following lineto goes on from the closed subpath's start.
Flow op_closepath(Interpreter& in) {
  GraphicsState& gs = in.canvas.state;
  if (!gs.subpath_start) return {};
  if (!gs.path.empty() && gs.path.back().kind != SegKind::ClosePath) gs.path.push_back({SegKind::ClosePath, {}, {}, {}});
  gs.current_point = gs.subpath_start;
  return {};
}

Flow op_currentpoint(Interpreter& in) {
  auto u = user_position(in.canvas.state);
  if (!u) return raise(PsError::nocurrentpoint);
  push_object(in, PsObject::real(u->x));
  push_object(in, PsObject::real(u->y));
  return {};
}

Flow op_strokepath(Interpreter&) { return unsupported("strokepath"); }

// Control points count, so the box may exceed the visible curve; a lone moveto is enough for a box
// with no extent.
Flow op_pathbbox(Interpreter& in) {
  const GraphicsState& gs = in.canvas.state;
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  auto add = [&](const Point& p) {
    if (!any) {
      x0 = x1 = p.x;
      y0 = y1 = p.y;
      any = true;
      return;
    }
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  };
  for (const PathSegment& s : gs.path) {
    if (s.kind == SegKind::ClosePath) continue;
    add(s.p1);
    if (s.kind == SegKind::CurveTo) add(s.p2), add(s.p3);
  }
  auto inv = matrix_invert(gs.ctm);
  if (!any || !inv) return raise(PsError::nocurrentpoint, "pathbbox");
  // The path is boxed in device space and only the four corners are mapped back, so under a
  // rotated CTM the result is larger than the tightest user box. At 45 degrees a unit device
  // square gives sides of about 1.41.
  Point c[4] = {inv->apply({x0, y0}), inv->apply({x1, y0}), inv->apply({x1, y1}), inv->apply({x0, y1})};
  double ux0 = c[0].x, uy0 = c[0].y, ux1 = c[0].x, uy1 = c[0].y;
  for (const Point& p : c) {
    ux0 = std::min(ux0, p.x), ux1 = std::max(ux1, p.x);
    uy0 = std::min(uy0, p.y), uy1 = std::max(uy1, p.y);
  }
  // Pushed as lower left, then upper right, which leaves the largest y on top.
  for (double v : {ux0, uy0, ux1, uy1}) push_object(in, PsObject::real(v));
  return {};
}

constexpr OperatorEntry kRows[] = {
    {"newpath", op_newpath},
    {"moveto", op_moveto},
    {"rmoveto", op_rmoveto},
    {"lineto", op_lineto},
    {"rlineto", op_rlineto},
    {"curveto", op_curveto},
    {"rcurveto", op_rcurveto},
    {"arc", op_arc},
    {"arcn", op_arcn},
    {"arcto", op_arcto},
    {"arct", op_arct},
    {"closepath", op_closepath},
    {"currentpoint", op_currentpoint},
    {"flattenpath", op_no_effect},
    {"reversepath", op_no_effect},
    {"strokepath", op_strokepath},
    {"pathbbox", op_pathbbox},
};

}  // namespace

std::span<const OperatorEntry> ops_path() { return kRows; }

}  // namespace zvx::eps
