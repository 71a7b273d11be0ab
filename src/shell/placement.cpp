// Placement decisions for the main window (see placement.h).
#include "shell/placement.h"

#include <algorithm>
#include <limits>

namespace zvx {
namespace {

// Decides where the main window goes, working only on the values passed in. saved_geometry reads
// the stored rectangle and geometry_usable tells whether a connected monitor can still take it.
// cascade_steps then says how many steps a further window moves away, while centre_on supplies the
// position when the rectangle is rejected. Afterwards monitor_for picks a monitor, and
// fit_inner_size and then fit_position fit the window to its work area, the size first because the
// position depends on the resulting outer size. Sums are done in 64 bits so that extreme saved
// values cannot overflow.
std::int64_t sat_sub(std::int64_t a, std::int64_t b) { return a > b ? a - b : 0; }

// Keeps the low 32 bits and reads them as signed: 4294967295 becomes -1.
std::int32_t wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

}  // namespace

SavedGeometry saved_geometry(const Json& state) {
  SavedGeometry g;
  if (!state.is_object()) return g;
  auto it = state.find("window");
  if (it == state.end() || !it->is_object()) return g;
  const Json& w = *it;
  auto signed64 = [&](const char* key, std::int64_t& out) {
    auto v = w.find(key);
    if (v == w.end()) return false;
    // Unsigned is tested first because the JSON library's is_number_integer is also true for
    // unsigned numbers, and a value above the signed range must be refused, not turned negative.
    if (v->is_number_unsigned()) {
      if (v->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
      out = static_cast<std::int64_t>(v->get<std::uint64_t>());
      return true;
    }
    if (v->is_number_integer()) {
      out = v->get<std::int64_t>();
      return true;
    }
    return false;
  };
  // A missing, negative or fractional size gives 0, which geometry_usable later rejects as too
  // small. Larger values are cut, so 4294968096 reads as 800.
  auto low32 = [&](const char* key) -> std::uint32_t {
    auto v = w.find(key);
    if (v == w.end()) return 0;
    if (v->is_number_unsigned()) return static_cast<std::uint32_t>(v->get<std::uint64_t>());
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
      return static_cast<std::uint32_t>(v->get<std::int64_t>());
    return 0;
  };
  std::int64_t x = 0, y = 0;
  // Both coordinates must be readable; with only one, neither is taken and the position stays
  // invalid.
  if (signed64("x", x) && signed64("y", y)) {
    g.position_valid = true;
    g.x = wrap32(x);
    g.y = wrap32(y);
  }
  g.width = low32("width");
  g.height = low32("height");
  if (auto m = w.find("maximized"); m != w.end() && m->is_boolean()) g.maximized = m->get<bool>();
  return g;
}

bool geometry_usable(const SavedGeometry& g, const std::vector<MonitorInfo>& monitors) {
  if (!g.position_valid || g.width < kMinSavedWidth || g.height < kMinSavedHeight) return false;
  const std::int64_t x = g.x, y = g.y, w = g.width, h = g.height;
  for (const auto& m : monitors) {
    // On a 1920 x 1080 monitor at 0,0 a window at x = -8 that is 1936 wide passes: its left edge
    // is exactly at the slack, its right edge is 1928 against a limit of 1936, and its width
    // equals the limit.
    if (x >= std::int64_t(m.x) - kMonitorSlackLeadingPx && y >= std::int64_t(m.y) - kMonitorSlackLeadingPx &&
        x + w <= std::int64_t(m.x) + m.width + kMonitorSlackTrailingPx &&
        y + h <= std::int64_t(m.y) + m.height + kMonitorSlackTrailingPx && w <= std::int64_t(m.width) + kMonitorSlackTrailingPx &&
        h <= std::int64_t(m.height) + kMonitorSlackTrailingPx)
      return true;
  }
  return false;
}

std::optional<std::int32_t> parse_int32(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
    // One past the maximum is let through so that "-2147483648" can be read; the range check after
    // the sign refuses the same digits without a minus. Stopping here also keeps long digit
    // strings from overflowing v.
    if (v > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// With "--cascade 3 --spawned-at 100 100" and a position of 104,95 the result is 3 + 1 = 4. The
// extra step is added after the cap, so the total can reach 13.
int cascade_steps(const std::vector<std::string>& args, std::int32_t x, std::int32_t y) {
  int n = 0;
  // Index 0 is the executable; the first occurrence of each switch counts.
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--cascade") {
      if (i + 1 < args.size())
        if (auto v = parse_int32(args[i + 1]); v && *v > 0) n = std::min<int>(*v, kMaxCascadeSteps);
      break;
    }
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--spawned-at") {
      if (i + 2 < args.size()) {
        auto px = parse_int32(args[i + 1]), py = parse_int32(args[i + 2]);
        // The parent's position only tells whether this window would cover
        // it exactly; it never becomes this window's position.
        if (px && py && std::llabs(std::int64_t(x) - *px) <= kSpawnNearPx &&
            std::llabs(std::int64_t(y) - *py) <= kSpawnNearPx)
          ++n;
      }
      break;
    }
  return n;
}

Point centre_on(const MonitorInfo& m, Size outer) {
  // A window larger than the monitor gets a negative offset and overhangs both sides: 2200 on 1920
  // starts 140 px left of the monitor.
  return Point{static_cast<int>(m.x + (std::int64_t(m.width) - outer.width) / 2),
               static_cast<int>(m.y + (std::int64_t(m.height) - outer.height) / 2)};
}

std::optional<MonitorInfo> monitor_for(const std::vector<MonitorInfo>& monitors, Point pos, Size outer) {
  if (monitors.empty()) return std::nullopt;
  const std::int64_t cx = std::int64_t(pos.x) + outer.width / 2, cy = std::int64_t(pos.y) + outer.height / 2;
  for (const auto& m : monitors)
    if (cx >= m.x && cx < std::int64_t(m.x) + m.width && cy >= m.y && cy < std::int64_t(m.y) + m.height) return m;
  // What the window system would call the window's monitor: the largest overlap.
  const MonitorInfo* best = nullptr;
  std::int64_t best_area = 0;
  for (const auto& m : monitors) {
    std::int64_t w = std::min<std::int64_t>(std::int64_t(pos.x) + outer.width, std::int64_t(m.x) + m.width) -
                     std::max<std::int64_t>(pos.x, m.x);
    std::int64_t h = std::min<std::int64_t>(std::int64_t(pos.y) + outer.height, std::int64_t(m.y) + m.height) -
                     std::max<std::int64_t>(pos.y, m.y);
    // Rectangles that merely touch do not count as overlapping, and on equal areas the earlier
    // monitor stays chosen.
    if (w > 0 && h > 0 && w * h > best_area) {
      best_area = w * h;
      best = &m;
    }
  }
  if (best) return *best;
  for (const auto& m : monitors)
    if (m.primary) return m;
  return monitors.front();
}

// The frame is outer minus inner and is taken off the space available. With a work area of 1366 x
// 728, outer 1296 x 839 and inner 1280 x 800, the frame is 16 x 39 and the result 1280 x 689.
std::optional<Size> fit_inner_size(const MonitorInfo& m, Size outer, Size inner) {
  if (m.work_width >= outer.width && m.work_height >= outer.height) return std::nullopt;
  std::int64_t frame_w = sat_sub(outer.width, inner.width), frame_h = sat_sub(outer.height, inner.height);
  std::int64_t w = sat_sub(std::min<std::int64_t>(m.work_width, outer.width), frame_w);
  std::int64_t h = sat_sub(std::min<std::int64_t>(m.work_height, outer.height), frame_h);
  // The minimum wins over the fit, so on a very small work area the window may still be too large.
  return Size{static_cast<int>(std::max<std::int64_t>(kMinFitWidth, w)),
              static_cast<int>(std::max<std::int64_t>(kMinFitHeight, h))};
}

// Clamps each axis between the work area's start and the last position that fits: outer width 1296
// in a work area 1366 wide from 0 moves x = 200 to 70. A window larger than the area is pinned to
// its left or top edge.
std::optional<Point> fit_position(const MonitorInfo& m, Point pos, Size outer) {
  std::int64_t x = std::min<std::int64_t>(std::max<std::int64_t>(pos.x, m.work_x),
                                          std::int64_t(m.work_x) + std::max<std::int64_t>(std::int64_t(m.work_width) - outer.width, 0));
  std::int64_t y = std::min<std::int64_t>(std::max<std::int64_t>(pos.y, m.work_y),
                                          std::int64_t(m.work_y) + std::max<std::int64_t>(std::int64_t(m.work_height) - outer.height, 0));
  if (x == pos.x && y == pos.y) return std::nullopt;
  return Point{static_cast<int>(x), static_cast<int>(y)};
}

}  // namespace zvx
