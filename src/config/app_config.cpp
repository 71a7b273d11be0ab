/*
 * Gathers the fixed identity and window values, the page policy, the permission table and the
 * prebuilt icon pixels into one AppConfig, returned by value.
 */
#include "config/app_config.h"

#include <iterator>

namespace zvx {

std::string content_security_policy() {
  // Inline styles are allowed but inline scripts are not, so page scripts must come from files of
  // the page's own origin.
  return std::string("default-src 'self'; img-src 'self' data: https: asset: ") + kAssetOrigin +
         "; media-src 'self' data:; font-src 'self' data:; style-src 'self' 'unsafe-inline'; "
         "script-src 'self'; object-src 'none'; base-uri 'none'";
}

AppConfig build_app_config() {
  AppConfig c;
  c.product_name = "Zentrivox";
  c.version = "1.0.5";
  c.identifier = "com.quarnelbury.zentrivox";
  c.description = "Zentrivox - Zentrivo ドキュメントエディター";
  c.main_window.label = "main";
  c.main_window.page = "/index.html";
  c.main_window.title = "Zentrivox";
  c.main_window.width = 1280;
  c.main_window.height = 860;
  c.main_window.min_width = 520;
  c.main_window.min_height = 480;
  c.main_window.visible = false;  // the setup step places it, then shows it
  c.main_window.file_drop = false;
  c.csp = content_security_policy();
  c.permissions = build_permission_table();
  c.icon_size = kAppIconSize;
  // Copies the constant array, so the config owns its pixels; icon_size must describe the same
  // array.
  c.icon_rgba.assign(std::begin(kAppIconRgba), std::end(kAppIconRgba));
  return c;
}

}  // namespace zvx
