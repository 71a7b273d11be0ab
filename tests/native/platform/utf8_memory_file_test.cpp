// The memory file a long text of the page is given in: the file holds
// exactly the text's UTF-8 (the window takes the file's length for the
// text's) and is sealed against any change; a write that fails is told.
#include "platform/gtk/webext/utf8_memory_file.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "utf8_cases.h"

namespace zvx::webext {
namespace {

std::string contents(int fd) {
  struct stat st {};
  EXPECT_EQ(fstat(fd, &st), 0);
  std::string out(static_cast<std::size_t>(st.st_size), '\0');
  EXPECT_EQ(pread(fd, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
  return out;
}

TEST(Utf8MemoryFile, HoldsExactlyTheTextsUtf8Sealed) {
  for (const Utf8Case& c : utf8_cases()) {
    SCOPED_TRACE(c.name);
    Utf8MemoryFile file;
    ASSERT_TRUE(file.open());
    for (const auto& p : c.pieces) ASSERT_TRUE(file.add(p));
    EXPECT_EQ(file.size(), c.utf8.size());
    const int fd = file.seal();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(contents(fd), c.utf8);
    const int seals = fcntl(fd, F_GET_SEALS);
    EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL),
              F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
    EXPECT_EQ(write(fd, "x", 1), -1);
    close(fd);
  }
}

TEST(Utf8MemoryFile, AWriteThatFailsHalfwayIsReported) {
  // The process may write no more than 1 MiB to any file: as memory that
  // runs out halfway, the writes past the limit fail.
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::u16string text(2 << 20, u'A');
  bool added = true;
  {
    Utf8MemoryFile file;
    if (file.open()) added = file.add(text);
  }
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(added);
}

}  // namespace
}  // namespace zvx::webext
