// Starting further windows (see spawn.h).
#include "shell/spawn.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/os_error.h"
#include "platform/shell.h"
#include "shellmenu/shellmenu.h"

// Starts a further editor window as a separate process. spawn_new_window finds the executable and
// the main window's position, spawn_arguments turns these into a command line, and start_process
// launches it. The two processes share nothing afterwards: all the new window learns from this one
// is in its arguments and the inherited environment. A failed lookup or launch goes back to the
// caller as a failure.
extern char** environ;

namespace zvx {

std::vector<std::string> spawn_arguments(const std::optional<std::string>& path, const std::optional<Point>& main_pos,
                                         const std::optional<int>& cascade, bool asked) {
  std::vector<std::string> args;
  if (path && !path->empty()) args.push_back((*path)[0] == '-' ? "./" + *path : *path);
  if (main_pos) {
    args.push_back("--spawned-at");
    args.push_back(std::to_string(main_pos->x));
    args.push_back(std::to_string(main_pos->y));
  }
  args.push_back("--cascade");
  args.push_back(std::to_string(cascade && *cascade > 0 ? *cascade : 0));
  if (asked && path && !path->empty()) args.push_back(kAlreadyAskedSwitch);
  return args;
}

Status start_process(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // posix_spawn wants non-const pointers but leaves the strings alone; they belong to exe and
  // args, which outlive the call.
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The error number is the return value, not errno, and the path is used as given, without a PATH
  // search.
  int rc = ::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return fail(os_error_text(rc));
  // Nobody waits for a window; a thread collects its exit so that no
  // zombie stays behind.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return ok_status();
}

Result<Json> spawn_new_window(Shell& shell, const std::optional<std::string>& path, const std::optional<int>& cascade,
                              bool asked) {
  auto exe = shell.window_program();
  if (!exe) return exe.failure();
  // An empty name means that the host names no other program, so this executable is started again.
  if (exe->empty()) exe = shellmenu::exe_path_string();
  if (!exe) return exe.failure();
  std::optional<Point> pos;
  const std::string main = shell.config().main_window.label;
  if (shell.has_window(main))
    if (auto g = shell.geometry(main)) pos = Point{g->x, g->y};
  auto st = start_process(*exe, spawn_arguments(path, pos, cascade, asked));
  if (!st) return st.failure();
  return Json(nullptr);
}

}  // namespace zvx
