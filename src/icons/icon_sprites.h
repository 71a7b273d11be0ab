// The built-in icon set: the icon definition file illust/icon-sprites.html
// of the resource folder, handed to the page as text. The page parses it.
#pragma once
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace zvx {

/// The file name looked for below each candidate folder.
inline constexpr const char* kIconSpritesFile = "icon-sprites.html";

/// Reads icon-sprites.html below the first candidate folder where it reads
/// as UTF-8 text; later candidates are not looked at. A missing or
/// unreadable file, a folder of that name, and text that is not valid UTF-8
/// all count as not found. When none reads, the failure lists every path
/// tried and the same text goes to the maintenance log as "ICONS ERR ...".
Result<Json> load_icon_sprites(const std::vector<std::string>& illust_folders);

}  // namespace zvx
