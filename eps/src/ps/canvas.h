// SvgCanvas: the graphics state and SVG output of one page.
//
// The converter draws straight into SVG text while the program runs: there
// is no display list. The interpreter core owns one canvas as the first
// member of Interpreter and never reads it; the graphics operator families
// (gstate, path, paint, colour, device/font) do.
//
// Coordinates: every stored point is in device space, which is the SVG user
// space of the output: points, origin at the top-left corner of the page box,
// y growing downward. The CTM maps PostScript user space there; the page's
// default matrix is [1 0 0 -1 -llx ury].
//
// Invariants:
// - The path holds device-space segments only; a later CTM change does not
//   move it. Arcs are curves by the time they are stored.
// - Every open SVG group belongs to the graphics state that was current when
//   its clip was written; a state made current by gsave remembers how many
//   groups were open then (group_depth), and restoring the state below it
//   closes exactly the groups opened since.
// - The gsave stack holds full copies: nothing in a saved state is shared
//   with the live one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zvx::eps {

class Interpreter;
class PsObject;
struct Flow;

// ---- geometry -----------------------------------------------------------------

struct Point {
  double x = 0, y = 0;
};

// [a b c d e f] maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  Point apply_delta(Point p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
};

// Below this determinant magnitude a matrix has no inverse.
inline constexpr double kSingularDeterminant = 1e-14;

Matrix matrix_multiply(const Matrix& p, const Matrix& q);  // P × Q
std::optional<Matrix> matrix_invert(const Matrix& m);

// ORDER SEGMENT KINDS: the numbers are part of the path record.
enum class SegKind : uint8_t { MoveTo = 0, LineTo = 1, CurveTo = 2, ClosePath = 3 };

// MoveTo and LineTo use p1; CurveTo has controls p1, p2 and end p3.
struct PathSegment {
  SegKind kind = SegKind::MoveTo;
  Point p1, p2, p3;
};

using Path = std::vector<PathSegment>;

struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// ---- colour -------------------------------------------------------------------------

enum class ColorSpace : uint8_t { DeviceGray = 0, DeviceRGB = 1, DeviceCMYK = 2 };

// Stored as a byte: every value other than 0 and 1 behaves as Ink.
enum class CmykMode : uint8_t { Subtractive = 0, Multiplicative = 1, Ink = 2 };

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// CMYK (each clamped to 0..1) to RGB in the given model.
Rgb cmyk_to_rgb(double c, double m, double y, double k, CmykMode mode);

// ---- graphics state ---------------------------------------------------------------

struct GraphicsState {
  std::optional<Point> current_point;
  std::optional<Point> subpath_start;
  Path path;
  Rect clip_box;                        // device space; the page at first
  std::vector<uint32_t> active_clips;   // indices into SvgCanvas::clip_paths, oldest first
  std::vector<double> color_components{0.0};
  std::vector<double> dash;
  Matrix ctm;
  Rgb color;
  double line_width = 1.0;
  double miter_limit = 10.0;
  double dash_offset = 0.0;
  double flatness = 1.0;
  uint32_t group_depth = 0;             // open groups when gsave made this state current
  bool stroke_adjust = false;
  bool overprint = false;
  ColorSpace color_space = ColorSpace::DeviceGray;
  uint8_t line_cap = 0;                 // 0 butt, 1 round, 2 square
  uint8_t line_join = 0;                // 0 miter, 1 round, 2 bevel
};

// ---- paint records (read by the colour calibration) ------------------------------

struct PaintRecord {
  enum class Kind : uint8_t { Fill, Stroke };
  Kind kind = Kind::Fill;
  double stroke_width = 0;       // Stroke: the width written into the SVG
  Path path;                     // device space
  std::string color;             // "#rrggbb" exactly as written
  std::vector<uint32_t> clips;   // active clips at painting time
  bool even_odd = false;         // fills only
};

struct ClipPath {
  Path path;
  bool even_odd = false;
};

// ---- the canvas ---------------------------------------------------------------------

inline constexpr unsigned kDefaultDecimals = 3;
// SVG text (body and clip definitions) one page may write: a program that
// strokes in a loop until its step limit would otherwise write gigabytes.
inline constexpr size_t kSvgOutputLimit = size_t(256) << 20;
// Bytes of graphics data one page may hold: the live path, the states on
// the gsave stack and the paint records. `{gsave} loop` over a long path
// would otherwise copy the path until memory runs out.
inline constexpr size_t kCanvasMemoryLimit = size_t(256) << 20;
inline constexpr double kMinStrokeWidth = 0.25;

struct SvgCanvas {
  GraphicsState state;
  std::vector<GraphicsState> gsave_stack;
  std::string defs;              // clip-path definitions, one line each
  std::string body;              // elements and group tags in painting order
  uint32_t open_groups = 0;
  uint32_t clip_counter = 0;
  uint64_t element_counter = 0;  // fills and strokes written
  std::vector<std::string> notes;
  std::vector<PaintRecord> paint_records;
  std::vector<ClipPath> clip_paths;
  Matrix default_matrix{1, 0, 0, -1, 0, 0};
  double page_width = 0;
  double page_height = 0;
  unsigned decimals = kDefaultDecimals;
  double min_stroke_width = kMinStrokeWidth;
  CmykMode cmyk_mode = CmykMode::Ink;
  // Paint records and clip paths serve only the colour calibration; the
  // driver turns them off when there is no preview to calibrate against, so
  // a drawing of a million strokes does not keep a million path copies.
  bool record_paints = true;
  size_t output_limit = kSvgOutputLimit;
  size_t output_size() const { return body.size() + defs.size(); }
  // Bytes held by the gsave stack, the paint records and the clip paths
  // (kept in step with them by the writers and the state stack).
  size_t held_bytes = 0;
  size_t memory_limit = kCanvasMemoryLimit;
  size_t memory_in_use() const { return held_bytes + state.path.size() * sizeof(PathSegment); }
};

// What a copy of the state holds, as counted in SvgCanvas::held_bytes.
size_t state_bytes(const GraphicsState& gs);

// A fresh canvas for the page box llx lly urx ury.
SvgCanvas make_canvas(double llx, double lly, double urx, double ury, unsigned decimals = kDefaultDecimals,
                      CmykMode mode = CmykMode::Ink);

// ---- operations shared between the families ---------------------------------------

// Matrix operands: an array or procedure of six numbers.
struct MatrixRead {
  Matrix m;
  std::string error;  // empty on success
};
MatrixRead read_matrix(const PsObject& o);
// Replaces the six elements in the shared storage; the error text or empty.
std::string write_matrix(const PsObject& o, const Matrix& m);

void save_gstate(SvgCanvas& cv);
void restore_gstate(SvgCanvas& cv);
void close_svg_group(SvgCanvas& cv);

// Path building (device space through the CTM).
void path_moveto(GraphicsState& gs, Point device);
void path_lineto(GraphicsState& gs, Point device);
void path_clear(GraphicsState& gs);
Flow append_curve(GraphicsState& gs, Point u1, Point u2, Point u3);
Flow append_arc(Interpreter& in, double x, double y, double r, double a1, double a2, bool ccw);
// The user position of the current point, or none (no point, singular CTM).
std::optional<Point> user_position(const GraphicsState& gs);

// Painting (Part of the paint family; shared with the device family).
void write_svg_fill(SvgCanvas& cv, bool even_odd);
void write_svg_stroke(SvgCanvas& cv);
void write_svg_clip(SvgCanvas& cv, bool even_odd);

// Colour from components in the current space; a count that does not fit
// the space changes nothing.
void set_color_components(SvgCanvas& cv, const std::vector<double>& comps);

}  // namespace zvx::eps
