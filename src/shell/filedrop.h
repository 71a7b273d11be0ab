// The file-drop window: a transparent window whose page takes native file
// drops, laid over the main window's client area while files are dragged
// over it. It is never hidden (hiding would unregister its drop target);
// it is withdrawn by moving it off screen.
#pragma once
#include "core/json.h"
#include "core/result.h"
#include "platform/shell.h"

namespace zvx {

inline constexpr const char* kFileDropLabel = "filedrop";
inline constexpr int kOffscreenPx = -20000;

/// The window as the setup step creates it: off screen from its first
/// moment, frameless, transparent, not in the taskbar, not activated.
WindowSpec filedrop_window_spec();

/// The second try of a size or position that came out wrong: asked + (asked -
/// got), at least 1 for sizes.
int size_correction(int asked, int got);

/// Commands.
Result<Json> filedrop_over_main(Shell& shell);
Result<Json> filedrop_offscreen(Shell& shell);

}  // namespace zvx
