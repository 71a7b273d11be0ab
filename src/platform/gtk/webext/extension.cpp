// The web extension's entry point: WebKit loads the module into each web
// process before any page and calls this once. The shell's initialization
// data is the list of font families that the page's stylesheets name
// (font_families.h).
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <vector>

#include "platform/gtk/webext/font_lookups.h"
#include "platform/gtk/webext/text_giver.h"
#include "platform/gtk/webext/text_taker.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* data) {
  zvx::webext::install_text_taker(extension);
  zvx::webext::install_text_giver(extension);
  auto* value = const_cast<GVariant*>(data);
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) return;
  gsize n = 0;
  const gchar** names = g_variant_get_strv(value, &n);
  std::vector<std::string> families(names, names + n);
  g_free(names);
  zvx::webext::shorten_missing_family_lookups(families);
}
