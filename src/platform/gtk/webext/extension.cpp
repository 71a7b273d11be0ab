// The web extension's entry point: WebKit loads the module into each web
// process before any page and calls this once. The shell's initialization
// data is the fontconfig rules for the font families that the page's
// stylesheets name and this machine lacks (font_lookups.h), made in the
// shell while this process was starting.
#include <webkit2/webkit-web-extension.h>

#include "platform/gtk/webext/font_lookups.h"
#include "platform/gtk/webext/text_giver.h"
#include "platform/gtk/webext/text_taker.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* data) {
  zvx::webext::install_text_taker(extension);
  zvx::webext::install_text_giver(extension);
  auto* value = const_cast<GVariant*>(data);
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return;
  zvx::webext::add_font_rules(g_variant_get_string(value, nullptr));
}
