// The template library: built-in templates in the resource folder
// "templates", user templates in "Templates" of the app-data folder, each a
// document file in a category folder, titled by the category's optional
// "_manifest.json" ({"file.html": {"title", "desc", "order"}}).
#pragma once
#include <string>

#include "core/json.h"
#include "core/result.h"

namespace zvx {
class Shell;
}

namespace zvx::templates {

/// The default order of a template without one in its manifest.
inline constexpr std::int64_t kDefaultOrder = 9999;

/// Appends one TemplateInfo per template below `root` (categories and files
/// in name order) to `out`; a root or category that cannot be listed, a
/// file that cannot be read or is not UTF-8 only adds nothing.
void scan_templates(const std::string& root, const std::string& source, Json& out);

/// Built-in templates (the first resource candidate that is a folder) then
/// the user's; never fails.
Json list_templates();

/// "Templates" in the app-data folder.
std::string user_templates_dir();

/// Writes `contents` as Templates/<category>/<name>.html (replacing a
/// template of that name); the full path, or the system's error text.
Result<Json> save_user_template(const std::string& category, const std::string& name, const std::string& contents);

/// Creates the user template folder and opens it in the file manager.
Result<Json> open_templates_dir(Shell& shell);

}  // namespace zvx::templates
