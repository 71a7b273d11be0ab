// copy_file_data: the copy made in the kernel, and the read-and-write road
// it falls back to where the kernel refuses or stops early.
#include "core/copy_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "test_dir.h"

namespace zvx {
namespace {

using test::file_bytes;
using test::put_file;
using test::TestDir;

// Three full steps and a part: every fault position has bytes before and
// after it.
std::string long_content() {
  std::string s(3 * kCopyStep + 12345, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return s;
}

// A kernel copy that stops early: a step of `step` bytes, then an end the
// file does not have yet (as some file systems answer).
class ShortCopyFs : public FaultFs {
 public:
  explicit ShortCopyFs(std::size_t step) : FaultFs(std::numeric_limits<std::size_t>::max(), Mode::Once), step_(step) {}
  int copy_range(int from, std::uint64_t& at, int to, std::size_t max, std::size_t& copied) override {
    if (calls_++ > 0) {
      copied = 0;
      return 0;
    }
    return FaultFs::copy_range(from, at, to, std::min(max, step_), copied);
  }

 private:
  std::size_t step_;
  int calls_ = 0;
};

struct Copied {
  int error;
  std::uint64_t count;
  std::string bytes;
};

Copied copy_with(Fs& fs, const TestDir& dir, const std::string& content) {
  put_file(dir / "from", content);
  const int from = ::open((dir / "from").c_str(), O_RDONLY | O_CLOEXEC);
  const int to = ::open((dir / "to").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The source's own offset is not where the copy starts.
  (void)::lseek(from, 1000, SEEK_SET);
  Copied out{};
  out.error = copy_file_data(fs, from, to, out.count);
  ::close(from);
  ::close(to);
  out.bytes = file_bytes(dir / "to");
  return out;
}

TEST(CoreCopyFileData, RefusalsFallBackToReadingAndWritingFromWhereTheKernelStopped) {
  const std::string content = long_content();
  struct Case {
    const char* what;
    std::size_t at;
    FaultFs::Mode mode;
    int error;
  } cases[] = {
      {"no copy between file systems", 0, FaultFs::Mode::Forever, EXDEV},
      {"refused after two steps", 2, FaultFs::Mode::Forever, EOPNOTSUPP},
      {"refused once in the middle", 1, FaultFs::Mode::Once, EINVAL},
      {"no such call", 0, FaultFs::Mode::Once, ENOSYS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir dir;
    FaultFs fs(c.at, c.mode, c.error, kFsCopyRange);
    const Copied got = copy_with(fs, dir, content);
    EXPECT_EQ(got.error, 0);
    EXPECT_TRUE(fs.fired());
    EXPECT_EQ(got.count, content.size());
    EXPECT_TRUE(got.bytes == content);
  }
  for (std::size_t step : {std::size_t(1), std::size_t(4096), kCopyStep}) {
    SCOPED_TRACE(step);
    TestDir dir;
    ShortCopyFs fs(step);
    const Copied got = copy_with(fs, dir, content);
    EXPECT_EQ(got.error, 0);
    EXPECT_TRUE(got.bytes == content);
  }
  TestDir dir;
  const Copied empty = copy_with(real_fs(), dir, "");
  EXPECT_EQ(empty.error, 0);
  EXPECT_EQ(empty.count, 0u);
  EXPECT_EQ(empty.bytes, "");
}

// Any other error ends the copy, whether the kernel or the fallback's
// write meets it; what was copied before stays counted.
TEST(CoreCopyFileData, OtherErrorsEndTheCopy) {
  const std::string content = long_content();
  struct Case {
    const char* what;
    std::size_t at;
    int error;
  } cases[] = {
      {"disk full at once", 0, ENOSPC},
      {"read error half-way", 2, EIO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir dir;
    FaultFs fs(c.at, FaultFs::Mode::Forever, c.error, kFsCopyRange);
    const Copied got = copy_with(fs, dir, content);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.count, c.at * kCopyStep);
    EXPECT_TRUE(got.bytes == content.substr(0, c.at * kCopyStep));
  }
  // The kernel refuses from the second step on, and the fallback's first
  // write meets a full disk.
  struct RefuseThenFull : FaultFs {
    RefuseThenFull() : FaultFs(1, Mode::Forever, EXDEV, kFsCopyRange) {}
    int write(int, const void*, std::size_t) override { return ENOSPC; }
  } full;
  TestDir dir;
  const Copied got = copy_with(full, dir, content);
  EXPECT_EQ(got.error, ENOSPC);
  EXPECT_EQ(got.count, kCopyStep);
}

}  // namespace
}  // namespace zvx
