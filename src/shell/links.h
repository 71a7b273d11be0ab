// Handing things to the desktop: links in the default browser or mail
// program, the app-data folder in the file manager, and the web inspector.
#pragma once
#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"

namespace zvx {

class Shell;

/// The address that open_external hands to the opener, or none when it is
/// refused: blanks and control characters (and U+00A0) cut from both ends,
/// tab, CR and LF dropped inside, and then it must begin with "http://",
/// "https://" or "mailto:" in any letter case. The same string that passed
/// the check is the one opened.
std::optional<std::string> external_url(const std::string& url);

/// The refusal text: the lead, then the first 60 characters of the address
/// as received.
std::string external_url_refusal(const std::string& url);

/// Command open_external.
Result<Json> open_external(Shell& shell, const std::string& url);

/// The app-data folder as texts that name it show it: absolute (a relative
/// one is read against the working folder), without creating it.
std::string app_data_folder_text();

/// Creates the app-data folder (with its parents) and opens it in the file
/// manager; the error text, or none on success.
std::optional<std::string> open_app_data_dir(Shell& shell);

/// What the menu item 設定ファイルのフォルダを開く shows when the folder
/// could not be opened: the lead, then open_app_data_dir's error text.
std::string open_config_failure_text(const std::string& error);

}  // namespace zvx
