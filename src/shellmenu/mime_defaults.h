// Keeping every type's default application while the verb's entry exists.
//
// Where no mimeapps.list names a default for a type, freedesktop launchers
// (GIO, xdg-mime, KDE) take the most preferred application associated with
// it, and the user's own applications folder ranks above the system's: the
// verb's entry would become the default for web pages and Markdown the
// moment it is written. So before the entry is written, each of its types
// that the user's mimeapps.list gives no default gets, in that file's
// [Default Applications], the application that is its default now; the
// entry remembers what it added (kKeptDefaultsKey), and removing the entry
// takes out exactly those lines that still say the same.
//
// The places follow the base directory and MIME-apps rules: mimeapps.list
// in $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS and the applications folders (with
// their desktop-specific variants for $XDG_CURRENT_DESKTOP), the
// mimeinfo.cache of every applications folder, and the shared MIME
// database's subclass lists for parent types.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zvx::shellmenu {

/// The entry's own key listing the defaults it added: "type=app.desktop;...".
inline constexpr const char* kKeptDefaultsKey = "X-Zentrivox-KeptDefaults";

struct KeptDefault {
  std::string type;
  std::string app;  // a desktop file id
  bool operator==(const KeptDefault&) const = default;
};

/// Where the associations are read from; `applications` are the
/// applications folders in precedence order (the user's first).
struct MimePlaces {
  std::vector<std::string> config;        // $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS
  std::vector<std::string> applications;  // <data>/applications, user's first
  std::vector<std::string> mime;          // <data>/mime, user's first
  std::vector<std::string> desktops;      // $XDG_CURRENT_DESKTOP, lower case
};

/// A base directory: the variable's value when it is an absolute path, else
/// <home>/below_home ($HOME, else the account's home folder); "" when no
/// home is known.
std::string xdg_base_dir(const char* variable, const char* below_home);

/// The places from the environment, with `user_applications` as the user's
/// applications folder (the one the entry goes into).
MimePlaces mime_places(const std::string& user_applications);

/// The user's own mimeapps.list: $XDG_CONFIG_HOME/mimeapps.list (else
/// <home>/.config/mimeapps.list); "" when no home is known.
std::string user_mimeapps_path();

/// The application a type opens with now, as the freedesktop rules pick it
/// (defaults, then added associations and the folders' caches, then the
/// parent types), passing over `ignored_id` and applications that are not
/// installed; nothing when no application is associated.
std::optional<std::string> current_default(const MimePlaces& places, const std::string& type,
                                           const std::string& ignored_id);

/// Whether a mimeapps.list text names a default for the type.
bool names_default(std::string_view list_text, const std::string& type);

/// The list text with "type=app;" added to [Default Applications] for each
/// kept default (the group is made when missing); every other line stays.
std::string with_defaults(std::string_view list_text, const std::vector<KeptDefault>& kept);

/// The list text without the kept defaults' lines that still name exactly
/// that application; a [Default Applications] group left empty goes too.
std::string without_defaults(std::string_view list_text, const std::vector<KeptDefault>& kept);

/// kKeptDefaultsKey's value and back.
std::string kept_defaults_value(const std::vector<KeptDefault>& kept);
std::vector<KeptDefault> parse_kept_defaults(std::string_view value);

/// The ids a folder's mimeinfo.cache lists for a type (empty when none).
std::vector<std::string> cached_apps(const std::string& applications_folder, const std::string& type);

}  // namespace zvx::shellmenu
