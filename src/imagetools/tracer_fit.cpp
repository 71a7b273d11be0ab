// Tracer stage 3: a boundary loop becomes path data.
//
// Pixel outlines are written as they are (axis-parallel segments between
// the direction changes). For polygons and splines the staircase is first
// smoothed: every crack segment contributes its midpoint, and a corner
// between two segments of two or more pixels stays (a real corner, not a
// step of a slanted edge). The midpoints of a regular staircase lie on the
// slanted edge it approximates.
//
// Polygons: Douglas-Peucker over the smoothed points with a tolerance of
// one pixel.
//
// Splines: the polygon's vertices that turn by at least the corner
// threshold stay sharp. Between corners, a smooth run is spliced each time
// it has turned by the splice threshold over at least the length
// threshold; each piece is fitted with cubic Béziers to all smoothed points
// it spans, resampled about a pixel apart (least squares with tangents fixed at its ends, up to
// max_iterations Newton reparameterisations, split at the worst point when
// the error stays above the tolerance). Tangents are shared at splice
// points, so the curve is smooth there.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "imagetools/tracer_internal.h"

namespace zvx::imagetools::tracer {
namespace {

struct V {
  double x, y;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(V a, double s) { return {a.x * s, a.y * s}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y; }
double cross(V a, V b) { return a.x * b.y - a.y * b.x; }
double len(V a) { return std::sqrt(dot(a, a)); }
V unit(V a) {
  double l = len(a);
  return l > 1e-12 ? a * (1.0 / l) : V{0, 0};
}

constexpr double kPolygonTolerance = 1.0;  // pixels
constexpr double kFitTolerance2 = 1.0;     // squared pixels

struct Writer {
  std::string& d;
  int decimals;
  double ox, oy;
  void pt(V p) {
    append_number(d, p.x - ox, decimals);
    d += ' ';
    append_number(d, p.y - oy, decimals);
  }
  void move(V p) {
    d += 'M';
    pt(p);
  }
  void line(V p) {
    d += 'L';
    pt(p);
  }
  void cubic(V a, V b, V p) {
    d += 'C';
    pt(a);
    d += ' ';
    pt(b);
    d += ' ';
    pt(p);
  }
  void close() { d += 'Z'; }
};

// ---- staircase smoothing -------------------------------------------------

// Pinned points stay whatever the segments beside them: the points where
// a loop passes between a stretch that shows and one that does not (`shows`
// empty, or one flag per point, see Loop). A one-pixel step at the end of
// the stretch that shows is the grown part's first step, not part of the
// edge: the pin moves past it, so that the edge keeps its corner.
// `out_pinned` gets the pins' flags in the smoothed ring.
std::vector<V> smooth_staircase(const std::vector<IPoint>& c, const std::vector<bool>& shows,
                                std::vector<bool>& out_pinned) {
  const std::size_t n = c.size();
  std::vector<V> out;
  out.reserve(n * 2);
  out_pinned.clear();
  auto seg_len = [&](std::size_t i) {
    const IPoint& a = c[i];
    const IPoint& b = c[(i + 1) % n];
    return std::abs(b.x - a.x) + std::abs(b.y - a.y);
  };
  std::vector<bool> pinned;
  if (!shows.empty()) {
    pinned.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t prev = (i + n - 1) % n;
      if (shows[i] == shows[prev]) continue;
      if (shows[i] && seg_len(i) == 1 && n > 2) pinned[(i + 1) % n] = true;
      else if (shows[prev] && seg_len(prev) == 1 && n > 2) pinned[prev] = true;
      else pinned[i] = true;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const IPoint& a = c[i];
    const IPoint& b = c[(i + 1) % n];
    const bool pin = !pinned.empty() && pinned[i];
    if (pin || (seg_len((i + n - 1) % n) >= 2 && seg_len(i) >= 2)) {
      out.push_back({double(a.x), double(a.y)});
      if (!pinned.empty()) out_pinned.push_back(pin);
    }
    out.push_back({(a.x + b.x) / 2.0, (a.y + b.y) / 2.0});
    if (!pinned.empty()) out_pinned.push_back(false);
  }
  return out;
}

// ---- Douglas-Peucker on a closed ring --------------------------------------

double dist_to_segment(V p, V a, V b) {
  V ab = b - a;
  double l2 = dot(ab, ab);
  if (l2 < 1e-12) return len(p - a);
  double t = std::clamp(dot(p - a, ab) / l2, 0.0, 1.0);
  return len(p - (a + ab * t));
}

void dp(const std::vector<V>& p, std::size_t i, std::size_t j, double tol, std::vector<bool>& keep) {
  // Indices are taken modulo the ring size; j > i.
  const std::size_t n = p.size();
  std::vector<std::pair<std::size_t, std::size_t>> todo{{i, j}};
  while (!todo.empty()) {
    auto [a, b] = todo.back();
    todo.pop_back();
    if (b <= a + 1) continue;
    double worst = -1;
    std::size_t at = a;
    for (std::size_t k = a + 1; k < b; ++k) {
      double dd = dist_to_segment(p[k % n], p[a % n], p[b % n]);
      if (dd > worst) worst = dd, at = k;
    }
    if (worst > tol) {
      keep[at % n] = true;
      todo.push_back({a, at});
      todo.push_back({at, b});
    }
  }
}

// Indices of the polygon vertices, in ring order; at least three when the
// ring has three points. Pinned points (`pinned` empty, or one flag per
// point) are always vertices.
std::vector<std::size_t> simplify_ring(const std::vector<V>& p, const std::vector<bool>& pinned, double tol) {
  const std::size_t n = p.size();
  std::vector<std::size_t> idx;
  if (n <= 3) {
    for (std::size_t i = 0; i < n; ++i) idx.push_back(i);
    return idx;
  }
  std::vector<bool> keep(n, false);
  std::vector<std::size_t> fixed;
  for (std::size_t i = 0; i < pinned.size(); ++i)
    if (pinned[i]) keep[i] = true, fixed.push_back(i);
  if (fixed.size() < 2) {
    // Split the ring at a point and the point farthest from it.
    const std::size_t from = fixed.empty() ? 0 : fixed[0];
    std::size_t far = from;
    double best = -1;
    for (std::size_t k = 0; k < n; ++k) {
      double dd = len(p[k] - p[from]);
      if (k != from && dd > best) best = dd, far = k;
    }
    keep[from] = keep[far] = true;
    fixed = {std::min(from, far), std::max(from, far)};
  }
  for (std::size_t k = 0; k < fixed.size(); ++k) {
    const std::size_t a = fixed[k];
    const std::size_t b = k + 1 < fixed.size() ? fixed[k + 1] : fixed[0] + n;
    dp(p, a, b, tol, keep);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (keep[i]) idx.push_back(i);
  }
  if (idx.size() < 3) {
    // A tiny shape: keep every point rather than collapse it to a line.
    idx.clear();
    for (std::size_t i = 0; i < n; ++i) idx.push_back(i);
  }
  return idx;
}

// ---- cubic fitting (least squares with fixed end tangents) ----------------

struct Bez {
  V p[4];
};

V bez_at(const Bez& b, double t) {
  double u = 1 - t;
  return b.p[0] * (u * u * u) + b.p[1] * (3 * u * u * t) + b.p[2] * (3 * u * t * t) + b.p[3] * (t * t * t);
}
V bez_d1(const Bez& b, double t) {
  double u = 1 - t;
  return (b.p[1] - b.p[0]) * (3 * u * u) + (b.p[2] - b.p[1]) * (6 * u * t) + (b.p[3] - b.p[2]) * (3 * t * t);
}
V bez_d2(const Bez& b, double t) {
  double u = 1 - t;
  return (b.p[2] - b.p[1] * 2 + b.p[0]) * (6 * u) + (b.p[3] - b.p[2] * 2 + b.p[1]) * (6 * t);
}

Bez generate(const std::vector<V>& pts, std::size_t first, std::size_t last, const std::vector<double>& u, V t1,
             V t2) {
  double C[2][2] = {{0, 0}, {0, 0}}, X[2] = {0, 0};
  V p0 = pts[first], p3 = pts[last];
  for (std::size_t i = 0; i <= last - first; ++i) {
    double t = u[i], s = 1 - t;
    double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
    V a1 = t1 * b1, a2 = t2 * b2;
    C[0][0] += dot(a1, a1);
    C[0][1] += dot(a1, a2);
    C[1][1] += dot(a2, a2);
    V tmp = pts[first + i] - (p0 * (b0 + b1) + p3 * (b2 + b3));
    X[0] += dot(a1, tmp);
    X[1] += dot(a2, tmp);
  }
  C[1][0] = C[0][1];
  double det = C[0][0] * C[1][1] - C[1][0] * C[0][1];
  double al = 0, ar = 0;
  if (std::abs(det) > 1e-12) {
    al = (X[0] * C[1][1] - X[1] * C[0][1]) / det;
    ar = (C[0][0] * X[1] - C[1][0] * X[0]) / det;
  }
  double seg = len(p3 - p0);
  double eps = 1e-6 * seg;
  if (al < eps || ar < eps || al > seg * 4 || ar > seg * 4) al = ar = seg / 3.0;  // fall back to a flat heuristic
  return Bez{{p0, p0 + t1 * al, p3 + t2 * ar, p3}};
}

double max_error(const std::vector<V>& pts, std::size_t first, std::size_t last, const Bez& b,
                 const std::vector<double>& u, std::size_t& split) {
  double worst = 0;
  split = (first + last) / 2;
  for (std::size_t i = first + 1; i < last; ++i) {
    V d = bez_at(b, u[i - first]) - pts[i];
    double e = dot(d, d);
    if (e >= worst) worst = e, split = i;
  }
  return worst;
}

void reparameterise(const std::vector<V>& pts, std::size_t first, const Bez& b, std::vector<double>& u) {
  for (std::size_t i = 0; i < u.size(); ++i) {
    double t = u[i];
    V d = bez_at(b, t) - pts[first + i];
    V d1 = bez_d1(b, t), d2 = bez_d2(b, t);
    double num = dot(d, d1), den = dot(d1, d1) + dot(d, d2);
    if (std::abs(den) > 1e-12) u[i] = std::clamp(t - num / den, 0.0, 1.0);
  }
}

void fit_cubic(const std::vector<V>& pts, std::size_t first, std::size_t last, V t1, V t2, int iterations,
               Writer& w, int depth = 0) {
  if (last - first == 1) {
    w.line(pts[last]);
    return;
  }
  std::vector<double> u(last - first + 1);
  u[0] = 0;
  for (std::size_t i = first + 1; i <= last; ++i) u[i - first] = u[i - first - 1] + len(pts[i] - pts[i - 1]);
  double total = u.back();
  if (total < 1e-9) return;
  for (double& v : u) v /= total;

  Bez b = generate(pts, first, last, u, t1, t2);
  std::size_t split = 0;
  double err = max_error(pts, first, last, b, u, split);
  if (err > kFitTolerance2 && err < kFitTolerance2 * 16) {
    for (int k = 0; k < iterations && err > kFitTolerance2; ++k) {
      reparameterise(pts, first, b, u);
      b = generate(pts, first, last, u, t1, t2);
      err = max_error(pts, first, last, b, u, split);
    }
  }
  if (err <= kFitTolerance2 || depth > 24 || split <= first || split >= last) {
    w.cubic(b.p[1], b.p[2], b.p[3]);
    return;
  }
  V tc = unit(pts[split + 1] - pts[split - 1]);
  fit_cubic(pts, first, split, t1, tc * -1.0, iterations, w, depth + 1);
  fit_cubic(pts, split, last, tc, t2, iterations, w, depth + 1);
}

double turn_angle(V in, V out) {
  double a = std::atan2(cross(in, out), dot(in, out));
  return std::abs(a);
}

void write_polygon(const std::vector<V>& pts, const std::vector<std::size_t>& idx, Writer& w) {
  w.move(pts[idx[0]]);
  for (std::size_t k = 1; k < idx.size(); ++k) w.line(pts[idx[k]]);
  w.close();
}

// `sharp` (empty, or one flag per vertex of `idx`) adds corners whatever
// their angle.
void write_spline(const std::vector<V>& pts, const std::vector<std::size_t>& idx, const std::vector<bool>& sharp,
                  const Config& cfg, Writer& w) {
  const std::size_t m = idx.size();
  const std::size_t n = pts.size();
  auto P = [&](std::size_t k) { return pts[idx[k % m]]; };
  std::vector<bool> corner(m, false);
  std::vector<double> turn(m, 0);
  for (std::size_t k = 0; k < m; ++k) {
    V in = P(k) - P(k + m - 1), out = P(k + 1) - P(k);
    turn[k] = turn_angle(in, out);
    corner[k] = turn[k] >= cfg.corner_threshold || (!sharp.empty() && sharp[k]);
  }
  // Splice points: every corner, and along smooth runs every point where
  // the run has turned far enough over a long enough stretch.
  std::size_t start = 0;
  bool any_corner = false;
  for (std::size_t k = 0; k < m; ++k) {
    if (corner[k]) {
      start = k;
      any_corner = true;
      break;
    }
  }
  std::vector<bool> splice(m, false);
  splice[start] = true;
  double turned = 0, run = 0;
  for (std::size_t s = 1; s <= m; ++s) {
    std::size_t k = (start + s) % m;
    run += len(P(k) - P(k + m - 1));
    if (k == start) break;
    if (corner[k]) {
      splice[k] = true;
      turned = run = 0;
      continue;
    }
    turned += turn[k];
    if (turned >= cfg.splice_threshold && run >= cfg.length_threshold) {
      splice[k] = true;
      turned = run = 0;
    }
  }
  auto tangent_out = [&](std::size_t k) {  // leaving vertex k
    if (corner[k]) return unit(P(k + 1) - P(k));
    return unit(P(k + 1) - P(k + m - 1));
  };
  auto tangent_in = [&](std::size_t k) {  // arriving at vertex k, pointing back
    if (corner[k]) return unit(P(k + m - 1) - P(k));
    return unit(P(k + m - 1) - P(k + 1));
  };
  (void)any_corner;

  // Unroll the ring so each piece is a contiguous range of points.
  std::vector<V> ring;
  ring.reserve(n + 1);
  const std::size_t base = idx[start];
  for (std::size_t i = 0; i <= n; ++i) ring.push_back(pts[(base + i) % n]);
  auto ring_pos = [&](std::size_t k) { return (idx[k % m] + n - base) % n; };

  w.move(ring[0]);
  std::size_t a = start;
  for (std::size_t s = 1; s <= m; ++s) {
    std::size_t k = (start + s) % m;
    if (!splice[k]) continue;
    std::size_t from = ring_pos(a);
    std::size_t to = k == start ? n : ring_pos(k);
    if (to > from) fit_cubic(ring, from, to, tangent_out(a), tangent_in(k), cfg.max_iterations, w);
    a = k;
    if (k == start) break;
  }
  w.close();
}

}  // namespace

void append_number(std::string& out, double v, int decimals) {
  static const double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  decimals = std::clamp(decimals, 0, 6);
  long long k = std::llround(v * kScale[decimals]);
  if (k < 0) {
    out += '-';
    k = -k;
  }
  long long scale = static_cast<long long>(kScale[decimals]);
  long long whole = k / scale, frac = k % scale;
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, whole);
  out.append(buf, end);
  if (frac != 0) {
    char digits[8];
    for (int i = decimals - 1; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    int used = decimals;
    while (used > 0 && digits[used - 1] == '0') --used;
    out += '.';
    out.append(digits, static_cast<std::size_t>(used));
  }
}

void append_loop_path(const Loop& loop, const Config& cfg, int ox, int oy, std::string& d) {
  const std::vector<IPoint>& c = loop.pts;
  Writer w{d, cfg.path_precision, double(ox), double(oy)};
  if (c.empty()) return;
  if (cfg.fitting == Fitting::None) {
    w.move({double(c[0].x), double(c[0].y)});
    for (std::size_t i = 1; i < c.size(); ++i) w.line({double(c[i].x), double(c[i].y)});
    w.close();
    return;
  }
  std::vector<bool> pinned;
  std::vector<V> pts = smooth_staircase(c, loop.shows, pinned);
  std::vector<std::size_t> idx = simplify_ring(pts, pinned, kPolygonTolerance);
  if (cfg.fitting == Fitting::Polygon || idx.size() < 3) {
    write_polygon(pts, idx, w);
    return;
  }
  // The fit needs its data points about a pixel apart: a long straight
  // crack has one midpoint only, and a curve could bulge between them.
  std::vector<V> dense;
  std::vector<std::size_t> at(pts.size());
  dense.reserve(pts.size() * 2);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    at[i] = dense.size();
    V a = pts[i], b = pts[(i + 1) % pts.size()];
    auto steps = static_cast<int>(len(b - a));
    dense.push_back(a);
    for (int k = 1; k < steps; ++k) dense.push_back(a + (b - a) * (double(k) / steps));
  }
  std::vector<bool> sharp;
  if (!pinned.empty())
    for (std::size_t i : idx) sharp.push_back(pinned[i]);
  for (std::size_t& i : idx) i = at[i];
  write_spline(dense, idx, sharp, cfg, w);
}

}  // namespace zvx::imagetools::tracer
