// The built-in application configuration: identity, the main window, the
// content security policy and the window permission tables.
//
// It is one constant value, built once per process (on its own thread, see
// main.cpp) and handed to the shell. Nothing here can be changed by the user.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zvx {

/// Custom scheme the program's pages are served under: zvx://app/index.html.
inline constexpr const char* kPageScheme = "zvx";
inline constexpr const char* kPageHost = "app";
/// The asset origin named in the image directive of the policy. Nothing is
/// served under it; it is kept so the policy reads the same on every platform.
inline constexpr const char* kAssetOrigin = "http://asset.localhost";

struct WindowDecl {
  std::string label;
  std::string page;  // path in the embedded table, "/index.html"
  std::string title;
  int width = 0, height = 0;          // inner size, logical pixels
  int min_width = 0, min_height = 0;  // minimum inner size
  bool visible = true;
  bool file_drop = false;
};

/// Grants of the shell's built-in commands: command name -> window labels.
struct PermissionTable {
  std::map<std::string, std::set<std::string>> grants;
  /// URL patterns the opener family may open ("https://*" style).
  std::vector<std::string> opener_allow;

  bool allows(const std::string& command, const std::string& window) const;
  bool opener_allows(const std::string& url) const;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  WindowDecl main_window;
  std::string csp;
  PermissionTable permissions;
  /// 256 x 256 pixels, RGBA, 262 144 bytes.
  std::vector<std::uint8_t> icon_rgba;
  int icon_size = 256;
};

AppConfig build_app_config();

/// The content security policy of every page of the program.
std::string content_security_policy();

/// The permission tables of the two windows "main" and "filedrop".
PermissionTable build_permission_table();

/// Side of the application icon in pixels.
inline constexpr int kAppIconSize = 256;

/// The application icon, drawn in code so that no binary asset is needed.
/// The build draws it once at kAppIconSize into kAppIconRgba.
std::vector<std::uint8_t> draw_app_icon(int size);
/// The same drawing as a scalable SVG image (for the icon theme).
std::string draw_app_icon_svg();
extern const std::uint8_t kAppIconRgba[kAppIconSize * kAppIconSize * 4];

}  // namespace zvx
