// Colour calibration (see calibrate.h).
//
// Raster conventions: pixel (x, y) covers the square (x, y)-(x+1, y+1) and
// is sampled at its centre; device points (top-left origin, y down) scale
// to pixels by sx = W / page width and sy = H / page height.
#include "calibrate/calibrate.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "svg/svg_writer.h"
#include "tiff/tiff.h"

namespace zvx::eps {

namespace {

constexpr size_t kMinSamples = 6;
constexpr double kMaxAspectDeviation = 0.08;

std::string one_decimal(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

std::string not_calibrated(const std::string& reason) { return "色補正は行いませんでした（" + reason + "）"; }

// The first index of a pixel range [ceil(v - 0.5), ...), clamped to 0..limit.
// The ceiling is taken by hand: ceil(t) > 0 exactly when t > 0, and
// ceil(t) >= limit exactly when t > limit - 1; between, t is small enough
// for truncation to be its floor. (A call to ceil for every crossing of
// every row was a tenth of the calibration.)
int64_t pixel_edge(double v, int64_t limit) {
  const double t = v - 0.5;
  if (!(t > 0)) return 0;  // NaN too
  if (t > double(limit - 1)) return limit;
  const int64_t whole = int64_t(t);
  return double(whole) < t ? whole + 1 : whole;
}

struct Edge {
  double x0, y0, x1, y1;
  double ylo, yhi;
  int dir;
};

// A row's crossings of the edges, x and direction in two lists. Kept
// apart, they are copied a number at a time: a crossing copied whole as
// one 16-byte value is read just after its halves were stored, which the
// processor cannot forward and waits for.
struct Crossings {
  std::vector<double> x;
  std::vector<int64_t> dir;
  size_t n = 0;
  std::vector<std::pair<double, int64_t>> pairs;  // for sorting many

  // Room for as many crossings as a path has edges, so that adding one
  // checks no capacity.
  void reserve(size_t edges) {
    if (x.size() < edges) x.resize(edges), dir.resize(edges);
  }
  void clear() { n = 0; }
  void add(double at, int64_t d) { x[n] = at, dir[n] = d, ++n; }

  // By x. A row crosses few edges, where insertion sort beats std::sort;
  // crossings at equal x cover nothing between them, so their order does
  // not matter.
  void sort() {
    if (n > 16) {
      pairs.clear();
      for (size_t i = 0; i < n; ++i) pairs.push_back({x[i], dir[i]});
      std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (size_t i = 0; i < n; ++i) x[i] = pairs[i].first, dir[i] = pairs[i].second;
      return;
    }
    for (size_t i = 1; i < n; ++i) {
      const double vx = x[i];
      const int64_t vd = dir[i];
      size_t j = i;
      for (; j > 0 && vx < x[j - 1]; --j) x[j] = x[j - 1], dir[j] = dir[j - 1];
      x[j] = vx, dir[j] = vd;
    }
  }
};

// The working lists of for_each_covered_run, kept from one path to the
// next so that a drawing of many small fills allocates them once.
struct ScanScratch {
  std::vector<Edge> edges;
  std::vector<const Edge*> active;
  Crossings xs;
};

// Calls covered(y, x_begin, x_end) for the covered runs of every row.
template <class F>
void for_each_covered_run(const std::vector<Polyline>& polys, bool even_odd, int64_t w, int64_t h, uint64_t& work,
                          ScanScratch& scratch, F&& covered) {
  std::vector<Edge>& edges = scratch.edges;
  edges.clear();
  for (const Polyline& p : polys) {
    for (size_t i = 0; i < p.size(); ++i) {
      const PreviewPoint& a = p[i];
      const PreviewPoint& b = p[(i + 1) % p.size()];
      if (a.y == b.y) continue;
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
      edges.push_back({a.x, a.y, b.x, b.y, std::min(a.y, b.y), std::max(a.y, b.y), a.y < b.y ? 1 : -1});
    }
  }
  if (edges.empty()) return;
  double ymin = edges[0].ylo, ymax = edges[0].yhi;
  for (const Edge& e : edges) ymin = std::min(ymin, e.ylo), ymax = std::max(ymax, e.yhi);
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.ylo < b.ylo; });
  const int64_t row0 = pixel_edge(ymin, h), row1 = pixel_edge(ymax, h);
  std::vector<const Edge*>& active = scratch.active;
  Crossings& xs = scratch.xs;
  xs.reserve(edges.size());
  active.clear();
  size_t next = 0;
  for (int64_t y = row0; y < row1 && work <= kCalibrateMaxWork; ++y) {
    const double yc = double(y) + 0.5;
    while (next < edges.size() && edges[next].ylo <= yc) active.push_back(&edges[next++]);
    std::erase_if(active, [&](const Edge* e) { return e->yhi <= yc; });
    work += active.size() + 1;
    xs.clear();
    // A vertical edge crosses at its x (the general form gives x0 + 0).
    for (const Edge* e : active)
      xs.add(e->x0 == e->x1 ? e->x0 : e->x0 + (e->x1 - e->x0) * (yc - e->y0) / (e->y1 - e->y0), e->dir);
    xs.sort();
    int64_t winding = 0;
    for (size_t i = 0; i + 1 < xs.n; ++i) {
      winding += xs.dir[i];
      const bool inside = even_odd ? (winding & 1) != 0 : winding != 0;
      if (!inside) continue;
      const int64_t xb = pixel_edge(xs.x[i], w), xe = pixel_edge(xs.x[i + 1], w);
      if (xb < xe) covered(y, xb, xe), work += uint64_t(xe - xb);
    }
  }
}

// The pixels a stroke segment from a to b may touch at radius r: the box
// from floor(min - r) to ceil(max + r), limited to the image.
struct PixelBox {
  int64_t x0, x1, y0, y1;
  uint64_t area() const { return uint64_t(x1 - x0 + 1) * uint64_t(y1 - y0 + 1); }
};

PixelBox segment_box(PreviewPoint a, PreviewPoint b, double r, int64_t w, int64_t h) {
  auto clampi = [](double v, int64_t lo, int64_t hi) {
    if (!(v > double(lo))) return lo;
    return v >= double(hi) ? hi : int64_t(v);
  };
  return {clampi(std::floor(std::min(a.x, b.x) - r), 0, w - 1), clampi(std::ceil(std::max(a.x, b.x) + r), 0, w - 1),
          clampi(std::floor(std::min(a.y, b.y) - r), 0, h - 1), clampi(std::ceil(std::max(a.y, b.y) + r), 0, h - 1)};
}

bool finite_segment(PreviewPoint a, PreviewPoint b) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y);
}

// Calls hit(x, y) for every pixel whose centre lies within r of a segment.
// Each segment's box counts as work before its pixels are tested.
template <class F>
void for_each_stroke_pixel(const std::vector<Polyline>& polys, double r, int64_t w, int64_t h, uint64_t& work,
                           F&& hit) {
  for (const Polyline& p : polys) {
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      const PreviewPoint a = p[i], b = p[i + 1];
      if (!finite_segment(a, b)) continue;
      const PixelBox box = segment_box(a, b, r, w, h);
      work += box.area();
      if (work > kCalibrateMaxWork) return;
      const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
      for (int64_t y = box.y0; y <= box.y1; ++y) {
        for (int64_t x = box.x0; x <= box.x1; ++x) {
          const double px = double(x) + 0.5, py = double(y) + 0.5;
          double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
          t = std::clamp(t, 0.0, 1.0);
          const double ex = a.x + t * dx - px, ey = a.y + t * dy - py;
          if (ex * ex + ey * ey <= r * r) hit(x, y);
        }
      }
    }
  }
}

// The work for_each_stroke_pixel counts for the path, without testing a
// pixel: for a stroke that can hide no fill. A path of straight lines is
// walked as flatten_path would cut it, without building the polylines
// (the segments are the same, and so is their sum); curves are flattened.
void count_stroke_work(const Path& path, double sx, double sy, double r, int64_t w, int64_t h, uint64_t& work) {
  auto add = [&](PreviewPoint a, PreviewPoint b) {
    if (finite_segment(a, b)) work += segment_box(a, b, r, w, h).area();
    return work <= kCalibrateMaxWork;
  };
  if (std::any_of(path.begin(), path.end(), [](const PathSegment& s) { return s.kind == SegKind::CurveTo; })) {
    for (const Polyline& p : flatten_path(path, sx, sy))
      for (size_t i = 0; i + 1 < p.size(); ++i)
        if (!add(p[i], p[i + 1])) return;
    return;
  }
  PreviewPoint start, last;
  size_t points = 0;  // in the polyline being built
  for (const PathSegment& s : path) {
    const PreviewPoint p{s.p1.x * sx, s.p1.y * sy};
    switch (s.kind) {
      case SegKind::MoveTo: start = last = p, points = 1; break;
      case SegKind::LineTo:
        if (points > 0 && !add(last, p)) return;
        last = p, ++points;
        break;
      case SegKind::ClosePath:
        if (points >= 2 && !add(last, start)) return;
        last = start, points = 1;
        break;
      case SegKind::CurveTo: break;  // not reached
    }
  }
}

// Visibility masks: for a list of active clips, 1 where every clip of the
// list covers the pixel. Built when a paint first needs its list (from the
// list one clip shorter when that was built) and cached per list; the cache
// is emptied when the next mask would pass the budget.
class ClipMasks {
 public:
  ClipMasks(const std::vector<ClipPath>& clips, double sx, double sy, int64_t w, int64_t h, uint64_t& work)
      : clips_(clips), sx_(sx), sy_(sy), w_(w), h_(h), work_(work) {}

  // Null when the list is empty (everything visible).
  const std::vector<uint8_t>* visible(const std::vector<uint32_t>& ids) {
    if (ids.empty()) return nullptr;
    if (auto it = cache_.find(ids); it != cache_.end()) return &it->second;
    // Paints inside nested clips mostly extend the list of the paints
    // before them by one clip: start from that list's mask when it exists.
    std::vector<uint8_t> m;
    size_t from = 1;
    work_ += ids.size();
    auto parent = ids.size() > 1 ? cache_.find(std::vector<uint32_t>(ids.begin(), ids.end() - 1)) : cache_.end();
    if (parent != cache_.end()) m = parent->second, from = ids.size() - 1;
    else m = coverage(ids[0]);
    for (size_t j = from; j < ids.size() && work_ <= kCalibrateMaxWork; ++j) {
      const std::vector<uint8_t> c = coverage(ids[j]);
      for (size_t i = 0; i < m.size(); ++i) m[i] &= c[i];
    }
    const uint64_t size = uint64_t(w_) * uint64_t(h_);
    if ((cache_.size() + 1) * size > kClipMaskBudget) cache_.clear();
    return &cache_.emplace(ids, std::move(m)).first->second;
  }

 private:
  std::vector<uint8_t> coverage(uint32_t index) const {
    std::vector<uint8_t> m(size_t(w_ * h_), 0);
    work_ += m.size();
    if (index >= clips_.size()) return m;
    const ClipPath& c = clips_[index];
    for_each_covered_run(flatten_path(c.path, sx_, sy_), c.even_odd, w_, h_, work_, scratch_,
                         [&](int64_t y, int64_t xb, int64_t xe) {
      std::fill(m.begin() + y * w_ + xb, m.begin() + y * w_ + xe, uint8_t(1));
    });
    return m;
  }

  const std::vector<ClipPath>& clips_;
  double sx_, sy_;
  int64_t w_, h_;
  uint64_t& work_;
  mutable ScanScratch scratch_;
  std::map<std::vector<uint32_t>, std::vector<uint8_t>> cache_;
};

// Owner map values: 0 no paint, kStroke (the type's largest value) a
// stroke on top, n the n-th fill. Two bytes a pixel while the fills can be
// numbered so, which halves the map's memory traffic.
template <class Owner>
constexpr Owner kStroke = std::numeric_limits<Owner>::max();

// The end of the run of values equal to col[x] that starts at x.
template <class Owner>
int64_t run_end(const Owner* col, int64_t x, int64_t w) {
  const Owner o = col[x];
  int64_t end = x + 1;
#if defined(__SSE2__)
  // A vector of columns a step: the runs of a drawing are tens of pixels.
  constexpr int64_t lanes = 16 / int64_t(sizeof(Owner));
  const __m128i want = sizeof(Owner) == 2 ? _mm_set1_epi16(int16_t(o)) : _mm_set1_epi32(int32_t(o));
  for (; end + lanes <= w; end += lanes) {
    const __m128i got = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + end));
    const __m128i eq = sizeof(Owner) == 2 ? _mm_cmpeq_epi16(got, want) : _mm_cmpeq_epi32(got, want);
    const unsigned same = unsigned(_mm_movemask_epi8(eq));  // one bit a byte
    if (same != 0xFFFF) return end + std::countr_zero(~same) / int(sizeof(Owner));
  }
#endif
  while (end < w && col[end] == o) ++end;
  return end;
}

// Calls sampled(o, y, x_begin, x_end) for the runs of a row whose pixels
// are sampled: owned by the fill o, as are all eight neighbours. A column
// whose three rows agree keeps their owner, any other gets 0; a pixel is
// sampled when its own column and both beside it keep the same fill, so
// each run of equal columns gives its inside.
template <class Owner, class F>
void for_each_sampled_run(const std::vector<Owner>& owner, int64_t w, int64_t h, F&& sampled) {
  std::vector<Owner> column(static_cast<size_t>(w));
  Owner* const col = column.data();
  for (int64_t y = 1; y + 1 < h; ++y) {
    const Owner* above = owner.data() + (y - 1) * w;
    const Owner* row = above + w;
    const Owner* below = row + w;
    for (int64_t x = 0; x < w; ++x) col[x] = ((above[x] == row[x]) & (below[x] == row[x])) ? row[x] : Owner(0);
    for (int64_t x = 0; x < w;) {
      const Owner o = col[x];
      const int64_t end = run_end(col, x, w);
      if (o != 0 && o != kStroke<Owner> && end - x >= 3) sampled(o, y, x + 1, end - 1);
      x = end;
    }
  }
}

struct Sums {
  uint64_t r = 0, g = 0, b = 0, n = 0;
};

// Adds n RGB pixels to the sums.
void add_pixels(const uint8_t* p, size_t n, Sums& s) {
  uint64_t r = 0, g = 0, b = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen pixels a step: in 48 bytes the channel of byte j is j mod 3, so
  // each 16-byte third masked to one channel's places is summed by psadbw.
  // Eight pixels (24 bytes, the last third's half empty) take the rest.
  if (n >= 8) {
    const __m128i at0 = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
    const __m128i at1 = _mm_slli_si128(at0, 1), at2 = _mm_slli_si128(at0, 2);
    const __m128i zero = _mm_setzero_si128();
    __m128i sr = zero, sg = zero, sb = zero;
    // Bytes 0, 16 and 32 of a step are red, green and blue.
    auto add = [&](__m128i v0, __m128i v1, __m128i v2) {
      sr = _mm_add_epi64(sr, _mm_sad_epu8(_mm_and_si128(v0, at0), zero));
      sr = _mm_add_epi64(sr, _mm_sad_epu8(_mm_and_si128(v1, at2), zero));
      sr = _mm_add_epi64(sr, _mm_sad_epu8(_mm_and_si128(v2, at1), zero));
      sg = _mm_add_epi64(sg, _mm_sad_epu8(_mm_and_si128(v0, at1), zero));
      sg = _mm_add_epi64(sg, _mm_sad_epu8(_mm_and_si128(v1, at0), zero));
      sg = _mm_add_epi64(sg, _mm_sad_epu8(_mm_and_si128(v2, at2), zero));
      sb = _mm_add_epi64(sb, _mm_sad_epu8(_mm_and_si128(v0, at2), zero));
      sb = _mm_add_epi64(sb, _mm_sad_epu8(_mm_and_si128(v1, at1), zero));
      sb = _mm_add_epi64(sb, _mm_sad_epu8(_mm_and_si128(v2, at0), zero));
    };
    auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    for (; i + 16 <= n; i += 16, p += 48) add(load(p), load(p + 16), load(p + 32));
    if (i + 8 <= n) {
      add(load(p), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16)), zero);
      i += 8, p += 24;
    }
    auto total = [](__m128i v) {
      uint64_t half[2];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(half), v);
      return half[0] + half[1];
    };
    r = total(sr), g = total(sg), b = total(sb);
  }
#endif
  for (; i < n; ++i, p += 3) r += p[0], g += p[1], b += p[2];
  s.r += r, s.g += g, s.b += b, s.n += n;
}

// What the paint loop needs of the preview and the drawing.
struct Raster {
  int64_t w, h;
  double sx, sy;
  const uint8_t* rgb;
};

// Draws the paints into an owner map and adds the samples of every fill to
// the sums of its colour (color_of_fill, fills in painting order). False
// when the work limit was passed.
template <class Owner>
bool sample_fills(const std::vector<PaintRecord>& paints, const Raster& r, ClipMasks& masks, uint64_t& work,
                  const std::vector<size_t>& color_of_fill, std::vector<Sums>& sums) {
  const int64_t w = r.w, h = r.h;
  // Only fills are sampled, and a stroke only takes pixels away from the
  // fills under it: a stroke before the first fill changes nothing that is
  // sampled, so its pixels are not visited (its work is still counted, so
  // the limit means the same for every drawing).
  std::vector<Owner> owner(color_of_fill.empty() ? 0 : size_t(w * h), Owner(0));
  ScanScratch scratch;
  Owner fills = 0;
  for (const PaintRecord& rec : paints) {
    const std::vector<uint8_t>* mask = masks.visible(rec.clips);
    if (rec.kind == PaintRecord::Kind::Stroke && fills == 0) {
      count_stroke_work(rec.path, r.sx, r.sy, rec.stroke_width * (r.sx + r.sy) / 4 + 0.75, w, h, work);
      if (work > kCalibrateMaxWork) return false;
      continue;
    }
    const std::vector<Polyline> polys = flatten_path(rec.path, r.sx, r.sy);
    if (rec.kind == PaintRecord::Kind::Fill) {
      const Owner id = ++fills;
      for_each_covered_run(polys, rec.even_odd, w, h, work, scratch, [&](int64_t y, int64_t xb, int64_t xe) {
        Owner* row = owner.data() + y * w;
        if (!mask) {
          for (int64_t x = xb; x < xe; ++x) row[x] = id;  // vectorised, where std::fill is not
          return;
        }
        const uint8_t* visible = mask->data() + y * w;
        for (int64_t x = xb; x < xe; ++x)
          if (visible[x]) row[x] = id;
      });
    } else {
      const double radius = rec.stroke_width * (r.sx + r.sy) / 4 + 0.75;
      for_each_stroke_pixel(polys, radius, w, h, work, [&](int64_t x, int64_t y) {
        const size_t at = size_t(y * w + x);
        if (!mask || (*mask)[at]) owner[at] = kStroke<Owner>;
      });
    }
    if (work > kCalibrateMaxWork) return false;
  }
  if (owner.empty()) return true;
  for_each_sampled_run(owner, w, h, [&](Owner o, int64_t y, int64_t xb, int64_t xe) {
    add_pixels(r.rgb + size_t(y * w + xb) * 3, size_t(xe - xb), sums[color_of_fill[size_t(o) - 1]]);
  });
  return true;
}

}  // namespace

std::vector<Polyline> flatten_path(const Path& segments, double sx, double sy) {
  std::vector<Polyline> out;
  Polyline cur;
  PreviewPoint start;
  auto scaled = [&](const Point& p) { return PreviewPoint{p.x * sx, p.y * sy}; };
  for (const PathSegment& s : segments) {
    switch (s.kind) {
      case SegKind::MoveTo:
        if (cur.size() >= 2) out.push_back(std::move(cur));
        cur.clear();
        start = scaled(s.p1);
        cur.push_back(start);
        break;
      case SegKind::LineTo: cur.push_back(scaled(s.p1)); break;
      case SegKind::CurveTo: {
        const PreviewPoint p1 = scaled(s.p1), p2 = scaled(s.p2), p3 = scaled(s.p3);
        const PreviewPoint p0 = cur.empty() ? p1 : cur.back();
        auto dist = [](PreviewPoint a, PreviewPoint b) { return std::hypot(b.x - a.x, b.y - a.y); };
        double pieces = std::ceil((dist(p0, p1) + dist(p1, p2) + dist(p2, p3)) / 1.5);
        const int n = !(pieces >= 4) ? 4 : pieces > 64 ? 64 : int(pieces);
        for (int i = 1; i <= n; ++i) {
          const double t = double(i) / n, u = 1 - t;
          const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
          cur.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
        }
        break;
      }
      case SegKind::ClosePath:
        if (cur.size() >= 2) {
          cur.push_back(start);
          out.push_back(std::move(cur));
        }
        cur.clear();
        cur.push_back(start);
        break;
    }
  }
  if (cur.size() >= 2) out.push_back(std::move(cur));
  return out;
}

std::string replace_colors(std::string_view svg, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::map<std::string, std::string, std::less<>> table(pairs.begin(), pairs.end());
  std::string out;
  out.reserve(svg.size());
  size_t copied = 0, pos = 0;
  // Every colour attribute is NAME="#rrggbb"; look at each ="# once.
  while ((pos = svg.find("=\"#", pos)) != std::string_view::npos) {
    const bool named = (pos >= 4 && svg.substr(pos - 4, 4) == "fill") || (pos >= 6 && svg.substr(pos - 6, 6) == "stroke");
    const size_t color_at = pos + 2;
    if (named && color_at + 8 <= svg.size() && svg[color_at + 7] == '"') {
      if (auto it = table.find(svg.substr(color_at, 7)); it != table.end()) {
        out.append(svg.substr(copied, color_at - copied));
        out += it->second;
        copied = color_at + 7;
      }
    }
    pos = color_at;
  }
  out.append(svg.substr(copied));
  return out;
}

void calibrate_colors(std::string& svg, const std::vector<PaintRecord>& paints, const std::vector<ClipPath>& clips,
                      std::optional<std::string_view> preview_tiff, const Box& box, bool enabled,
                      std::vector<std::string>& notes, uint64_t max_work) {
  if (!enabled || paints.empty() || !preview_tiff) return;
  const PreviewRgb preview = decode_tiff_preview_rgb(*preview_tiff);
  if (!preview.ok) return;
  const int64_t w = preview.width, h = preview.height;
  const double pw = box[2] - box[0], ph = box[3] - box[1];
  if (w < 4 || h < 4 || !(pw > 0) || !(ph > 0)) {
    notes.push_back(not_calibrated("プレビューが小さすぎます"));
    return;
  }
  if (std::fabs((double(w) / double(h)) / (pw / ph) - 1) > kMaxAspectDeviation) {
    notes.push_back(not_calibrated("プレビューの縦横比（" + std::to_string(w) + "×" + std::to_string(h) +
                                   "）が BoundingBox（" + one_decimal(pw) + "×" + one_decimal(ph) + "）と合いません"));
    return;
  }
  // A grey preview would turn every colour of the drawing grey.
  if (!preview.colour) {
    notes.push_back(not_calibrated("プレビューに色がありません"));
    return;
  }
  if (uint64_t(w) * uint64_t(h) > kCalibrateMaxPixels) {
    notes.push_back(not_calibrated("プレビューが大きすぎます"));
    return;
  }
  const uint8_t* const rgb = preview.rgb;
  const double sx = double(w) / pw, sy = double(h) / ph;

  // Samples per colour text, in order of first appearance. Without a fill
  // nothing is sampled: the paints are only counted against the limit.
  std::unordered_map<std::string_view, size_t> index_of;
  std::vector<std::string_view> colors;
  std::vector<size_t> color_of_fill;
  if (std::any_of(paints.begin(), paints.end(), [](const PaintRecord& p) { return p.kind == PaintRecord::Kind::Fill; })) {
    for (const PaintRecord& rec : paints) {
      const auto [at, added] = index_of.emplace(rec.color, colors.size());
      if (added) colors.push_back(rec.color);
      if (rec.kind == PaintRecord::Kind::Fill) color_of_fill.push_back(at->second);
    }
  }
  std::vector<Sums> sums(colors.size());
  // Counting starts as far below the limit as this call may spend.
  uint64_t work = kCalibrateMaxWork - std::min(max_work, kCalibrateMaxWork);
  ClipMasks masks(clips, sx, sy, w, h, work);
  const Raster raster{w, h, sx, sy, rgb};
  const bool done = color_of_fill.size() < kStroke<uint16_t>
                        ? sample_fills<uint16_t>(paints, raster, masks, work, color_of_fill, sums)
                        : sample_fills<uint32_t>(paints, raster, masks, work, color_of_fill, sums);
  if (!done) {
    notes.push_back(not_calibrated("描画が複雑すぎます"));
    return;
  }

  std::vector<std::pair<std::string, std::string>> pairs;
  size_t examined = 0;
  for (size_t c = 0; c < colors.size(); ++c) {
    const Sums& s = sums[c];
    if (s.n < kMinSamples) continue;
    ++examined;
    std::string now = svg_color_bytes(unsigned(s.r / s.n), unsigned(s.g / s.n), unsigned(s.b / s.n));
    if (now != colors[c]) pairs.push_back({std::string(colors[c]), std::move(now)});
  }
  if (pairs.empty()) return;
  svg = replace_colors(svg, pairs);
  notes.push_back("色を EPS 内のプレビュー画像に合わせて補正しました（" + std::to_string(colors.size()) + " 色中 " +
                  std::to_string(examined) + " 色）");
}

}  // namespace zvx::eps
