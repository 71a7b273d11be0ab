// The user's own icons: one SVG file each in <AppDataFolder>/icons, a
// folder that may also be filled by hand.
//
// The files are stored and listed exactly as written; the page parses and
// cleans each one before it enters the icon store.
#pragma once
#include <string>

#include "core/fs.h"
#include "core/json.h"
#include "core/result.h"

namespace zvx {

class Shell;

/// <AppDataFolder>/icons.
std::string user_icons_dir();

/// The "svg" files of the folder (extension in any letter case), sorted by
/// path, as {name: stem, svg: text}. A missing folder, a file that cannot be
/// read or is not UTF-8 only shorten the list; a stem that is not valid
/// UTF-8 is listed as "".
Json list_user_icons();

/// Stores `svg` under the stem made of `name` ("icon" when nothing is left):
/// with `overwrite` it replaces icons/<stem>.svg atomically, otherwise it
/// creates the first free name of <stem>.svg, <stem>_2.svg ... Answers the
/// stem actually used. Text without an svg element (holds_svg_element) is
/// refused: the icon list would never show it.
Result<std::string> save_user_icon(const std::string& name, const std::string& svg, bool overwrite,
                                   Fs& fs = real_fs());

/// Removes icons/<stem>.svg; a missing file counts as removed. "invalid
/// name" when the name is empty once cleaned.
Result<Json> delete_user_icon(const std::string& name, Fs& fs = real_fs());

/// Creates the folder and has the desktop open it.
Result<Json> open_user_icons_dir(Shell& shell);

}  // namespace zvx
