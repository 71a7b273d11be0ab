// Holding long texts for the page's web extension: the taker gets the same
// bytes from a sealed memory file, a key serves once and only the window it
// was made for, and nothing held outlives its window or the cap.
#include "platform/text_handoff.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace zvx {
namespace {

std::string read_fd(int fd) {
  struct stat st {};
  EXPECT_EQ(fstat(fd, &st), 0);
  std::string out(static_cast<std::size_t>(st.st_size), '\0');
  EXPECT_EQ(pread(fd, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
  return out;
}

std::string sample_text() { return "<p>日本語</p>" + std::string(kMinAsciiPiece * 2, 'A') + "。"; }

TEST(TextHandoff, TheTakerGetsTheBytesInASealedFileWithTheirPieces) {
  TextHandoff h;
  const std::string text = sample_text();
  auto key = h.hold("main", text);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->size(), 32u);
  auto taken = h.take("main", *key);
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(read_fd(taken->fd), text);
  EXPECT_EQ(taken->size, text.size());
  std::string joined;
  for (const TextPiece& p : taken->pieces) joined += text.substr(p.offset, p.size);
  EXPECT_EQ(joined, text);
  EXPECT_EQ(taken->pieces.size(), 3u);  // mixed, the long run, mixed
  // The file can be neither written, grown nor shrunk by whoever holds it.
  const int seals = fcntl(taken->fd, F_GET_SEALS);
  EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL),
            F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
  EXPECT_EQ(write(taken->fd, "x", 1), -1);
  EXPECT_NE(ftruncate(taken->fd, 1), 0);
  close(taken->fd);
  EXPECT_EQ(h.held(), 0u);
}

TEST(TextHandoff, AKeyServesOnceAndOnlyItsOwnWindow) {
  TextHandoff h;
  auto key = h.hold("main", sample_text());
  ASSERT_TRUE(key);
  auto taken = h.take("main", *key);
  ASSERT_TRUE(taken);
  close(taken->fd);
  EXPECT_FALSE(h.take("main", *key)) << "a spent key";

  // Another window's take spends the key too: a guessed key is never
  // worth a second try.
  key = h.hold("main", sample_text());
  ASSERT_TRUE(key);
  EXPECT_FALSE(h.take("dropwin", *key));
  EXPECT_FALSE(h.take("main", *key));
  EXPECT_FALSE(h.take("main", ""));
  EXPECT_EQ(h.held(), 0u);
}

TEST(TextHandoff, TextThatIsNotUtf8IsNotHeld) {
  TextHandoff h;
  auto key = h.hold("main", std::string(kMinAsciiPiece, 'a') + "\xe3\x81");
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(h.held(), 0u);
}

TEST(TextHandoff, AGoneWindowAndTheCapDropWhatIsHeld) {
  TextHandoff h;
  auto other = h.hold("dropwin", sample_text());
  ASSERT_TRUE(other);
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < TextHandoff::kMaxHeld; ++i) keys.push_back(*h.hold("main", sample_text()));
  // The oldest (the other window's) made room for the last.
  EXPECT_EQ(h.held(), TextHandoff::kMaxHeld);
  EXPECT_FALSE(h.take("dropwin", *other));
  h.drop_window("main");
  EXPECT_EQ(h.held(), 0u);
  for (const auto& k : keys) EXPECT_FALSE(h.take("main", k));
}

// A memory file as the page's extension sends one: the bytes, then the
// seals it is given (none, or some of them).
int memory_file(const std::string& bytes, int seals) {
  int fd = memfd_create("given", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  if (seals) EXPECT_EQ(fcntl(fd, F_ADD_SEALS, seals), 0);
  return fd;
}

constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

TEST(TextHandoff, AGivenTextIsClaimedOnceByItsOwnWindow) {
  TextHandoff h;
  const std::string text = sample_text();
  int fd = memory_file(text, kAllSeals);
  auto key = h.accept("main", fd, text.size());
  close(fd);  // the text was read: the file may go
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->size(), 32u);
  auto got = h.claim("main", *key);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ((*got)->text(), text);
  EXPECT_FALSE(h.claim("main", *key)) << "a spent key";
  // The claimed text stays readable for as long as its holder keeps it,
  // whatever becomes of the handoff.
  h.drop_window("main");
  EXPECT_EQ((*got)->text(), text);

  // Another window's claim spends the key as well.
  fd = memory_file(text, kAllSeals);
  key = h.accept("main", fd, text.size());
  close(fd);
  ASSERT_TRUE(key);
  EXPECT_FALSE(h.claim("dropwin", *key));
  EXPECT_FALSE(h.claim("main", *key));
  EXPECT_EQ(h.given(), 0u);
}

TEST(TextHandoff, AGiftIsRefusedUnlessSealedWholeAndUtf8) {
  const std::string text = sample_text();
  struct Case {
    const char* what;
    std::string bytes;
    int seals;
    std::size_t size;
  } cases[] = {
      {"not sealed: the sender could change it after the check", text, 0, text.size()},
      {"still writable", text, F_SEAL_SHRINK | F_SEAL_GROW, text.size()},
      {"still shrinkable", text, F_SEAL_WRITE | F_SEAL_GROW, text.size()},
      {"announced longer than it is", text, kAllSeals, text.size() + 1},
      {"announced shorter than it is", text, kAllSeals, text.size() - 1},
      {"not UTF-8", std::string(kMinAsciiPiece, 'a') + "\xe3\x81", kAllSeals, kMinAsciiPiece + 2},
  };
  for (const Case& c : cases) {
    TextHandoff h;
    int fd = memory_file(c.bytes, c.seals);
    auto key = h.accept("main", fd, c.size);
    close(fd);
    EXPECT_FALSE(key) << c.what;
    if (!key) {
      EXPECT_EQ(key.error(), "ページから渡されたテキストを読めません") << c.what;
    }
    EXPECT_EQ(h.given(), 0u) << c.what;
  }
  TextHandoff h;
  EXPECT_FALSE(h.accept("main", -1, 10)) << "no file at all";
}

TEST(TextHandoff, GivenTextsGoWithTheirWindowAndTheCap) {
  TextHandoff h;
  const std::string text = sample_text();
  auto give = [&](const char* window) {
    int fd = memory_file(text, kAllSeals);
    auto key = h.accept(window, fd, text.size());
    close(fd);
    return *key;
  };
  const std::string other = give("dropwin");
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < TextHandoff::kMaxHeld; ++i) keys.push_back(give("main"));
  EXPECT_EQ(h.given(), TextHandoff::kMaxHeld);
  EXPECT_FALSE(h.claim("dropwin", other)) << "the oldest made room";
  h.drop_window("main");
  EXPECT_EQ(h.given(), 0u);
  for (const auto& k : keys) EXPECT_FALSE(h.claim("main", k));
}

}  // namespace
}  // namespace zvx
