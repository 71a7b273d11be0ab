// Several windows (processes) backing up into one store while another one
// prunes it: no index line may be lost.
#include <sys/wait.h>

#include <functional>
#include <set>

#include "backup/commands.h"
#include "backup/index.h"
#include "backup/sys.h"
#include "backup/writer.h"
#include "fixture.h"

namespace zvx::backup::testing {
namespace {

// The child leaves through _exit, so it neither returns into the test runner nor runs the exit
// handlers inherited from the parent. Its only report is the body's return value, so the bodies
// use distinct codes instead of EXPECT macros.
pid_t fork_run(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// Waits for the child to end. Death by a signal maps to 128 plus its number, for example 139 for
// signal 11, so a crash cannot pass as 0.
int exit_code(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using BackupConcurrency = BackupFixture;

TEST_F(BackupConcurrency, TwoWritersAndAPrunerLoseNoLine) {
  constexpr int kPerWriter = 100;
  const std::string store = local_store();
  const std::string stop = root + "/stop";
  fs::create_directories(store);

  auto writer = [&](int w) {
    // w is copied because the outer lambda's parameter is gone by the time the inner one runs; the
    // other names belong to the test body and outlive it.
    return [&, w]() {
      for (int i = 0; i < kPerWriter; ++i) {
        const std::string p = root + "/w" + std::to_string(w) + "/doc" + std::to_string(i) + ".html";
        spit(p, "writer " + std::to_string(w) + " file " + std::to_string(i));
        auto r = backup_document(real_fs(), p, "save");
        if (!r.ok() || (*r)["saved"] != true) return 1;
      }
      return 0;
    };
  };
  // The pruner keeps finding something expired, so it rewrites the index
  // over and over while the writers append.
  auto pruner = [&]() {
    int rounds = 0;
    // The stop file alone does not end the loop: at least five rounds run even if the writers
    // finish first.
    while (!fs::exists(stop) || rounds < 5) {
      {
        // The inner braces release the store lock before the prune call below.
        auto lock = StoreLock::take(real_fs(), store);
        if (!lock.ok()) return 2;
        // This entry has no "src", so the final check skips any that remain.
        Json old = {{"file", "19700101\\000000_old.html"}, {"t", 1}};
        if (!append_index_line(real_fs(), store, old).ok()) return 3;
      }
      auto r = backup_prune_with(real_fs(), 1);
      if (!r.ok()) return 4;
      ++rounds;
    }
    return rounds >= 5 ? 0 : 5;
  };

  pid_t p = fork_run(pruner);
  pid_t a = fork_run(writer(1));
  pid_t b = fork_run(writer(2));
  EXPECT_EQ(exit_code(a), 0);
  EXPECT_EQ(exit_code(b), 0);
  // Written only after both writers have ended, so the pruner stays active during all their work.
  spit(stop, "");
  EXPECT_EQ(exit_code(p), 0);

  std::set<std::string> srcs, files;
  for (const auto& v : read_backup_index(store)) {
    if (!v.contains("src")) continue;
    srcs.insert(v["src"].get<std::string>());
    std::string f = v["file"];
    files.insert(f);
    // Index entries separate folders with a backslash, which must become a slash to find the file
    // here.
    std::replace(f.begin(), f.end(), '\\', '/');
    EXPECT_TRUE(fs::exists(store + "/" + f)) << f;
  }
  // Sets drop duplicates, so 200 entries mean that every document of both writers has its own line
  // and its own backup file.
  EXPECT_EQ(srcs.size(), 2u * kPerWriter);
  EXPECT_EQ(files.size(), 2u * kPerWriter);
  EXPECT_EQ(ok("backup_list")["count"], 2 * kPerWriter);
}

}  // namespace
}  // namespace zvx::backup::testing
