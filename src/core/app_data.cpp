// App-data folder, identity and temporary folder (see app_data.h).
#include "core/app_data.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/utf8.h"
#include "core/self_exe.h"

namespace zvx {
namespace {

// The variable's value when it is set (possibly empty) and valid UTF-8.
bool env_value(const char* name, std::string& out) {
  const char* v = std::getenv(name);
  // On failure `out` is left untouched. A value that is not UTF-8 counts as unset, so callers move
  // on to their next source.
  if (v == nullptr || !is_valid_utf8(v)) return false;
  out = v;
  return true;
}

// A variable that is set but empty still clears `out` before this answers false.
bool env_nonempty(const char* name, std::string& out) { return env_value(name, out) && !out.empty(); }

std::string home_dir() {
  std::string home;
  if (env_nonempty("HOME", home)) return home;
  // getpwuid_r puts the strings that `pw` points to into this buffer, so it must live until the
  // result has been copied into the returned string.
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  // A user without an account entry is no error: the call returns 0 and leaves `found` null, so
  // both are tested.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

std::string path_join(const std::string& left, const std::string& right) {
  // An empty left side adds no "/", which would turn a relative path into an absolute one.
  if (left.empty() || left.back() == '/') return left + right;
  return left + "/" + right;
}

std::string exe_dir() { return self_exe_dir(); }

std::string app_data_dir() {
  std::string base;
  // env_value rather than env_nonempty: an empty APPDATA ends the search here.
  if (!env_value("APPDATA", base)) {
    std::string config;
    if (env_nonempty("XDG_CONFIG_HOME", config)) {
      base = config;
    } else if (std::string home = home_dir(); !home.empty()) {
      base = path_join(home, ".config");
    } else {
      // exe_dir() answers "." itself when the executable cannot be found.
      base = exe_dir();
    }
  }
  // With HOME at "/home/u" and neither variable set, this gives
  // "/home/u/.config/Quarnelbury/Zentrivox".
  return path_join(path_join(base, "Quarnelbury"), "Zentrivox");
}

std::string temp_dir() {
  std::string dir;
  if (env_nonempty("TMPDIR", dir)) return dir;
  return "/tmp";
}

std::string computer_name() {
  std::string name;
  if (env_nonempty("COMPUTERNAME", name) || env_nonempty("HOSTNAME", name)) return name;
  char buf[256] = {};
  // The buffer starts zeroed and its last byte is never offered, so even a name cut to 255 bytes
  // stays terminated.
  if (::gethostname(buf, sizeof buf - 1) == 0 && buf[0] != '\0') return buf;
  return {};
}

std::string user_name() {
  std::string name;
  if (env_nonempty("USERNAME", name) || env_nonempty("USER", name)) return name;
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name) {
    return found->pw_name;
  }
  return {};
}

}  // namespace zvx
