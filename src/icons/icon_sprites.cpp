/*
 * Tries the candidate folders in order until one yields readable UTF-8 text, noting each failed
 * path for the error.
 */
#include "icons/icon_sprites.h"

#include "core/app_data.h"
#include "core/maintenance_log.h"
#include "core/read_file.h"
#include "core/utf8.h"

namespace zvx {

Result<Json> load_icon_sprites(const std::vector<std::string>& illust_folders) {
  std::string tried;
  for (const std::string& folder : illust_folders) {
    const std::string path = path_join(folder, kIconSpritesFile);
    std::string text;
    if (read_regular_file(path, text) && is_valid_utf8(text)) return Json(std::move(text));
    // The separator goes in only from the second path on; with no candidates the message shows an
    // empty search list.
    if (!tried.empty()) tried += " / ";
    tried += path;
  }
  std::string message = std::string(kIconSpritesFile) + " が見つかりません（探索: " + tried + "）";
  append_maintenance_log("ICONS ERR " + message);
  return fail(std::move(message));
}

}  // namespace zvx
