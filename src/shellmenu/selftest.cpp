// The file-manager verb's self-test (see selftest.h).
//
// The run changes the user's real registration, so it is bracketed: the
// bytes (or the absence) of the entry file and of the user's mimeapps.list,
// which registering writes defaults into, are taken before the first change
// and put back at the end, whatever happened in between. Two runs at once
// would see each other's changes; an exclusive lock beside the user's
// store makes the second wait.
#include "shellmenu/selftest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "core/app_data.h"
#include "core/atomic_write.h"
#include "core/read_file.h"
#include "core/utf8.h"
#include "shellmenu/shellmenu.h"

namespace zvx::shellmenu {
namespace {

std::string flag_text(const Json& status, const char* key) {
  auto it = status.find(key);
  return it != status.end() && it->is_boolean() && it->get<bool>() ? "true" : "false";
}

bool flag(const Json& status, const char* key) { return flag_text(status, key) == "true"; }

// Held for the whole run; the descriptor's close releases it.
class RunLock {
 public:
  explicit RunLock(const std::string& hive_file) {
    std::string path = hive_file + ".selftest.lock";
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      auto ignored = real_fs().create_dirs(path.substr(0, slash));
      (void)ignored;
    }
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    int r;
    do r = ::flock(fd_, LOCK_EX);
    while (r != 0 && errno == EINTR);
  }
  ~RunLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  int fd_ = -1;
};

// A file's bytes, or its absence, to put back later.
class FileSnapshot {
 public:
  explicit FileSnapshot(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    // A link (a list kept in a dotfiles folder) stays a link: its target is put back.
    if (char* real = ::realpath(path_.c_str(), nullptr)) {
      path_ = real;
      std::free(real);
    }
    std::string bytes;
    const IoStatus read = read_regular_file(path_, bytes);
    if (read) {
      saved_ = std::move(bytes);
      ok_ = true;
    } else {
      ok_ = read.error().code == ENOENT || read.error().code == ENOTDIR;
    }
  }
  bool ok() const { return ok_; }
  bool restore() const {
    if (!ok_) return false;
    if (saved_) return static_cast<bool>(write_file_atomic(path_, *saved_));
    return ::unlink(path_.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR;
  }

 private:
  std::string path_;
  std::optional<std::string> saved_;
  bool ok_ = false;
};

}  // namespace

std::string shell_status_text(const Json& status, const std::string& tag) {
  std::string exts = "null";
  if (status.is_object())
    if (auto it = status.find("registeredExts"); it != status.end()) exts = it->dump();
  Json s = status.is_object() ? status : Json::object();
  return tag + " registered=" + flag_text(s, "registered") + " partial=" + flag_text(s, "partial") +
         " stale=" + flag_text(s, "stale") + " exts=" + exts;
}

std::string ascii_lossy(const std::string& text) {
  std::string out;
  for (char32_t c : utf8_decode(text)) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

int shellmenu_selftest(reg::Hive& hive, const std::string& folder, const std::string& report) {
  RunLock lock(hive.file());
  const Result<std::string> exe = exe_path_string();

  // The entry and the defaults as they were, to put back whatever happens.
  const FileSnapshot entry(folder.empty() ? std::string() : entry_path(folder));
  const std::string list_path = user_mimeapps_path();
  const std::optional<FileSnapshot> list = list_path.empty() ? std::nullopt : std::optional<FileSnapshot>(list_path);
  const bool snapshot_ok = entry.ok() && (!list || list->ok());

  std::string out;
  Json s0 = shell_menu_state(folder, exe);
  bool initial = flag(s0, "registered");
  out += "EXE " + ascii_lossy(exe ? *exe : std::string()) + "\n";
  out += shell_status_text(s0, "INITIAL") + "\n";

  bool pass = snapshot_ok;
  auto reg_st = register_shell_verb(folder, exe);
  if (!reg_st) {
    out += "REGISTER ERR " + ascii_lossy(reg_st.error()) + "\n";
    pass = false;
  }
  Json s1 = shell_menu_state(folder, exe);
  out += shell_status_text(s1, "AFTER-REGISTER") + "\n";
  if (!flag(s1, "registered") || flag(s1, "stale")) pass = false;

  auto unreg_st = unregister_shell_verb(folder);
  if (!unreg_st) {
    out += "UNREGISTER ERR " + ascii_lossy(unreg_st.error()) + "\n";
    pass = false;
  }
  Json s2 = shell_menu_state(folder, exe);
  out += shell_status_text(s2, "AFTER-UNREGISTER") + "\n";
  if (!s2["registeredExts"].is_array() || !s2["registeredExts"].empty()) pass = false;

  // Put back exactly what was there, partial or stale entries included;
  // the defaults first, so that the entry never stands without them.
  if (snapshot_ok) {
    if (list && !list->restore()) pass = false;
    if (!entry.restore()) pass = false;
    notify_associations_changed(folder);
  }
  Json s3 = shell_menu_state(folder, exe);
  out += shell_status_text(s3, "RESTORED") + "\n";
  if (flag(s3, "registered") != initial) pass = false;

  out += pass ? "RESULT OK\n" : "RESULT NG\n";
  auto written = write_file_atomic(report, out);
  (void)written;  // a report that cannot be written changes nothing
  return pass ? 0 : 2;
}

int shellmenu_selftest_switch(const std::vector<std::string>& args) {
  std::string report = "shellmenu-selftest.txt";
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--shellmenu-selftest") {
      if (i + 1 < args.size()) report = args[i + 1];
      break;
    }
  reg::Hive hive = reg::current_user_hive();
  return shellmenu_selftest(hive, applications_folder(), report);
}

}  // namespace zvx::shellmenu
