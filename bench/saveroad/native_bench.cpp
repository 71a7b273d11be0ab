// Native half of the save-road benchmark: the commands that opening and
// saving a document send, run through the real router in this process (no
// page transport), on one large document file; the peer in the same run is
// `cp` of that file.
//
//   zvx_saveroad_bench FILE [ROUNDS=5]
//
// Save is the native part of the page's road: file_stamp, backup_file of
// the current content, write_text_file (atomic, flushed), file_stamp. Each
// round changes one byte of the text so that the backup sees new content.
// APPDATA should name a scratch folder: the backups land below it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "router/command_table.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

zvx::Json call(zvx::CommandTable& table, const char* name, zvx::Json args) {
  zvx::CommandContext ctx;
  auto r = table.call(name, args, ctx);
  if (!r) {
    std::fprintf(stderr, "%s failed: %s\n", name, r.error().c_str());
    std::exit(1);
  }
  return *r;
}

double run_cp(const std::string& from, const std::string& to) {
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("cp", "cp", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cp failed\n");
    std::exit(1);
  }
  return ms_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zvx_saveroad_bench FILE [ROUNDS]\n");
    return 2;
  }
  const std::string file = argv[1];
  const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 5;
  zvx::CommandTable table;
  zvx::wire_all_commands(table);

  std::vector<double> open_ms, save_ms, cp_ms;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    zvx::Json text = call(table, "read_text_file", {{"path", file}});
    call(table, "file_stamp", {{"path", file}});
    open_ms.push_back(ms_since(t0));

    std::string contents = text.get<std::string>();
    contents[contents.size() - 2] = static_cast<char>('0' + r % 10);
    t0 = Clock::now();
    call(table, "file_stamp", {{"path", file}});
    call(table, "backup_file", {{"path", file}, {"reason", "save"}});
    call(table, "write_text_file", {{"path", file}, {"contents", std::move(contents)}});
    call(table, "file_stamp", {{"path", file}});
    save_ms.push_back(ms_since(t0));

    cp_ms.push_back(run_cp(file, file + ".cp"));
  }
  const double cp = median(cp_ms), open = median(open_ms), save = median(save_ms);
  std::printf("native cp of the file:            %8.0f ms\n", cp);
  std::printf("native open (read, stamp):        %8.0f ms  (%.1f x cp)\n", open, open / cp);
  std::printf("native save (stamp, backup, write, stamp): %.0f ms  (%.1f x cp)\n", save, save / cp);
  return 0;
}
