// Program entry: the toolbox switches first, then the editor window.
//
// One executable is both the windowed editor and a small command-line
// toolbox. A toolbox switch runs its task and ends the process before any
// GTK or WebKit initialisation, so every switch works without a display;
// the GUI libraries are not even loaded until the window shell is made
// (platform/gtk_loader.h).
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "main/pending_open.h"
#include "platform/gtk_loader.h"
#include "platform/shell.h"
#include "router/command_table.h"
#include "shell/setup.h"
#include "shell/spawn.h"
#include "toolbox/toolbox.h"

namespace {

constexpr size_t kConfigStack = 8u << 20;  // 8 MiB for the configuration thread

struct ConfigJob {
  zvx::AppConfig config;
  bool ok = false;
};

void* build_config(void* p) {
  auto* job = static_cast<ConfigJob*>(p);
  try {
    job->config = zvx::build_app_config();
    job->ok = true;
  } catch (...) {
    job->ok = false;
  }
  return nullptr;
}

int fatal(const std::string& what) {
  std::fprintf(stderr, "error while running Zentrivox: %s\n", what.c_str());
  return 101;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  {
    auto code = zvx::run_toolbox_switch(args);
    if (code) return *code;
  }
  args.clear();  // the switch scan's copy; PendingOpen reads the arguments afresh
  zvx::startup_mark("main");

  zvx::PendingOpen pending;
  for (auto& path : zvx::document_args(std::vector<std::string>(argv, argv + argc))) pending.push(path);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], zvx::kAlreadyAskedSwitch) == 0) pending.set_asked(true);

  // The configuration is built on a thread of its own with a large stack,
  // and the main thread waits for it.
  ConfigJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStack);
  pthread_t thread;
  if (int rc = pthread_create(&thread, &attr, &build_config, &job); rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::abort();
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  if (!job.ok) {
    std::fprintf(stderr, "the application configuration could not be built\n");
    return 101;
  }

  zvx::startup_mark("config");
  auto shell = zvx::load_gtk_shell(std::move(job.config), &argc, &argv);
  if (!shell) return fatal(shell.error());
  zvx::startup_mark("gtk");

  zvx::CommandTable table;
  zvx::wire_all_commands(table);
  (*shell)->set_router(&table);
  (*shell)->set_pending(&pending);

  if (auto st = (*shell)->create_main_window(); !st) return fatal(st.error());
  zvx::startup_mark("window");
  std::vector<std::string> all_args(argv, argv + argc);
  if (auto st = zvx::setup_app(**shell, all_args); !st) return fatal(st.error());
  zvx::startup_mark("setup");
  return (*shell)->run();
}
