/*
 * Hooks the default script world's window-object-cleared signal, so that each fresh window of an
 * own top frame gets a native function of three arguments.
 */
#include "platform/gtk/webext/page_function.h"

#include "platform/navigation.h"

namespace {

struct Installed {
  const char* name;
  zvx::webext::PageFunction fn;
};

void on_window_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  const auto* f = static_cast<const Installed*>(data);
  if (!zvx::webext::is_own_top_frame(frame)) return;
  JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  // Binds the page's id, not its pointer: take looks the page up again at each call and rejects
  // when it finds none.
  JSCValue* fn = jsc_value_new_function(ctx, f->name, G_CALLBACK(f->fn),
                                        GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 3,
                                        JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  jsc_context_set_value(ctx, f->name, fn);
  // The window object keeps the function alive; only our own references go here.
  g_object_unref(fn);
  g_object_unref(ctx);
}

}  // namespace

namespace zvx::webext {

bool is_own_top_frame(WebKitFrame* frame) {
  const char* uri = webkit_frame_get_uri(frame);
  return webkit_frame_is_main_frame(frame) && uri && is_own_page(uri);
}

void install_page_function(const char* name, PageFunction fn) {
  // Lives as long as the web process: the signal may fire for every page.
  auto* installed = new Installed{name, fn};
  // Windows cleared before this connection do not get the function.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(&on_window_cleared),
                   installed);
}

}  // namespace zvx::webext
