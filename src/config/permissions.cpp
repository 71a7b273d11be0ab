// Window permission tables for the shell's built-in commands.
//
// Names are "plugin:<family>|<command>". Both windows get the default set of
// each shell family and showing/hiding a window; only "main" may change
// windows, open file dialogs and open URLs. The program's own commands (the
// command table) stand in no table.
#include <string_view>

#include "config/app_config.h"

namespace zvx {
namespace {

// Decides which window may run which built-in command and which URLs may be opened.
// build_permission_table turns the two lists into a map from command name to the window names that
// hold it, and adds a short list of URL patterns. allows then answers from the map alone and
// opener_allows from the patterns alone, so neither check stands in for the other. Both refuse by
// default: a command in neither list is denied to every window, and a URL that fits no pattern is
// turned down.
const char* const kBothWindows[] = {
    // application (8)
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|version",
    "plugin:app|tauri_version", "plugin:app|supports_multiple_windows", "plugin:app|register_listener",
    "plugin:app|remove_listener",
    // event (4)
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    // image (5)
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba",
    "plugin:image|size",
    // menu (22)
    "plugin:menu|new", "plugin:menu|append", "plugin:menu|prepend", "plugin:menu|insert",
    "plugin:menu|remove", "plugin:menu|remove_at", "plugin:menu|items", "plugin:menu|get",
    "plugin:menu|popup", "plugin:menu|create_default", "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_window_menu", "plugin:menu|text", "plugin:menu|set_text",
    "plugin:menu|is_enabled", "plugin:menu|set_enabled", "plugin:menu|set_accelerator",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|is_checked", "plugin:menu|set_checked", "plugin:menu|set_icon",
    // path (8)
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    // resources (1)
    "plugin:resources|close",
    // tray (12)
    "plugin:tray|new", "plugin:tray|get_by_id", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_menu", "plugin:tray|set_tooltip", "plugin:tray|set_title", "plugin:tray|set_visible",
    "plugin:tray|set_temp_dir_path", "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template", "plugin:tray|set_show_menu_on_left_click",
    // web view (4)
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position", "plugin:webview|webview_size",
    // window, reading (28)
    "plugin:window|inner_position", "plugin:window|inner_size", "plugin:window|outer_position",
    "plugin:window|outer_size", "plugin:window|scale_factor", "plugin:window|available_monitors",
    "plugin:window|current_monitor", "plugin:window|primary_monitor", "plugin:window|monitor_from_point",
    "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|title",
    "plugin:window|theme", "plugin:window|is_always_on_top", "plugin:window|is_closable",
    "plugin:window|is_decorated", "plugin:window|is_enabled", "plugin:window|is_focused",
    "plugin:window|is_fullscreen", "plugin:window|is_maximizable", "plugin:window|is_maximized",
    "plugin:window|is_minimizable", "plugin:window|is_minimized", "plugin:window|is_resizable",
    "plugin:window|is_visible", "plugin:window|internal_toggle_maximize", "plugin:window|scale_factor_id",
    "plugin:window|platform_id",
    // window, showing (2)
    "plugin:window|show", "plugin:window|hide",
};

// A name must stand in only one of the two lists. The table is filled by assignment, this list
// second, so a name repeated here would lose its grant for "filedrop".
const char* const kMainOnly[] = {
    // window, changing (5)
    "plugin:window|close", "plugin:window|destroy", "plugin:window|set_position", "plugin:window|set_size",
    "plugin:window|set_title",
    // file dialogs (3)
    "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save",
    // opener (2)
    "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
};

// "scheme:*" patterns: a URL matches when it starts with what precedes "*".
bool pattern_matches(std::string_view pattern, std::string_view url) {
  // Only a star at the very end is a wildcard; anywhere else it is an ordinary character. The
  // emptiness test comes first because back() on an empty view is undefined.
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    // substr stops at the end of a short URL, so no length check is needed. "tel:*" becomes
    // "tel:": "tel:123" matches, and so does a bare "tel:", but "tel" is one character short and
    // fails.
    return url.substr(0, pattern.size()) == pattern;
  }
  // Without a star the whole URL must be equal. Both comparisons go byte by byte, so case counts:
  // "TEL:123" does not match "tel:*".
  return url == pattern;
}

}  // namespace

PermissionTable build_permission_table() {
  PermissionTable t;
  for (const char* c : kBothWindows) t.grants[c] = {"main", "filedrop"};
  for (const char* c : kMainOnly) t.grants[c] = {"main"};
  // Every entry ends in a star, so only the start of a URL is judged, never its host or path. A
  // "file:" URL fits none of them.
  t.opener_allow = {"mailto:*", "tel:*", "http://*", "https://*"};
  return t;
}

bool PermissionTable::allows(const std::string& command, const std::string& window) const {
  // find leaves the map as it is, where operator[] would insert an empty entry for each unknown
  // command and could not be used in a const method.
  auto it = grants.find(command);
  // The end test has to come first, since an unknown command leaves no entry to look into.
  return it != grants.end() && it->second.count(window) > 0;
}

bool PermissionTable::opener_allows(const std::string& url) const {
  for (const auto& p : opener_allow)
    if (pattern_matches(p, url)) return true;
  return false;
}

}  // namespace zvx
