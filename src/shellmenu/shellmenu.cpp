// The file-manager verb as a desktop entry (see shellmenu.h).
#include "shellmenu/shellmenu.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/os_error.h"
#include "core/read_file.h"
#include "core/self_exe.h"
#include "core/utf8.h"
#include "shellmenu/desktop_entry.h"

extern char** environ;

namespace zvx::shellmenu {
namespace {

// An entry is a few hundred bytes; anything far larger is not ours.
constexpr std::uint64_t kMaxEntryBytes = 64 * 1024;

// What the entry says about the extensions; `readable` false when there is
// no usable entry at all.
struct EntryView {
  bool readable = false;
  std::string exec;
  std::string try_exec;
  std::vector<std::string> types;
  std::vector<KeptDefault> kept;
};

EntryView read_entry(const std::string& folder) {
  // What the entry kept is read even when it no longer counts as the verb,
  // so that removing it still gives those defaults back.
  EntryView view;
  if (folder.empty()) return view;
  std::string text;
  if (!read_regular_file(entry_path(folder), text, kMaxEntryBytes)) return view;
  auto keys = desktop_entry_keys(text);
  if (!keys) return view;
  auto value = [&](const char* key) {
    auto it = keys->find(key);
    return it == keys->end() ? std::string() : it->second;
  };
  view.kept = parse_kept_defaults(unescape_string_value(value(kKeptDefaultsKey)));
  // A Hidden entry counts as deleted for every launcher.
  if (value("Type") != "Application" || value("Hidden") == "true") return view;
  view.exec = unescape_string_value(value("Exec"));
  if (view.exec.empty()) return view;
  view.try_exec = unescape_string_value(value("TryExec"));
  view.types = split_list_value(value("MimeType"));
  view.readable = true;
  return view;
}

// Refuses what a desktop entry cannot hold: the file is UTF-8 text, and a
// control character in a path would not survive the launcher's parsing.
Status check_exe_text(const std::string& exe) {
  bool control = std::any_of(exe.begin(), exe.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
  if (!is_valid_utf8(exe) || control)
    return fail("実行ファイルの場所に、デスクトップエントリーに書けない文字があります: " + exe);
  return ok_status();
}

// The user's mimeapps.list as it is ("" when there is none); a file that is
// there but cannot be read is an error, for writing over it would lose it.
Result<std::string> read_user_list(const std::string& path) {
  std::string text;
  const IoStatus read = read_regular_file(path, text, 4 * 1024 * 1024);
  if (read) return text;
  if (read.error().code == ENOENT) return std::string();
  return fail("既定のアプリの設定ファイルを読めないため、登録しませんでした: " + io_error_message(path, read.error()));
}

// Writes the list through a link as the link's target, so that a list kept
// elsewhere (a dotfiles folder) stays a link.
Status write_user_list(const std::string& path, const std::string& text) {
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  if (text.empty() && ::unlink(target.c_str()) == 0) return ok_status();
  if (auto st = write_file_atomic(target, text); !st) return fail(io_error_message(target, st.error()));
  return ok_status();
}

// Pins, for each of the entry's types that the user's list gives no
// default, the default it has now, before the entry can take it over.
// Answers what the entry keeps: the earlier pins that still stand, and the
// new ones.
Result<std::vector<KeptDefault>> keep_defaults(const std::string& folder, const std::vector<KeptDefault>& earlier) {
  const std::string list_path = user_mimeapps_path();
  if (list_path.empty()) return std::vector<KeptDefault>{};
  auto text = read_user_list(list_path);
  if (!text) return text.failure();
  std::vector<KeptDefault> kept;
  for (const KeptDefault& k : earlier)
    if (without_defaults(*text, {k}) != *text) kept.push_back(k);
  const MimePlaces places = mime_places(folder);
  std::vector<KeptDefault> added;
  for (const std::string& type : split_list_value(kMimeTypes)) {
    if (names_default(*text, type)) continue;
    if (auto app = current_default(places, type, kEntryName)) added.push_back({type, *app});
  }
  if (!added.empty()) {
    if (auto st = write_user_list(list_path, with_defaults(*text, added)); !st)
      return fail("既定のアプリを守れないため、登録しませんでした: " + st.error());
    kept.insert(kept.end(), added.begin(), added.end());
  }
  return kept;
}

// Takes out the defaults the entry added, where they still say the same.
Status give_back_defaults(const std::vector<KeptDefault>& kept) {
  const std::string list_path = user_mimeapps_path();
  if (kept.empty() || list_path.empty()) return ok_status();
  auto text = read_user_list(list_path);
  if (!text) return text.failure();
  const std::string after = without_defaults(*text, kept);
  if (after == *text) return ok_status();
  return write_user_list(list_path, after);
}

}  // namespace

std::string applications_folder() {
  const std::string data = xdg_base_dir("XDG_DATA_HOME", ".local/share");
  return data.empty() ? std::string() : path_join(data, "applications");
}

std::string entry_path(const std::string& folder) { return path_join(folder, kEntryName); }

bool folder_writable(const std::string& folder) {
  if (folder.empty()) return false;
  std::string probe = folder;
  while (true) {
    struct stat st {};
    if (::stat(probe.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && ::access(probe.c_str(), W_OK | X_OK) == 0;
    if (errno != ENOENT) return false;
    const auto slash = probe.find_last_of('/');
    if (slash == std::string::npos) return false;
    probe = slash == 0 ? "/" : probe.substr(0, slash);
  }
}

Result<std::string> exe_path_string() { return self_exe_path(); }

std::string expected_exec(const Result<std::string>& exe) {
  return exec_arg(exe ? *exe : std::string()) + " %f";
}

std::string entry_text(const std::string& exe, const std::vector<KeptDefault>& kept) {
  std::string text = std::string("[Desktop Entry]\n") +
                     "Type=Application\n"
                     "Version=1.4\n"
                     "Name=" + kVerbLabel + "\n"
                     "Comment=HTML と Markdown のファイルを Zentrivox で開きます\n"
                     "TryExec=" + escape_string_value(exe) + "\n"
                     "Exec=" + escape_string_value(expected_exec(exe)) + "\n"
                     "Icon=" + kIconName + "\n"
                     "MimeType=" + kMimeTypes + "\n"
                     "NoDisplay=true\n"
                     "Terminal=false\n";
  if (!kept.empty()) text += std::string(kKeptDefaultsKey) + "=" + escape_string_value(kept_defaults_value(kept)) + "\n";
  return text;
}

Json shell_menu_state(const std::string& folder, const Result<std::string>& exe) {
  const EntryView entry = read_entry(folder);
  Json exts = Json::array(), registered = Json::array();
  for (size_t i = 0; i < kExts.size(); ++i) {
    exts.push_back(kExts[i]);
    if (entry.readable && std::find(entry.types.begin(), entry.types.end(), kExtTypes[i]) != entry.types.end())
      registered.push_back(kExts[i]);
  }
  const size_t n = registered.size();
  // Paths are compared byte for byte: on this file system a path that
  // differs in letter case is another file.
  const bool stale = n > 0 && (entry.exec != expected_exec(exe) || entry.try_exec != (exe ? *exe : std::string()));
  // GIO and the file managers on it offer only what the folder's cache lists.
  bool visible = n > 0;
  for (size_t i = 0; i < kExts.size() && visible; ++i) {
    if (std::find(entry.types.begin(), entry.types.end(), kExtTypes[i]) == entry.types.end()) continue;
    auto cached = cached_apps(folder, kExtTypes[i]);
    visible = std::find(cached.begin(), cached.end(), kEntryName) != cached.end();
  }
  return Json{{"supported", folder_writable(folder)},
              {"exts", exts},
              {"registered", n == kExts.size()},
              {"partial", n > 0 && n < kExts.size()},
              {"registeredExts", registered},
              {"stale", stale},
              {"visible", visible},
              {"exePath", exe ? *exe : std::string()},
              {"label", kVerbLabel}};
}

Json shell_menu_state() { return shell_menu_state(applications_folder(), exe_path_string()); }

Status register_shell_verb(const std::string& folder, const Result<std::string>& exe) {
  if (!exe) return exe.failure();
  if (auto st = check_exe_text(*exe); !st) return st;
  if (folder.empty()) return fail("ホームフォルダが分からないため、アプリケーションの登録先がありません");
  auto kept = keep_defaults(folder, read_entry(folder).kept);
  if (!kept) return kept.failure();
  const std::string path = entry_path(folder);
  if (auto st = write_file_atomic(path, entry_text(*exe, *kept)); !st) return fail(io_error_message(path, st.error()));
  notify_associations_changed(folder);
  return ok_status();
}

Status register_shell_verb(const Result<std::string>& exe) { return register_shell_verb(applications_folder(), exe); }

Status register_shell_verb() { return register_shell_verb(applications_folder(), exe_path_string()); }

Status unregister_shell_verb(const std::string& folder) {
  Status result = ok_status();
  if (!folder.empty()) {
    const std::vector<KeptDefault> kept = read_entry(folder).kept;
    const std::string path = entry_path(folder);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
      result = fail(path + ": " + os_error_text(errno));
    } else if (auto st = give_back_defaults(kept); !st) {
      result = st;
    }
  }
  notify_associations_changed(folder);
  return result;
}

Status unregister_shell_verb() { return unregister_shell_verb(applications_folder()); }

void notify_associations_changed(const std::string& folder) {
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string tool = "update-desktop-database", quiet = "-q", dir = folder;
  char* argv[] = {tool.data(), quiet.data(), dir.data(), nullptr};
  pid_t pid = 0;
  // Not installed (ENOENT): file managers then read the entries themselves.
  if (posix_spawnp(&pid, tool.c_str(), &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

int remove_shell_menu_all(reg::Hive& hive, const std::string& folder) {
  int removed = 0;
  if (!folder.empty()) {
    Json s = shell_menu_state(folder, exe_path_string());
    const std::vector<KeptDefault> kept = read_entry(folder).kept;
    const std::string path = entry_path(folder);
    if (::unlink(path.c_str()) == 0) {
      removed = static_cast<int>(s["registeredExts"].size());
      auto ignored = give_back_defaults(kept);
      (void)ignored;
    }
  }
  auto st = hive.transact([&](reg::Editor& ed) -> reg::RegStatus {
    const reg::Key* app = ed.root().find(kAppKey);
    if (!app) return reg::RegStatus{};
    auto ignored = ed.delete_value(kAppKey, kInitValue);
    (void)ignored;
    app = ed.root().find(kAppKey);
    if (app && app->subkeys.empty() && app->values.empty()) return ed.delete_key(kAppKey);
    return reg::RegStatus{};
  });
  (void)st;
  return removed;
}

void shell_menu_first_run(reg::Hive& hive, const std::string& folder, const Result<std::string>& exe) {
  reg::Value init;
  auto read = hive.query_value(kAppKey, kInitValue, init);
  const bool text_type = init.type == reg::ValueType::Sz || init.type == reg::ValueType::ExpandSz ||
                         init.type == reg::ValueType::MultiSz;
  if (read && text_type) {
    // A repeated start: repair only a registration that points elsewhere
    // (the program moved); a verb the user removed stays removed.
    Json s = shell_menu_state(folder, exe);
    const Json& exts = s["registeredExts"];
    const Json& stale = s["stale"];
    if (exts.is_array() && !exts.empty() && stale.is_boolean() && stale.get<bool>()) {
      auto ignored = register_shell_verb(folder, exe);
      (void)ignored;
    }
    return;
  }
  bool ok = static_cast<bool>(register_shell_verb(folder, exe));
  auto st = hive.transact([&](reg::Editor& ed) -> reg::RegStatus {
    if (auto r = ed.create_key(kAppKey); !r) return r;
    return ed.set_value(kAppKey, kInitValue, reg::Value::sz(ok ? "1" : "0"));
  });
  (void)st;
}

void shell_menu_first_run() {
  reg::Hive hive = reg::current_user_hive();
  shell_menu_first_run(hive, applications_folder(), exe_path_string());
}

}  // namespace zvx::shellmenu
