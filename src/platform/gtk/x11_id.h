// The X11 id of a GDK window, kept in a file of its own: the X11 headers
// define macros (Status, None, Bool) that clash with the shell's names.
#pragma once
#include <gdk/gdk.h>

namespace zvx {

/// The window's XID, or 0 when it is not an X11 window.
long long x11_window_id(GdkWindow* window);

}  // namespace zvx
