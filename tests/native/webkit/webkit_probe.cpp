// A probe of the real GTK/WebKit shell: the main window with the embedded
// page, the real router and the page interface, and a script run in the page
// once it has loaded. Used by the WebKit tests and the shell benchmark.
//
//   webkit_probe csp          an inserted inline script must be refused by
//                             the content security policy (exit 0 if so)
//   webkit_probe roundtrip N  N sequential app_version calls from the page;
//                             prints "roundtrips=N ms=…"
//
// Results come back through the shell's trace file, which the probe reads.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "config/app_config.h"
#include "main/pending_open.h"
#include "platform/shell.h"
#include "router/command_table.h"

namespace {

std::string g_trace;
int g_exit = 3;
zvx::Shell* g_shell = nullptr;

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

gboolean poll_trace(gpointer) {
  std::string t = read_all(g_trace);
  auto done = t.find("probe-done ");
  if (done == std::string::npos) return G_SOURCE_CONTINUE;
  std::string line = t.substr(done + 11, t.find('\n', done) - done - 11);
  std::printf("%s\n", line.c_str());
  if (line.rfind("csp ", 0) == 0) g_exit = line.find("script-src") != std::string::npos ? 0 : 1;
  else g_exit = line.rfind("roundtrips=", 0) == 0 ? 0 : 1;
  g_shell->quit(g_exit);
  return G_SOURCE_REMOVE;
}

gboolean give_up(gpointer) {
  std::fprintf(stderr, "webkit_probe: no result in time; trace:\n%s\n", read_all(g_trace).c_str());
  g_shell->quit(2);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: webkit_probe csp | roundtrip N\n");
    return 2;
  }
  std::string mode = argv[1];
  int count = argc > 2 ? std::atoi(argv[2]) : 1000;
  char dir_template[] = "/tmp/zvx-probe-XXXXXX";
  if (!mkdtemp(dir_template)) return 2;
  g_trace = std::string(dir_template) + "/trace.log";
  setenv("ZVX_TRACE", g_trace.c_str(), 1);
  setenv("APPDATA", dir_template, 1);

  auto shell = zvx::make_gtk_shell(zvx::build_app_config(), &argc, &argv);
  if (!shell) {
    std::fprintf(stderr, "webkit_probe: %s\n", shell.error().c_str());
    return 2;
  }
  g_shell = shell->get();
  zvx::CommandTable table;
  zvx::wire_all_commands(table);
  zvx::PendingOpen pending;
  g_shell->set_router(&table);
  g_shell->set_pending(&pending);

  std::string script;
  if (mode == "csp") {
    script =
        "document.addEventListener('securitypolicyviolation', function (e) {"
        "  __ZVX_SHELL__.invoke('zvx-shell:trace', { line: 'probe-done csp ' + e.violatedDirective });"
        "}, { once: true });"
        "var s = document.createElement('script'); s.textContent = 'window.__ran = 1';"
        "document.body.appendChild(s);";
  } else {
    script = "(async function () { var t0 = performance.now();"
             "  for (var i = 0; i < " + std::to_string(count) + "; i++) await __ZVX_SHELL__.invoke('app_version', {});"
             "  var ms = performance.now() - t0;"
             "  await __ZVX_SHELL__.invoke('zvx-shell:trace', { line: 'probe-done roundtrips=" +
             std::to_string(count) + " ms=' + ms.toFixed(1) });"
             "})();";
  }
  g_shell->on_page_loaded = [script](const std::string& label) {
    auto st = g_shell->run_script(label, script);
    (void)st;
  };
  if (auto st = g_shell->create_main_window(); !st) return 2;
  if (auto st = g_shell->show("main"); !st) return 2;
  g_timeout_add(50, poll_trace, nullptr);
  g_timeout_add_seconds(60, give_up, nullptr);
  int rc = g_shell->run();
  std::string rm = std::string("rm -rf '") + dir_template + "'";
  if (std::system(rm.c_str()) != 0) {
  }
  return rc;
}
