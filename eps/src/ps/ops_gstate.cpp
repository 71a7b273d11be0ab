// Graphics state, matrices, the state stack and line parameters.
//
// The canvas record itself lives in ps/canvas.h; this family owns the
// matrix arithmetic, the gsave stack and the line-parameter operators.
// Matrix targets are arrays or procedures of six elements; writing one
// replaces the elements in the shared storage, so every copy sees them.
#include <algorithm>
#include <cmath>

#include "ps/canvas.h"
#include "ps/ops.h"

namespace zvx::eps {

// ==== matrices ==================================================================

Matrix matrix_multiply(const Matrix& p, const Matrix& q) {
  // Points are row vectors, so p acts first and q second. With p scaling by 2 and q moving by 10
  // in x, the product has a = 2 and e = 10 and takes x = 1 to 12; swapped, e would be 20 and the
  // result 22.
  return {p.a * q.a + p.b * q.c,       p.a * q.b + p.b * q.d,       p.c * q.a + p.d * q.c,
          p.c * q.b + p.d * q.d,       p.e * q.a + p.f * q.c + q.e, p.e * q.b + p.f * q.d + q.f};
}

std::optional<Matrix> matrix_invert(const Matrix& m) {
  double det = m.a * m.d - m.b * m.c;
  // Written as a negated >= so that a NaN determinant is refused along with one too near zero; a
  // plain < would let NaN through.
  if (!(std::fabs(det) >= kSingularDeterminant)) return std::nullopt;
  // Example: scale 2 with e = 10 has determinant 4, giving a = 0.5 and e = -20 / 4 = -5, which
  // takes 12 back to 1.
  return Matrix{m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det,
                (m.b * m.e - m.a * m.f) / det};
}

// Failure is reported as text in `error`, starting with the PostScript error name; `m` means
// something only while `error` is empty. Integers and reals are both accepted as elements.
MatrixRead read_matrix(const PsObject& o) {
  MatrixRead r;
  if (!o.is_array_like()) {
    r.error = std::string("typecheck: 行列が必要です（") + type_name(o) + "）";
    return r;
  }
  const auto& e = o.elems();
  if (e.size() != 6) {
    r.error = "rangecheck: 行列は 6 要素です";
    return r;
  }
  double v[6];
  for (size_t i = 0; i < 6; ++i) {
    if (!e[i].is_number()) {
      r.error = "typecheck: 行列の要素";
      return r;
    }
    v[i] = e[i].as_double();
  }
  r.m = {v[0], v[1], v[2], v[3], v[4], v[5]};
  return r;
}

// Returns an empty string on success. Both checks come before the first write, so a refused target
// keeps its old elements. The six elements become reals even where they were integers.
std::string write_matrix(const PsObject& o, const Matrix& m) {
  if (!o.is_array_like()) return std::string("typecheck: 行列が必要です（") + type_name(o) + "）";
  auto& e = o.elems();
  if (e.size() != 6) return "rangecheck: 行列は 6 要素です";
  const double v[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  for (size_t i = 0; i < 6; ++i) e[i] = PsObject::real(v[i]);
  return {};
}

SvgCanvas make_canvas(double llx, double lly, double urx, double ury, unsigned decimals, CmykMode mode) {
  SvgCanvas cv;
  // Moves the box's top left corner to the origin and turns y downwards, as SVG has it. For the
  // box 10 20 110 220, the point (10, 220) goes to (0, 0) and (10, 20) to (0, 200).
  cv.default_matrix = {1, 0, 0, -1, -llx, ury};
  cv.page_width = urx - llx;
  cv.page_height = ury - lly;
  cv.decimals = decimals;
  cv.cmyk_mode = mode;
  cv.state.ctm = cv.default_matrix;
  // The clip box starts as the whole page, in the coordinates that the default matrix maps to.
  cv.state.clip_box = {0, 0, cv.page_width, cv.page_height};
  return cv;
}

namespace {

// The operand is consumed even when it proves to be no matrix. The six numbers are copied out, so
// a later write to the same array cannot change the result.
Popped<Matrix> pop_matrix(Interpreter& in) {
  if (in.ostack.empty()) return {{}, raise(PsError::stackunderflow)};
  PsObject o = std::move(in.ostack.back());
  in.ostack.pop_back();
  MatrixRead r = read_matrix(o);
  if (!r.error.empty()) return {{}, fail(r.error)};
  return {r.m, {}};
}

Flow push_real(Interpreter& in, double v) {
  push_object(in, PsObject::real(v));
  return {};
}

// ==== matrix operators ===========================================================

Flow op_matrix(Interpreter& in) {
  // Built anew at every call: matrix targets are written in place, so a shared array would carry
  // one program's result into the next `matrix`.
  std::vector<PsObject> e;
  for (double v : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0}) e.push_back(PsObject::real(v));
  push_object(in, new_array_object(std::move(e)));
  return {};
}

// Pops the target, writes m into it and pushes it back.
Flow write_target(Interpreter& in, const Matrix& m) {
  PS_TRY(target, pop_any(in));
  std::string err = write_matrix(target, m);
  if (!err.empty()) return fail(err);
  // The same object goes back, not a copy, so the program's own array and the result on the stack
  // share their elements. After an error the target is not put back.
  push_object(in, std::move(target));
  return {};
}

Flow op_identmatrix(Interpreter& in) { return write_target(in, Matrix{}); }
// The array receives the numbers as they are now; later changes to the CTM do not reach it.
Flow op_currentmatrix(Interpreter& in) { return write_target(in, in.canvas.state.ctm); }
Flow op_defaultmatrix(Interpreter& in) { return write_target(in, in.canvas.default_matrix); }

Flow op_setmatrix(Interpreter& in) {
  PS_TRY(m, pop_matrix(in));
  in.canvas.state.ctm = m;
  return {};
}

Flow op_initmatrix(Interpreter& in) {
  // This is the page matrix with its flipped y axis, not the identity.
  in.canvas.state.ctm = in.canvas.default_matrix;
  return {};
}

Flow op_invertmatrix(Interpreter& in) {
  PS_TRY(target, pop_any(in));
  // The source is read into numbers before the target is written, so one array may serve as both.
  // A singular source fails before the target is touched.
  PS_TRY(m, pop_matrix(in));
  auto inv = matrix_invert(m);
  if (!inv) return raise(PsError::undefinedresult, "逆行列");
  std::string err = write_matrix(target, *inv);
  if (!err.empty()) return fail(err);
  push_object(in, std::move(target));
  return {};
}

Flow op_concatmatrix(Interpreter& in) {
  PS_TRY(target, pop_any(in));
  // Popped in reverse, so m1 is the matrix pushed first and the one that acts first in the
  // product.
  PS_TRY(m2, pop_matrix(in));
  PS_TRY(m1, pop_matrix(in));
  std::string err = write_matrix(target, matrix_multiply(m1, m2));
  if (!err.empty()) return fail(err);
  push_object(in, std::move(target));
  return {};
}

// translate, scale, rotate: with a matrix operand on top they build into it,
// otherwise they change the CTM.
template <int N, Matrix (*Build)(const double*)>
Flow matrix_operator(Interpreter& in) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  std::optional<PsObject> target;
  // An array on top can only be the target, since the operands below it are numbers; it is set
  // aside until they have been read.
  if (in.ostack.back().is_array_like()) {
    target = std::move(in.ostack.back());
    in.ostack.pop_back();
  }
  double v[2] = {0, 0};
  // Counts down because the last operand is on top: for `10 20 translate`, 20 goes to v[1] and
  // then 10 to v[0]. `rotate` fills v[0] alone.
  for (int i = N - 1; i >= 0; --i) {
    PS_TRY(x, pop_number(in));
    v[i] = x;
  }
  Matrix m = Build(v);
  if (target) {
    std::string err = write_matrix(*target, m);
    if (!err.empty()) return fail(err);
    push_object(in, std::move(*target));
  } else {
    // The new matrix goes on the left, so it acts on user coordinates before the present CTM.
    // Under a CTM that scales by 2, `10 0 translate` therefore moves the origin by 20.
    in.canvas.state.ctm = matrix_multiply(m, in.canvas.state.ctm);
  }
  return {};
}

constexpr double kDegreesToRadians = 0.017453292519943295;

Matrix build_translate(const double* v) { return {1, 0, 0, 1, v[0], v[1]}; }
Matrix build_scale(const double* v) { return {v[0], 0, 0, v[1], 0, 0}; }
// Positive angles turn from the x axis towards the y axis: 90 takes (1, 0) to (0, 1), up to
// rounding, as the cosine comes out near 6e-17 and not as 0.
Matrix build_rotate(const double* v) {
  double t = v[0] * kDegreesToRadians;
  return {std::cos(t), std::sin(t), -std::sin(t), std::cos(t), 0, 0};
}

Flow op_concat(Interpreter& in) {
  PS_TRY(m, pop_matrix(in));
  in.canvas.state.ctm = matrix_multiply(m, in.canvas.state.ctm);
  return {};
}

// transform family: Inverse selects the inverse matrix, Delta drops e and f.
template <bool Inverse, bool Delta>
Flow transform_operator(Interpreter& in) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  // Works on a copy, so neither an explicit matrix nor the inversion below alters the CTM.
  Matrix m = in.canvas.state.ctm;
  if (in.ostack.back().is_array_like()) {
    PS_TRY(explicit_m, pop_matrix(in));
    m = explicit_m;
  }
  PS_TRY(y, pop_number(in));
  PS_TRY(x, pop_number(in));
  if (Inverse) {
    auto inv = matrix_invert(m);
    if (!inv) return raise(PsError::undefinedresult, "逆行列");
    m = *inv;
  }
  // For a matrix that scales by 2 and moves x by 10, the point (1, 0) becomes (12, 0), while as a
  // distance it becomes (2, 0).
  Point p = Delta ? m.apply_delta({x, y}) : m.apply({x, y});
  // x goes first so that y ends on top, the order in which this operator also takes its operands.
  push_real(in, p.x);
  return push_real(in, p.y);
}

}  // namespace

// ==== the state stack ==============================================================

void close_svg_group(SvgCanvas& cv) {
  if (cv.open_groups == 0) return;
  // Indented by the count before it drops: with two groups open the closing tag gets four spaces.
  cv.body.append(size_t(cv.open_groups) * 2, ' ');
  cv.body += "</g>\n";
  --cv.open_groups;
}

// Counts elements in use, not vector capacity, so a state gives the same figure when it is saved
// and when it is taken off again; `held_bytes` relies on that.
size_t state_bytes(const GraphicsState& gs) {
  return sizeof(GraphicsState) + gs.path.size() * sizeof(PathSegment) + gs.active_clips.size() * sizeof(uint32_t) +
         (gs.color_components.size() + gs.dash.size()) * sizeof(double);
}

void save_gstate(SvgCanvas& cv) {
  cv.gsave_stack.push_back(cv.state);
  cv.held_bytes += state_bytes(cv.gsave_stack.back());
  // Set after the push, so the saved copy keeps the outer depth and only the live state gets the
  // new one. If one group is open at the save and two more open later, the restore closes groups
  // until one is left.
  cv.state.group_depth = cv.open_groups;
}

// Does nothing on an empty stack, so a surplus `grestore` is harmless to the program and raises no
// error.
void restore_gstate(SvgCanvas& cv) {
  if (cv.gsave_stack.empty()) return;
  GraphicsState saved = std::move(cv.gsave_stack.back());
  cv.gsave_stack.pop_back();
  // The min keeps the running total from going below zero.
  cv.held_bytes -= std::min(cv.held_bytes, state_bytes(saved));
  while (cv.state.group_depth < cv.open_groups) close_svg_group(cv);
  // Must follow the closing of groups, which still needs the depth of the state being left.
  cv.state = std::move(saved);
}

namespace {

Flow op_gsave(Interpreter& in) {
  save_gstate(in.canvas);
  return {};
}

Flow op_grestore(Interpreter& in) {
  restore_gstate(in.canvas);
  return {};
}

Flow op_grestoreall(Interpreter& in) {
  while (!in.canvas.gsave_stack.empty()) restore_gstate(in.canvas);
  return {};
}

Flow op_save(Interpreter& in) {
  save_gstate(in.canvas);
  // The object records the stack depth including the entry just made: a `save` at depth 2 yields
  // 3.
  push_object(in, PsObject::save_count(in.canvas.gsave_stack.size()));
  return {};
}

// Unwinds graphics states only; what the program has stored in dictionaries, arrays or strings
// since the `save` stays.
Flow op_restore(Interpreter& in) {
  PS_TRY(o, pop_any(in));
  if (o.tag != Tag::Save) return raise(PsError::typecheck, std::string("restore（") + type_name(o) + "）");
  // With a recorded 3, states are popped while the depth is at least 3, which leaves 2, the depth
  // before that `save`. If the stack is already shallower, nothing happens.
  const size_t n = o.u.save == 0 ? 1 : size_t(o.u.save);
  while (!in.canvas.gsave_stack.empty() && in.canvas.gsave_stack.size() >= n) restore_gstate(in.canvas);
  return {};
}

// ==== line parameters ================================================================

Flow op_setlinewidth(Interpreter& in) {
  PS_TRY(w, pop_number(in));
  // A negative width is taken by its size: -2 is stored as 2.
  in.canvas.state.line_width = std::fabs(w);
  return {};
}
Flow op_currentlinewidth(Interpreter& in) { return push_real(in, in.canvas.state.line_width); }

// Limits before narrowing: -1 gives 0 and 7 gives 2, whereas casting first would turn 256 into 0.
uint8_t clamp_style(int64_t n) { return uint8_t(n < 0 ? 0 : n > 2 ? 2 : n); }

Flow op_setlinecap(Interpreter& in) {
  PS_TRY(n, pop_int(in));
  in.canvas.state.line_cap = clamp_style(n);
  return {};
}
Flow op_currentlinecap(Interpreter& in) {
  push_object(in, PsObject::integer(in.canvas.state.line_cap));
  return {};
}

Flow op_setlinejoin(Interpreter& in) {
  PS_TRY(n, pop_int(in));
  in.canvas.state.line_join = clamp_style(n);
  return {};
}
Flow op_currentlinejoin(Interpreter& in) {
  push_object(in, PsObject::integer(in.canvas.state.line_join));
  return {};
}

Flow op_setmiterlimit(Interpreter& in) {
  PS_TRY(x, pop_number(in));
  in.canvas.state.miter_limit = x >= 1 ? x : 1;  // NaN gives 1
  return {};
}
Flow op_currentmiterlimit(Interpreter& in) { return push_real(in, in.canvas.state.miter_limit); }

Flow op_setdash(Interpreter& in) {
  PS_TRY(offset, pop_number(in));
  PS_TRY(arr, pop_array(in));
  std::vector<double> dash;
  // Elements that are no numbers are skipped without an error, so `[3 (a) 2]` gives the dashes 3
  // and 2. The values are copied, and later writes to the array leave the dash alone.
  for (const PsObject& e : arr.elems())
    if (e.is_number()) dash.push_back(e.as_double());
  in.canvas.state.dash = std::move(dash);
  in.canvas.state.dash_offset = offset;
  return {};
}

Flow op_currentdash(Interpreter& in) {
  std::vector<PsObject> e;
  // Pushes a fresh array of reals, so a program that alters it does not alter the current dash.
  for (double v : in.canvas.state.dash) e.push_back(PsObject::real(v));
  push_object(in, new_array_object(std::move(e)));
  return push_real(in, in.canvas.state.dash_offset);
}

Flow op_setflat(Interpreter& in) {
  PS_TRY(x, pop_number(in));
  // Stored as given, with no range applied.
  in.canvas.state.flatness = x;
  return {};
}
Flow op_currentflat(Interpreter& in) { return push_real(in, in.canvas.state.flatness); }

Flow op_setstrokeadjust(Interpreter& in) {
  PS_TRY(b, pop_bool(in));
  in.canvas.state.stroke_adjust = b;
  return {};
}
Flow op_currentstrokeadjust(Interpreter& in) {
  push_object(in, PsObject::boolean(in.canvas.state.stroke_adjust));
  return {};
}

Flow op_setoverprint(Interpreter& in) {
  PS_TRY(b, pop_bool(in));
  in.canvas.state.overprint = b;
  return {};
}
Flow op_currentoverprint(Interpreter& in) {
  push_object(in, PsObject::boolean(in.canvas.state.overprint));
  return {};
}

// Templates fill several rows: the flags on transform_operator choose inverse and distance-only,
// and the number on matrix_operator is how many numeric operands it pops.
constexpr OperatorEntry kRows[] = {
    {"matrix", op_matrix},
    {"identmatrix", op_identmatrix},
    {"currentmatrix", op_currentmatrix},
    {"defaultmatrix", op_defaultmatrix},
    {"setmatrix", op_setmatrix},
    {"initmatrix", op_initmatrix},
    {"invertmatrix", op_invertmatrix},
    {"concatmatrix", op_concatmatrix},
    {"translate", matrix_operator<2, build_translate>},
    {"scale", matrix_operator<2, build_scale>},
    {"rotate", matrix_operator<1, build_rotate>},
    {"concat", op_concat},
    {"transform", transform_operator<false, false>},
    {"itransform", transform_operator<true, false>},
    {"dtransform", transform_operator<false, true>},
    {"idtransform", transform_operator<true, true>},
    {"gsave", op_gsave},
    {"grestore", op_grestore},
    {"grestoreall", op_grestoreall},
    {"save", op_save},
    {"restore", op_restore},
    {"setlinewidth", op_setlinewidth},
    {"currentlinewidth", op_currentlinewidth},
    {"setlinecap", op_setlinecap},
    {"currentlinecap", op_currentlinecap},
    {"setlinejoin", op_setlinejoin},
    {"currentlinejoin", op_currentlinejoin},
    {"setmiterlimit", op_setmiterlimit},
    {"currentmiterlimit", op_currentmiterlimit},
    {"setdash", op_setdash},
    {"currentdash", op_currentdash},
    {"setflat", op_setflat},
    {"currentflat", op_currentflat},
    {"setstrokeadjust", op_setstrokeadjust},
    {"currentstrokeadjust", op_currentstrokeadjust},
    {"setoverprint", op_setoverprint},
    {"currentoverprint", op_currentoverprint},
};

}  // namespace

// The span refers to the static table, so it stays valid for the whole run and no copy is made.
std::span<const OperatorEntry> ops_gstate() { return kRows; }

}  // namespace zvx::eps
