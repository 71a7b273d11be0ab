// The main window's drop target for files dragged from other programs (a
// file manager's text/uri-list), in front of the web view's own drag and
// drop. See file_drop_rules.h for which drags it takes.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace zvx {

/// What the target reports: a file drag entered, left without a drop, or
/// was dropped with these paths (in the page's form).
enum class FileDragStep { Enter, Leave, Drop };
using FileDragReport = std::function<void(FileDragStep, const std::vector<std::string>& paths)>;

/// Puts the target on a web view; it lives as long as the view.
void attach_file_drop_target(GtkWidget* view, FileDragReport report);

}  // namespace zvx
