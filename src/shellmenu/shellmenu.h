// The file-manager verb "Zentrivox で開く" for .html, .htm and .md files.
//
// File managers (Nautilus, Thunar, Dolphin, Nemo) offer under "Open With"
// every desktop entry of the user's applications folder
// ($XDG_DATA_HOME/applications, else ~/.local/share/applications) whose
// MimeType names the file's type. The verb is one such entry,
// zentrivox-open.desktop: hidden from the application menu (NoDisplay), it
// starts this executable once per chosen file. One entry carries all three
// extensions: .html and .htm through text/html, .md through text/markdown.
// After every change update-desktop-database rebuilds the folder's MIME
// cache, the counterpart of telling the shell that the associations
// changed: GIO and the file managers on it offer only what that cache
// lists. The entry is an extra choice, never the default: its types keep
// the default applications they had (see mime_defaults.h), and TryExec
// hides it from every desktop once the program is gone.
//
// The first-run record "ShellMenuInit" stays in the user's registry
// stand-in under Software\Quarnelbury\Zentrivox: its presence, not its
// text, says that the first start registered (or tried to).
//
// Every read goes to the files; nothing is cached.
#pragma once
#include <array>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "registry/registry.h"
#include "shellmenu/mime_defaults.h"

namespace zvx::shellmenu {

inline constexpr const char* kVerbLabel = "Zentrivox で開く";
inline constexpr std::array<const char*, 3> kExts = {".html", ".htm", ".md"};  // ORDER EXTS
/// The MIME type that stands for each of kExts in the entry.
inline constexpr std::array<const char*, 3> kExtTypes = {"text/html", "text/html", "text/markdown"};
/// Everything the entry's MimeType lists (XHTML is the same editor's work).
inline constexpr const char* kMimeTypes = "text/html;application/xhtml+xml;text/markdown;";
inline constexpr const char* kEntryName = "zentrivox-open.desktop";
/// The themed icon name the install puts into the hicolor theme.
inline constexpr const char* kIconName = "zentrivox";
inline constexpr const char* kAppKey = "Software\\Quarnelbury\\Zentrivox";
inline constexpr const char* kInitValue = "ShellMenuInit";

/// The user's applications folder: $XDG_DATA_HOME/applications when that
/// variable holds an absolute path, else <home>/.local/share/applications
/// ($HOME, else the account's home folder); "" when no home is known.
std::string applications_folder();

/// The verb's entry file in a folder.
std::string entry_path(const std::string& folder);

/// Whether the entry can be written there: the folder is a writable folder,
/// or the nearest existing folder above it is one (the folder can be made).
bool folder_writable(const std::string& folder);

/// The running executable's full path; the failure is the system's error text.
Result<std::string> exe_path_string();

/// The Exec value (unescaped): the executable's path as a launcher argument
/// (quoted only when it needs it), then "%f" (one start per chosen file).
/// The path is empty when unknown.
std::string expected_exec(const Result<std::string>& exe);

/// The entry's whole text for an executable and the defaults it keeps.
std::string entry_text(const std::string& exe, const std::vector<KeptDefault>& kept);

/// The ShellMenuStatus record: supported, exts, registered, partial,
/// registeredExts, stale, visible, exePath, label. An extension counts as
/// registered when the entry is there, is not Hidden, has an Exec and lists
/// the extension's type; `stale` when such an entry's Exec or TryExec
/// differs from what this executable writes (another executable, or an
/// older form); `visible` when the folder's MIME cache lists the entry for
/// every registered extension's type (false with nothing registered).
/// Never fails.
Json shell_menu_state(const std::string& folder, const Result<std::string>& exe);
Json shell_menu_state();

/// Keeps the types' defaults, writes the entry (replacing it at once) and
/// refreshes the MIME cache. A user's mimeapps.list that cannot be read or
/// written stops it before the entry is written.
Status register_shell_verb(const std::string& folder, const Result<std::string>& exe);
Status register_shell_verb(const Result<std::string>& exe);
Status register_shell_verb();

/// Removes the entry and the defaults it added that still say the same; an
/// entry that is already gone counts as removed. The MIME cache is
/// refreshed either way.
Status unregister_shell_verb(const std::string& folder);
Status unregister_shell_verb();

/// Rebuilds the folder's MIME cache with update-desktop-database when that
/// tool is installed and the folder exists; silent otherwise (the status
/// then reports the entry as not yet visible).
void notify_associations_changed(const std::string& folder);

/// Removes the entry and the first-run value from a hive, and the program's
/// key when nothing else is left in it. Returns the number of extensions
/// the removed entry registered (0 to 3). The cache is not refreshed here.
int remove_shell_menu_all(reg::Hive& hive, const std::string& folder);

/// The first-run registration of the setup step: registers and records
/// "ShellMenuInit" ("1" or "0") on the first start; on later starts
/// rewrites only an entry of the verb's name that this executable would
/// not write (it names another or a missing program, or an older form).
void shell_menu_first_run(reg::Hive& hive, const std::string& folder, const Result<std::string>& exe);
void shell_menu_first_run();

}  // namespace zvx::shellmenu
