/*
 * Asks GDK for the XID only after a null and backend check; a build without X11 always gives 0.
 */
#include "platform/gtk/x11_id.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace zvx {

long long x11_window_id(GdkWindow* window) {
#ifdef GDK_WINDOWING_X11
  if (window && GDK_IS_X11_WINDOW(window)) return static_cast<long long>(gdk_x11_window_get_xid(window));
#endif
  return 0;
}

}  // namespace zvx
