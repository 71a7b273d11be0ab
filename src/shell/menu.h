// The native menu bar: four menus of fixed items, each with a string id.
//
// The bar holds no state. Its handler performs "quit", "devtools" and
// "open_config" itself (telling when the folder could not be opened) and sends every other id to the page as the event
// "menu" with the id as payload; the page's action dispatcher does the rest.
#pragma once
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/shell.h"

namespace zvx {

/// One row of the menu table. An empty id is a separator. The accelerator is
/// written "CmdOrCtrl+Shift+S"; key text after a tab in the label is only
/// shown.
struct MenuRow {
  const char* menu;
  const char* id;
  const char* label;
  const char* accelerator;
};

/// The whole bar, top to bottom within each menu, menus in bar order.
const std::vector<MenuRow>& app_menu_rows();

/// The GTK spelling of an accelerator: "CmdOrCtrl+Shift+S" -> "<Control><Shift>s",
/// "F12" -> "F12"; empty for none.
std::string gtk_accelerator(const std::string& accelerator);

/// The bar as the shell takes it.
std::vector<MenuItemSpec> app_menu_spec();

/// Installs the bar on the main window and the menu handler. The failure is
/// the shell's.
Status build_app_menu(Shell& shell);

/// The handler: never fails; reports only a folder that could not be opened.
void on_menu_event(Shell& shell, const std::string& id);

}  // namespace zvx
