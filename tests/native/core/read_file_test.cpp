#include "core/read_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "test_dir.h"

namespace zvx {
namespace {

using test::plant_fifo;
using test::plant_sparse;
using test::put_file;
using test::TestDir;

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + (i * 7 + i / 4096) % 57);
  return s;
}

// Large files are read straight into their buffer, small ones through a
// staging buffer: either way the bytes are the file's, at every size around
// the point where the two ways part and around the staging buffer's size.
TEST(ReadFile, EverySizeReadsBackTheSameBytes) {
  TestDir dir;
  const std::size_t sizes[] = {0, 1, 65535, 65536, 65537, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, (9u << 20) + 17};
  for (std::size_t n : sizes) {
    const std::string bytes = pattern(n);
    put_file(dir / "f", bytes);
    std::string got = "left over";
    ASSERT_TRUE(read_regular_file(dir / "f", got)) << n;
    EXPECT_EQ(got.size(), n);
    EXPECT_TRUE(got == bytes) << n;
    std::string whole = "left over";
    const int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(read_regular_fd(fd, whole)) << n;
    ::close(fd);
    EXPECT_TRUE(whole == bytes) << n;
  }
}

// The limit holds for large files too: a file one byte over is refused and
// leaves nothing behind; one at the limit is read.
TEST(ReadFile, LargeFilesKeepTheLimit) {
  TestDir dir;
  const std::size_t limit = (2u << 20) + 3;
  put_file(dir / "at", pattern(limit));
  put_file(dir / "over", pattern(limit + 1));
  std::string got;
  ASSERT_TRUE(read_regular_file(dir / "at", got, limit));
  EXPECT_EQ(got.size(), limit);
  IoStatus st = read_regular_file(dir / "over", got, limit);
  ASSERT_FALSE(st);
  EXPECT_TRUE(got.empty());
}

// What is no regular file is refused at once, by path and by descriptor
// (a FIFO without a writer must not block), and a huge sparse file is
// refused by its size before anything is allocated.
TEST(ReadFile, RefusesFifosAndHugeFilesAtOnce) {
  TestDir dir;
  plant_fifo(dir / "fifo");
  plant_sparse(dir / "huge", off_t(2) << 30);
  std::string got = "left over";
  IoStatus st = read_regular_file(dir / "fifo", got);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, kNotRegularFile);
  EXPECT_TRUE(got.empty());
  const int fd = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  st = read_regular_fd(fd, got);
  ::close(fd);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, kNotRegularFile);
  st = read_regular_file(dir / "huge", got);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, file_too_large_text(kMaxReadBytes));
  st = read_regular_file(dir.path(), got);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code, EISDIR);
}

}  // namespace
}  // namespace zvx
