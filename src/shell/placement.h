// Where the main window first appears: pure decisions over the saved
// geometry, the command line and the monitors, so that every case can be
// checked in a table without a display. setup.cpp applies them.
//
// All coordinates and sizes are physical pixels. Arithmetic follows the
// window system's 32-bit values: positions are signed, saved sizes are
// their low 32 bits, and subtraction of sizes stops at 0.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "platform/shell.h"

namespace zvx {

inline constexpr int kMinSavedWidth = 200;
inline constexpr int kMinSavedHeight = 150;
inline constexpr int kMonitorSlackLeadingPx = 8;   // left and top
inline constexpr int kMonitorSlackTrailingPx = 16;  // right and bottom
inline constexpr int kCascadeStepPx = 36;
inline constexpr int kMaxCascadeSteps = 12;
inline constexpr int kSpawnNearPx = 8;
inline constexpr int kMinFitWidth = 320;
inline constexpr int kMinFitHeight = 240;

/// The member "window" of the state file as the placement reads it.
struct SavedGeometry {
  bool position_valid = false;  // "x" and "y" were integers in the signed 64-bit range
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  bool maximized = false;
};

/// Reads "window" of the state object; anything that is not an object gives
/// the default (no position, no size, not maximized).
SavedGeometry saved_geometry(const Json& state);

/// True when the saved rectangle may be used: a valid position, at least
/// 200 x 150, and within the slack of at least one monitor's rectangle.
bool geometry_usable(const SavedGeometry& g, const std::vector<MonitorInfo>& monitors);

/// A signed 32-bit decimal integer (optional sign, digits, nothing else).
std::optional<std::int32_t> parse_int32(const std::string& text);

/// Cascade steps for a saved position: "--cascade n" (positive n, at most
/// 12), plus one when "--spawned-at X Y" lies within 8 px of (x, y).
int cascade_steps(const std::vector<std::string>& args, std::int32_t x, std::int32_t y);

/// The outer position that centres a window of the given outer size on a
/// monitor.
struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
Point centre_on(const MonitorInfo& m, Size outer);

/// The monitor whose work area a window is fitted into: the first whose
/// rectangle holds the window's centre (left and top edges included), else
/// the one it overlaps most, else the primary one, else the first.
std::optional<MonitorInfo> monitor_for(const std::vector<MonitorInfo>& monitors, Point pos, Size outer);

/// The inner size that makes a window fit its work area, or none when it
/// fits already.
std::optional<Size> fit_inner_size(const MonitorInfo& m, Size outer, Size inner);

/// The outer position that keeps a window of that outer size inside the
/// work area, or none when it is inside already.
std::optional<Point> fit_position(const MonitorInfo& m, Point pos, Size outer);

}  // namespace zvx
