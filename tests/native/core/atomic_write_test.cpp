// The atomic writer: temporary names, fault loops over the Fs layer, and
// writers that die in the middle of a write.
#include "core/atomic_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <thread>

#include "python_json.h"
#include "test_dir.h"

namespace zvx {
namespace {

using test::file_bytes;
using test::names_in;
using test::put_file;
using test::TestDir;

// Forwards to the real file system but cannot make unnamed files, as on file
// systems without O_TMPFILE: the writer then uses a named temporary file.
class NoUnnamedFs : public Fs {
 public:
  int create_dirs(const std::string& d) override { return real_fs().create_dirs(d); }
  int open(const std::string& p, int f, unsigned m, int& fd) override { return real_fs().open(p, f, m, fd); }
  int open_unnamed(const std::string&, unsigned, int&) override { return EOPNOTSUPP; }
  int link_unnamed(int fd, const std::string& p) override { return real_fs().link_unnamed(fd, p); }
  int copy_mode(int fd, const std::string& f) override { return real_fs().copy_mode(fd, f); }
  int write(int fd, const void* d, std::size_t n) override { return real_fs().write(fd, d, n); }
  int fsync(int fd) override { return real_fs().fsync(fd); }
  int close(int fd) override { return real_fs().close(fd); }
  int rename(const std::string& a, const std::string& b) override {
    renamed_from = a;
    return real_fs().rename(a, b);
  }
  int remove(const std::string& p) override { return real_fs().remove(p); }
  int fsync_dir(const std::string& d) override { return real_fs().fsync_dir(d); }
  std::string renamed_from;
};

TEST(CoreOsError, TextsCarryTheCode) {
  EXPECT_EQ(os_error_text(ENOENT), "そのようなファイルやディレクトリはありません (os error 2)");
  // The common errors read as a Japanese desktop shows them; rare ones keep
  // the system's own text.
  EXPECT_EQ(os_error_text(ENOSPC), "デバイスに空き領域がありません (os error 28)");
  EXPECT_EQ(os_error_text(EROFS), "読み込み専用ファイルシステムです (os error 30)");
  EXPECT_EQ(os_error_text(EPIPE), "Broken pipe (os error 32)");
  EXPECT_EQ(io_error_message("a/b.txt", os_error(EISDIR)), "a/b.txt: ディレクトリです (os error 21)");
  EXPECT_EQ(io_error_message("x", custom_error("stream did not contain valid UTF-8")),
            "x: stream did not contain valid UTF-8");
}

TEST(CoreAtomicWrite, TemporaryNameFollowsTheTarget) {
  EXPECT_EQ(atomic_temp_path("/d/a/b.json", 4242, 0), "/d/a/.b.json.4242.0.tmp");
  EXPECT_EQ(atomic_temp_path("report.html", 4242, 7), ".report.html.4242.7.tmp");
  EXPECT_EQ(atomic_temp_path("d/\xff\xfe", 1, 2), "d/.f.1.2.tmp");
  EXPECT_EQ(atomic_temp_path("d/", 1, 2), "d/.f.1.2.tmp");
}

TEST(CoreAtomicWrite, RenamesATemporaryNamedAfterTargetPidAndSequence) {
  TestDir dir;
  NoUnnamedFs fs;
  const std::string target = dir / "b.json";
  ASSERT_TRUE(write_file_atomic(target, "one", fs).ok());
  const std::string first = fs.renamed_from;
  ASSERT_TRUE(write_file_atomic(target, "two", fs).ok());
  const std::string prefix = dir / (".b.json." + std::to_string(::getpid()) + ".");
  ASSERT_TRUE(first.starts_with(prefix)) << first;
  ASSERT_TRUE(fs.renamed_from.starts_with(prefix)) << fs.renamed_from;
  const auto seq = [&](const std::string& t) {
    return std::stoull(t.substr(prefix.size(), t.size() - prefix.size() - 4));
  };
  EXPECT_EQ(seq(fs.renamed_from), seq(first) + 1);
  EXPECT_EQ(file_bytes(target), "two");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"b.json"}));
}

TEST(CoreAtomicWrite, CreatesMissingFoldersAndLeavesOnlyTheTarget) {
  TestDir dir;
  const std::string target = dir / "x/y/z.txt";
  ASSERT_TRUE(write_file_atomic(target, "hello").ok());
  EXPECT_EQ(file_bytes(target), "hello");
  EXPECT_EQ(names_in(dir / "x/y"), (std::set<std::string>{"z.txt"}));
}

TEST(CoreAtomicWrite, KeepsThePermissionBitsOfAReplacedFile) {
  TestDir dir;
  const std::string target = dir / "private.txt";
  put_file(target, "old");
  ::chmod(target.c_str(), 0600);
  ASSERT_TRUE(write_file_atomic(target, "new").ok());
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CoreAtomicWrite, FolderTargetFailsWithTheRenameErrorAndLeavesNoTemporary) {
  TestDir dir;
  std::filesystem::create_directories(dir / "t/inner");
  for (Fs* fs : {&real_fs(), static_cast<Fs*>(new NoUnnamedFs)}) {
    IoStatus st = write_file_atomic(dir / "t", "x", *fs);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, EISDIR);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"t"}));
    if (fs != &real_fs()) delete fs;
  }
}

TEST(CoreAtomicWrite, MissingFolderPartThatIsAFileFails) {
  TestDir dir;
  put_file(dir / "file", "f");
  IoStatus st = write_file_atomic(dir / "file/sub.txt", "x");
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().code, 0);
  EXPECT_EQ(file_bytes(dir / "file"), "f");
}

// A write the loops below run: the atomic write itself, or a staged write
// and its commit (stage_and_commit).
using WriteFn = std::function<IoStatus(const std::string&, const std::string&, Fs&)>;

IoStatus atomic_write(const std::string& target, const std::string& bytes, Fs& fs) {
  return write_file_atomic(target, bytes, fs);
}

// Fail operation N, then N+1, ... until `write` runs clean, once and
// forever (cleanup, remove, keeps working then, as when a disk is full).
// After every run the target holds the old or the new bytes, and nothing
// else is left in its folder.
void expect_old_or_new_at_every_fault(const std::string& route, Fs& base,
                                      const WriteFn& write) {
  const std::string old_bytes(5000, 'o');
  const std::string new_bytes(9000, 'n');
  for (auto mode : {FaultFs::Mode::Once, FaultFs::Mode::Forever}) {
    const std::uint32_t kinds = mode == FaultFs::Mode::Forever ? kFsAll & ~kFsRemove : kFsAll;
    bool clean = false;
    for (std::size_t n = 0; n < 64 && !clean; ++n) {
      SCOPED_TRACE(route + (mode == FaultFs::Mode::Once ? " once " : " forever ") + std::to_string(n));
      TestDir dir;
      const std::string target = dir / "doc.html";
      put_file(target, old_bytes);
      FaultFs fs(n, mode, ENOSPC, kinds, base);
      IoStatus st = write(target, new_bytes, fs);
      const std::string now = file_bytes(target);
      if (st.ok()) {
        EXPECT_EQ(now, new_bytes);
      } else {
        EXPECT_EQ(st.error().code, ENOSPC);
        EXPECT_EQ(now, old_bytes);
      }
      EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"doc.html"}));
      clean = !fs.fired();
    }
    EXPECT_TRUE(clean) << route << ": the write never ran clean";
  }
}

// Both routes of the atomic write: an unnamed and a named temporary file.
TEST(CoreAtomicWrite, FaultLoopLeavesOldOrNewAndNoTemporary) {
  NoUnnamedFs named;
  expect_old_or_new_at_every_fault("unnamed", real_fs(), atomic_write);
  expect_old_or_new_at_every_fault("named", named, atomic_write);
}

TEST(CoreAtomicWrite, FailingCleanupStillLeavesTheTargetIntact) {
  TestDir dir;
  const std::string target = dir / "doc.html";
  put_file(target, "old");
  NoUnnamedFs named;
  // Every operation from the rename on fails, the cleanup's remove included.
  FaultFs fs(0, FaultFs::Mode::Forever, EIO, kFsRename | kFsRemove, named);
  IoStatus st = write_file_atomic(target, "new", fs);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().code, EIO);  // the rename's error, not the cleanup's
  EXPECT_EQ(file_bytes(target), "old");
}

// A child process ends at operation N of `write` (as if killed there). The
// target then holds the old or the new bytes; a temporary file may only
// remain when the child ended after it had its name and before the rename,
// and then, where the route names a file only once it is written
// (`temp_complete`), it holds the new bytes whole.
void expect_whole_at_every_crash(const std::string& route, Fs& base, bool temp_complete, const WriteFn& write) {
  const std::string old_bytes(3000, 'o');
  const std::string new_bytes(7000, 'n');
  bool clean = false;
  for (std::size_t n = 0; n < 64 && !clean; ++n) {
    SCOPED_TRACE(route + " " + std::to_string(n));
    TestDir dir;
    const std::string target = dir / "doc.html";
    put_file(target, old_bytes);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FaultFs fs(n, FaultFs::Mode::Crash, 0, kFsAll, base);
      ::_exit(write(target, new_bytes, fs).ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    const std::string now = file_bytes(target);
    EXPECT_TRUE(now == old_bytes || now == new_bytes);
    for (const auto& name : names_in(dir.path())) {
      if (name == "doc.html") continue;
      EXPECT_TRUE(name.starts_with(".doc.html.") && name.ends_with(".tmp")) << name;
      if (temp_complete) EXPECT_EQ(file_bytes(dir / name), new_bytes) << name;
    }
    if (code == 0) {
      EXPECT_EQ(now, new_bytes);
      clean = true;
    } else {
      EXPECT_EQ(code, FaultFs::kCrashExit);
    }
  }
  EXPECT_TRUE(clean) << route << ": the write never ran to its end";
}

TEST(CoreAtomicWrite, WriterEndingAtAnyOperationNeverTearsTheTarget) {
  NoUnnamedFs named;
  expect_whole_at_every_crash("unnamed", real_fs(), true, atomic_write);
  // The named route writes under the temporary name.
  expect_whole_at_every_crash("named", named, false, atomic_write);
}

// Slows every write down so that a real SIGKILL lands in the middle of it.
class SlowFs : public NoUnnamedFs {
 public:
  explicit SlowFs(int ready_fd) : ready_fd_(ready_fd) {}
  int open_unnamed(const std::string& d, unsigned m, int& fd) override {
    return real_fs().open_unnamed(d, m, fd);
  }
  int write(int fd, const void* data, std::size_t size) override {
    const char* p = static_cast<const char*>(data);
    for (std::size_t off = 0; off < size; off += 4096) {
      if (int e = real_fs().write(fd, p + off, std::min<std::size_t>(4096, size - off))) return e;
      if (off == 4096 * 4) (void)!::write(ready_fd_, "r", 1);
      ::usleep(200);
    }
    return 0;
  }

 private:
  int ready_fd_;
};

TEST(CoreAtomicWrite, KilledWriterLeavesTheOldFileAndNoTemporary) {
  TestDir dir;
  {
    int probe = -1;
    if (real_fs().open_unnamed(dir.path(), 0600, probe) != 0) GTEST_SKIP() << "no unnamed files here";
    ::close(probe);
  }
  const std::string target = dir / "doc.html";
  put_file(target, "old content");
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipefd[0]);
    SlowFs fs(pipefd[1]);
    const std::string big(8 << 20, 'n');
    (void)write_file_atomic(target, big, fs);
    ::_exit(0);
  }
  ::close(pipefd[1]);
  char c;
  ASSERT_EQ(::read(pipefd[0], &c, 1), 1);  // the child is writing now
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(pipefd[0]);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(file_bytes(target), "old content");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"doc.html"}));
}

// Appends the bytes in steps (as a streamed text arrives) and commits.
IoStatus stage_and_commit(const std::string& target, const std::string& bytes, Fs& fs) {
  std::unique_ptr<StagedWrite> staged;
  if (int e = StagedWrite::open(target, fs, staged)) return os_error(e);
  for (std::size_t at = 0; at < bytes.size(); at += 3000) {
    if (int e = staged->append(bytes.data() + at, std::min<std::size_t>(3000, bytes.size() - at))) return os_error(e);
  }
  return staged->commit();
}

bool unnamed_files_here(const std::string& dir) {
  int probe = -1;
  if (real_fs().open_unnamed(dir, 0600, probe) != 0) return false;
  ::close(probe);
  return true;
}

// A staged write fails at every operation in turn, once and for good (a
// full disk), as the atomic write does.
TEST(CoreStagedWrite, FaultLoopLeavesOldOrNewAndNoTemporary) {
  {
    TestDir probe;
    if (!unnamed_files_here(probe.path())) GTEST_SKIP() << "no unnamed files here";
  }
  expect_old_or_new_at_every_fault("staged", real_fs(), stage_and_commit);
}

// The target stays as it was until the commit; a write dropped before it,
// or spoilt by a failed append, leaves nothing; a commit happens once.
TEST(CoreStagedWrite, NothingChangesBeforeTheCommitAndACommitHappensOnce) {
  TestDir dir;
  if (!unnamed_files_here(dir.path())) GTEST_SKIP() << "no unnamed files here";
  const std::string target = dir / "doc.html";
  put_file(target, "old");
  ::chmod(target.c_str(), 0600);
  {
    std::unique_ptr<StagedWrite> staged;
    ASSERT_EQ(StagedWrite::open(target, real_fs(), staged), 0);
    ASSERT_EQ(staged->append("new bytes", 9), 0);
    EXPECT_EQ(staged->size(), 9u);
    EXPECT_EQ(file_bytes(target), "old");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"doc.html"}));
  }
  EXPECT_EQ(file_bytes(target), "old") << "dropped uncommitted";
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"doc.html"}));

  {
    FaultFs fs(0, FaultFs::Mode::Once, ENOSPC, kFsWrite);
    std::unique_ptr<StagedWrite> staged;
    ASSERT_EQ(StagedWrite::open(target, fs, staged), 0);
    EXPECT_EQ(staged->append("new", 3), ENOSPC);
    EXPECT_EQ(staged->append("new", 3), ENOSPC) << "a spoilt write stays spoilt";
    IoStatus st = staged->commit();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, ENOSPC);
    EXPECT_FALSE(staged->unnamed_refused());
  }
  EXPECT_EQ(file_bytes(target), "old");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"doc.html"}));

  std::unique_ptr<StagedWrite> staged;
  ASSERT_EQ(StagedWrite::open(target, real_fs(), staged), 0);
  ASSERT_EQ(staged->append("new", 3), 0);
  ASSERT_TRUE(staged->commit().ok());
  EXPECT_EQ(file_bytes(target), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the replaced file's bits are kept";
  EXPECT_EQ(staged->fd(), -1);
  IoStatus again = staged->commit();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, EALREADY);
}

// Where the unnamed file cannot be named, the commit says so, so that the
// caller can still write the same bytes the named way; the target is unchanged.
TEST(CoreStagedWrite, ARefusedLinkIsToldApart) {
  TestDir dir;
  if (!unnamed_files_here(dir.path())) GTEST_SKIP() << "no unnamed files here";
  const std::string target = dir / "doc.html";
  put_file(target, "old");
  FaultFs fs(0, FaultFs::Mode::Forever, ENOENT, kFsLinkUnnamed);
  std::unique_ptr<StagedWrite> staged;
  ASSERT_EQ(StagedWrite::open(target, fs, staged), 0);
  ASSERT_EQ(staged->append("new", 3), 0);
  EXPECT_FALSE(staged->commit().ok());
  EXPECT_TRUE(staged->unnamed_refused());
  EXPECT_EQ(file_bytes(target), "old");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"doc.html"}));
}

// A process that ends at any operation of a staged write (as when killed)
// leaves what the atomic write leaves.
TEST(CoreStagedWrite, WriterEndingAtAnyOperationNeverTearsTheTarget) {
  {
    TestDir probe;
    if (!unnamed_files_here(probe.path())) GTEST_SKIP() << "no unnamed files here";
  }
  expect_whole_at_every_crash("staged", real_fs(), true, stage_and_commit);
}

TEST(CoreAtomicWrite, ConcurrentWritersEachLeaveAWholeVersion) {
  TestDir dir;
  const std::string target = dir / "shared.json";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const std::string bytes(20000, static_cast<char>('a' + t));
      for (int i = 0; i < 25; ++i) ASSERT_TRUE(write_file_atomic(target, bytes).ok());
    });
  }
  for (auto& th : threads) th.join();
  const std::string now = file_bytes(target);
  ASSERT_EQ(now.size(), 20000u);
  EXPECT_EQ(now.find_first_not_of(now[0]), std::string::npos);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"shared.json"}));
}

TEST(CoreJsonPretty, FormatMatchesTheStoredFileForm) {
  const Json v = Json::parse(R"({"b": 1, "a": {"d": [], "c": "ä"}, "e": {}})");
  EXPECT_EQ(json_pretty_text(v),
            "{\n  \"a\": {\n    \"c\": \"ä\",\n    \"d\": []\n  },\n  \"b\": 1,\n  \"e\": {}\n}");
  TestDir dir;
  ASSERT_TRUE(write_json_pretty(dir / "v.json", v).ok());
  EXPECT_EQ(file_bytes(dir / "v.json"), json_pretty_text(v));
}

TEST(CoreJsonPretty, FailureTextHasNoPath) {
  TestDir dir;
  std::filesystem::create_directories(dir / "taken");
  Status st = write_json_pretty(dir / "taken", Json::object());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "ディレクトリです (os error 21)");
}

TEST(CoreJsonPretty, BytesEqualPythonsJsonDumps) {
  const std::vector<std::string> cases = {
      R"({"b": [1, 2, {"z": null, "Z": true}], "a": "x"})",
      R"({"ui": {"mode": "view"}, "window": {"x": -12, "y": 40, "maximized": false}})",
      R"({"日本": "語", "é": "\u00e9", "ctl": "a\nb\t\u0001\"\\", "emoji": "😀"})",
      R"([[], {}, [[]], {"k": {}}, 0, -1, 18446744073709551615, -9223372036854775808])",
      R"({"f": [0.5, 1.25, -3.0e-7, 12345.678, 1e100]})",
      R"("text")",
      R"(null)",
  };
  auto py = test::python_pretty(cases);
  if (!py) GTEST_SKIP() << "python3 is not available";
  ASSERT_EQ(py->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(json_pretty_text(Json::parse(cases[i])), (*py)[i]) << cases[i];
  }
}

}  // namespace
}  // namespace zvx
