// Crash-recovery copies across processes: a living window's copy is never
// offered to another window, an ended one's always is (kill -9 included),
// and a process id that the system hands out again never hides or
// overwrites an old copy.
#include "backup/recovery.h"

#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <regex>

#include "backup/sys.h"
#include "fixture.h"

namespace zvx::backup::testing {
namespace {

// A child process that runs `body`, reports one line back through a pipe,
// then waits until it is killed or released.
class Child {
 public:
  explicit Child(const std::function<std::string()>& body) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      std::string line = body() + "\n";
      if (write(up[1], line.data(), line.size()) < 0) _exit(3);
      char c;
      (void)read(down[0], &c, 1);  // released or killed
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    up_ = up[0];
    down_ = down[1];
    char c;
    while (read(up_, &c, 1) == 1 && c != '\n') reply_ += c;
  }
  ~Child() {
    if (pid_ > 0) kill9();
    close(up_);
    close(down_);
  }
  pid_t pid() const { return pid_; }
  const std::string& reply() const { return reply_; }
  void kill9() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void release() {
    (void)!write(down_, "x", 1);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int up_ = -1, down_ = -1;
  std::string reply_;
};

class RecoveryTest : public BackupFixture {
 protected:
  std::string dir() const { return appdata + "/recovery"; }
  std::string path(std::uint32_t pid, const char* ext) const {
    return dir() + "/" + std::to_string(pid) + "." + ext;
  }
  Json items() { return ok("list_recoveries")["items"]; }
  // Pids of the listed copies.
  std::vector<std::uint32_t> listed() {
    std::vector<std::uint32_t> out;
    for (auto& i : items()) out.push_back(i["pid"]);
    return out;
  }
  // A child that writes a copy and keeps running.
  std::unique_ptr<Child> writer(const std::string& html, const Json& path = nullptr) {
    return std::make_unique<Child>([this, html, path] {
      auto r = call("write_recovery", {{"html", html}, {"name", "doc.html"}, {"path", path}});
      return r.ok() ? std::string("ok") : r.error();
    });
  }
};

TEST_F(RecoveryTest, WritesReplaceTheCopyAndClearRemovesIt) {
  const std::uint32_t me = getpid();
  EXPECT_EQ(ok("write_recovery", {{"html", "<p>1</p>"}, {"name", "無題"}}), Json(nullptr));
  EXPECT_TRUE(holds_recovery_lock());
  EXPECT_EQ(ok("write_recovery", {{"html", "<p>2</p>"}, {"name", "a.html"}, {"path", "/d/a.html"}}), Json(nullptr));
  EXPECT_EQ(slurp(path(me, "html")), "<p>2</p>");
  const std::string meta = slurp(path(me, "json"));
  std::regex form(R"(\{"at":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d","name":"a\.html","path":"/d/a\.html","pid":)" +
                  std::to_string(me) + R"(\})");
  EXPECT_TRUE(std::regex_match(meta, form)) << meta;
  EXPECT_TRUE(fs::exists(path(me, "lock")));
  EXPECT_EQ(listed(), std::vector<std::uint32_t>{});  // never our own copy

  EXPECT_EQ(ok("clear_recovery"), Json(nullptr));
  EXPECT_FALSE(holds_recovery_lock());
  EXPECT_TRUE(fs::is_empty(dir()));
  EXPECT_EQ(ok("clear_recovery"), Json(nullptr));  // twice is fine
  ok("write_recovery", {{"html", "x"}, {"name", "n"}});
  EXPECT_TRUE(holds_recovery_lock());
  ok("clear_recovery");
}

TEST_F(RecoveryTest, LiveCopyIsNeverListedAndAKilledOneIs) {
  auto a = writer("<p>alive</p>", "/docs/a.html");
  ASSERT_EQ(a->reply(), "ok");
  const std::uint32_t pid = a->pid();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(listed(), std::vector<std::uint32_t>{});
  EXPECT_TRUE(fs::exists(path(pid, "lock")));  // untouched
  EXPECT_EQ(slurp(path(pid, "html")), "<p>alive</p>");

  a->kill9();
  Json list = items();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["pid"], pid);
  EXPECT_EQ(list[0]["name"], "doc.html");
  EXPECT_EQ(list[0]["path"], "/docs/a.html");
  EXPECT_EQ(list[0]["size"], 12);
  EXPECT_FALSE(std::string(list[0]["at"]).empty());
  EXPECT_FALSE(fs::exists(path(pid, "lock")));
  // Postponed ("あとで"): offered again at the next start.
  EXPECT_EQ(listed(), std::vector<std::uint32_t>{pid});
  EXPECT_EQ(ok("read_recovery", {{"pid", pid}}), "<p>alive</p>");
}

TEST_F(RecoveryTest, ACleanExitThatDidNotClearLeavesAnOrphan) {
  auto a = writer("<p>bye</p>");
  const std::uint32_t pid = a->pid();
  a->release();  // ends normally without clearing: the kernel drops the lock
  EXPECT_EQ(listed(), std::vector<std::uint32_t>{pid});
}

// The system hands out an ended process's id again. A new process with
// that id must neither overwrite the old copy nor skip it as its own.
TEST_F(RecoveryTest, CopyUnderAReusedProcessIdIsStillOffered) {
  auto plant = [this](std::uint32_t pid) {
    // What an ended process with this id left behind.
    spit(path(pid, "html"), "<p>old work</p>");
    spit(path(pid, "json"), R"({"at":"2024-01-01T00:00:00+09:00","name":"old.html","path":null,"pid":)" +
                                std::to_string(pid) + "}");
    spit(path(pid, "lock"), "");
  };
  auto offered = [](const Json& list) {
    std::string out;
    for (auto& i : list)
      if (i["pid"].get<std::uint32_t>() > kMaxSystemPid) out += std::string(i["name"]) + ";";
    return out;
  };

  // The new process writes its own copy first.
  auto c = std::make_unique<Child>([&] {
    plant(getpid());
    if (!call("write_recovery", {{"html", "<p>new work</p>"}, {"name", "new.html"}}).ok()) return std::string("w");
    if (slurp(path(getpid(), "html")) != "<p>new work</p>") return std::string("x");
    return offered(ok("list_recoveries")["items"]);
  });
  EXPECT_EQ(c->reply(), "old.html;");
  Json list = items();  // another window sees the old copy, not the living one
  ASSERT_EQ(list.size(), 1u);
  EXPECT_GT(list[0]["pid"].get<std::uint32_t>(), kMaxSystemPid);
  EXPECT_EQ(ok("read_recovery", {{"pid", list[0]["pid"]}}), "<p>old work</p>");
  c->kill9();
  ok("discard_recovery", {{"pid", list[0]["pid"]}});

  // The new process lists first (its start-up offer): the old copy is offered to it.
  auto d = std::make_unique<Child>([&] {
    plant(getpid());
    return offered(ok("list_recoveries")["items"]);
  });
  EXPECT_EQ(d->reply(), "old.html;");
  d->kill9();
}

TEST_F(RecoveryTest, ListingSkipsForeignNamesAndCleansCopiesWithoutContent) {
  EXPECT_EQ(items(), Json::array());
  EXPECT_FALSE(fs::exists(dir()));  // listing creates nothing

  fs::create_directories(dir());
  for (const char* n : {"12.JSON", "abc.json", "-5.json", "4294967296.json", "12.json.bak", "012.json", ".json"})
    spit(dir() + "/" + n, "{}");
  spit(path(12, "html"), "");  // only the names above point at 12
  // Broken meta: listed with empty fields.
  spit(path(77, "json"), "{broken");
  spit(path(77, "html"), "<p>x</p>");
  // Meta without content: removed with its lock.
  spit(path(78, "json"), "{}");
  spit(path(78, "lock"), "");
  spit(path(79, "json"), "{}");
  spit(path(79, "html"), "");

  Json list = items();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (Json{{"at", ""}, {"name", ""}, {"path", nullptr}, {"pid", 77}, {"size", 8}}));
  for (std::uint32_t p : {78u, 79u})
    for (const char* ext : {"json", "lock", "html"}) EXPECT_FALSE(fs::exists(path(p, ext))) << p << ext;
  EXPECT_TRUE(fs::exists(dir() + "/12.JSON"));
}

TEST_F(RecoveryTest, AdoptMovesTheCopyUnderOurLock) {
  const std::uint32_t me = getpid();
  auto a = writer("<p>restored</p>", "/d/r.html");
  const std::uint32_t pid = a->pid();
  a->kill9();
  ASSERT_EQ(listed(), std::vector<std::uint32_t>{pid});
  EXPECT_EQ(ok("adopt_recovery", {{"pid", pid}}), Json(nullptr));
  EXPECT_TRUE(holds_recovery_lock());
  EXPECT_EQ(slurp(path(me, "html")), "<p>restored</p>");
  EXPECT_NE(slurp(path(me, "json")).find("\"pid\":" + std::to_string(pid)), std::string::npos);
  for (const char* ext : {"html", "json", "lock"}) EXPECT_FALSE(fs::exists(path(pid, ext)));

  // Now it is a living process's copy: another window does not see it.
  {
    Child other([&] { return std::to_string(ok("list_recoveries")["items"].size()); });
    EXPECT_EQ(other.reply(), "0");
    // (A forked child shares our lock until it ends.)
  }

  EXPECT_EQ(ok("adopt_recovery", {{"pid", me}}), Json(nullptr));  // own id: nothing
  EXPECT_EQ(slurp(path(me, "html")), "<p>restored</p>");

  // Discarding our own id keeps the held lock.
  ok("discard_recovery", {{"pid", me}});
  EXPECT_FALSE(fs::exists(path(me, "html")));
  EXPECT_TRUE(fs::exists(path(me, "lock")));
  EXPECT_TRUE(holds_recovery_lock());

  // A copy without html: only the meta moves.
  spit(path(99, "json"), "{}");
  ok("adopt_recovery", {{"pid", 99}});
  EXPECT_TRUE(fs::exists(path(me, "json")));
  EXPECT_FALSE(fs::exists(path(me, "html")));
  ok("clear_recovery");
  EXPECT_FALSE(fs::exists(path(me, "lock")));
}

TEST_F(RecoveryTest, DiscardNeverRemovesALivingProcesssLock) {
  auto a = writer("<p>alive</p>");
  ok("discard_recovery", {{"pid", a->pid()}});
  EXPECT_TRUE(fs::exists(path(a->pid(), "lock")));
  // Its next write puts the copy back, and it is still not offered.
  EXPECT_EQ(listed(), std::vector<std::uint32_t>{});
}

TEST_F(RecoveryTest, ReadFailures) {
  EXPECT_EQ(err("read_recovery", {{"pid", 424242}}), "そのようなファイルやディレクトリはありません (os error 2)");
  spit(path(5, "html"), "\xff\xfe");
  EXPECT_EQ(err("read_recovery", {{"pid", 5}}), "stream did not contain valid UTF-8");
  EXPECT_NE(err("read_recovery", {{"pid", -1}}).find("invalid args"), std::string::npos);
}

// Kill the writer at every file-system step of its second write: the copy
// that is offered afterwards is the first version or the second, whole.
TEST_F(RecoveryTest, KilledMidWriteLeavesAWholeCopy) {
  const std::string v1(3000, '1'), v2(5000, '2');
  for (std::size_t at = 0;; ++at) {
    fs::remove_all(dir());
    pid_t pid = fork();
    if (pid == 0) {
      if (!write_recovery_copy(real_fs(), v1, "v1", std::nullopt).ok()) _exit(1);
      FaultFs crash(at, FaultFs::Mode::Crash);
      _exit(write_recovery_copy(crash, v2, "v2", std::nullopt).ok() ? 0 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == 0 || code == FaultFs::kCrashExit) << at << " exit " << code;
    Json list = items();
    ASSERT_EQ(list.size(), 1u) << at;
    const std::string html = ok("read_recovery", {{"pid", list[0]["pid"]}});
    EXPECT_TRUE(html == v1 || html == v2) << at << " size " << html.size();
    if (code == 0) break;
  }
}

}  // namespace
}  // namespace zvx::backup::testing
