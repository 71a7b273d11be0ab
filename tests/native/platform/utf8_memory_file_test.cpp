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
  // Longer than one conversion step (2^18 units), with a surrogate pair
  // across the step's end.
  std::u16string long_ascii((1 << 18) - 1, u'A');
  std::string long_ascii_utf8((1 << 18) - 1, 'A');
  struct Case {
    const char* name;
    std::vector<std::u16string> pieces;
    std::string utf8;
  } cases[] = {
      {"empty", {}, ""},
      {"an empty piece", {u""}, ""},
      {"ASCII", {u"<p>abc</p>"}, "<p>abc</p>"},
      {"Japanese (three bytes a unit)", {u"<p>", u"日本語", u"</p>"}, "<p>日本語</p>"},
      {"a pair across the step", {long_ascii + u"\U0001F600" + u"B"}, long_ascii_utf8 + "\U0001F600B"},
      {"a lone surrogate", {u"a", std::u16string(1, char16_t(0xD800)), u"b"}, "a\uFFFDb"},
  };
  for (const Case& c : cases) {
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
