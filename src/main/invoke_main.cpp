// zvx-invoke: runs native commands through the real router, for tests.
//
//   zvx-invoke NAME 'JSON'   one command with no window; prints
//                            "OK <json>" (exit 0) or "ERR <text>" (exit 1)
//   zvx-invoke NAME -        the same with the JSON read from standard input
//                            (for arguments beyond the command line's limit)
//   zvx-invoke --serve PORT  the page on 127.0.0.1 with the page interface
//                            over HTTP; the first line of standard output is
//                            the page URL with this run's token
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/app_config.h"
#include "core/json_text.h"
#include "main/call_heap.h"
#include "main/pending_open.h"
#include "platform/serve/serve_loader.h"
#include "platform/shell.h"
#include "router/command_table.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--serve") {
    int port = argc >= 3 ? std::atoi(argv[2]) : 0;
    zvx::CommandTable table;
    zvx::wire_all_commands(table);
    zvx::PendingOpen pending;
    for (int i = 3; i < argc; ++i) pending.push(argv[i]);
    std::string url;
    auto shell = zvx::load_serve_shell(zvx::build_app_config(), port, &url);
    if (!shell) {
      std::fprintf(stderr, "ERR %s\n", shell.error().c_str());
      return 1;
    }
    (*shell)->set_router(&table);
    (*shell)->set_pending(&pending);
    std::printf("%s\n", url.c_str());
    std::fflush(stdout);
    return (*shell)->run();
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: zvx-invoke NAME ['JSON' | -] | zvx-invoke --serve PORT\n");
    return 2;
  }
  zvx::keep_call_heap();
  std::string name = argv[1];
  std::string text = argc == 3 ? argv[2] : "{}";
  if (text == "-") {
    std::string in;
    struct stat st;
    const bool sized = ::fstat(0, &st) == 0 && S_ISREG(st.st_mode);
    if (sized) {
      // The request itself goes into the room too.
      zvx::make_room_for_call(static_cast<std::size_t>(st.st_size));
      in.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buf[1 << 16];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) in.append(buf, n);
    if (!sized) zvx::make_room_for_call(in.size());
    text.swap(in);
  } else {
    zvx::make_room_for_call(text.size());
  }
  auto body = zvx::parse_json_text(text);
  if (!body) {
    std::printf("ERR 引数: %s: %s\n", body.error().c_str(), zvx::quoted_excerpt(text).c_str());
    return 1;
  }
  zvx::CommandTable table;
  zvx::wire_all_commands(table);
  if (!table.knows(name)) {
    std::printf("ERR command %s not found\n", zvx::quoted_excerpt(name).c_str());
    return 1;
  }
  auto shell = zvx::make_headless_shell(zvx::build_app_config());
  zvx::PendingOpen pending;
  shell->set_router(&table);
  shell->set_pending(&pending);
  zvx::CommandContext ctx;
  ctx.shell = shell.get();
  ctx.pending = &pending;
  auto r = table.call(name, *body, ctx);
  if (r) {
    std::printf("OK %s\n", zvx::json_text(*r).c_str());
    return 0;
  }
  std::printf("ERR %s\n", r.error().c_str());
  return 1;
}
