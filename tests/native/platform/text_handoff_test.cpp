// Holding long texts for the page's web extension: the taker gets the same
// bytes from a sealed memory file, a key serves once and only the window it
// was made for, and nothing held outlives its window or the cap. A text
// streamed for a file is written into that file's staged place as it
// comes, and a stream that breaks any rule leaves nothing behind.
#include "platform/text_handoff.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/socket.h>

#include <string>
#include <thread>

#include "test_dir.h"

namespace zvx {
namespace {

using test::file_bytes;
using test::names_in;
using test::put_file;
using test::TestDir;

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

// A stream as the extension sends one: frames of a 4-byte little-endian
// length and the bytes, in steps of `step` bytes, then (with `end`) the
// frame of length 0.
std::string stream_bytes(const std::string& text, std::size_t step, bool end = true) {
  auto frame = [](std::uint32_t n) {
    std::string h(4, '\0');
    for (int i = 0; i < 4; i++) h[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return h;
  };
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += step) {
    const std::string part = text.substr(at, step);
    out += frame(static_cast<std::uint32_t>(part.size())) + part;
  }
  if (end) out += frame(0);
  return out;
}

// Receives `bytes` sent by another thread through a socket, as the window
// reads what the page's process writes.
Result<std::shared_ptr<const GivenText>> receive(const std::string& bytes, const std::string& target, Fs& fs) {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  std::thread sender([&] {
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = send(fds[1], bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;  // the reader gave up
      at += static_cast<std::size_t>(n);
    }
    close(fds[1]);
  });
  auto got = receive_text_stream(fds[0], target, fs);
  close(fds[0]);
  sender.join();
  return got;
}

TEST(TextStream, ATextMeantForAFileIsStagedThereAndTheFileUnchangedTillTheCommit) {
  const std::string text = sample_text() + std::string(3 << 20, 'B');
  struct Case {
    const char* what;
    std::string target;  // below the test folder; "" for none
    bool staged;
    std::uint32_t refused = 0;  // operations the folder refuses (EACCES)
  } cases[] = {
      {"meant for a file", "doc.html", true},
      {"meant for a file not there yet", "new.html", true},
      {"meant for nothing", "", false},
      {"a relative path", "@doc.html", false},
      {"in a folder that is not there", "none/doc.html", false},
      // The write call then fails with the folder's own error.
      {"in a folder that takes no new file", "doc.html", false, kFsOpenUnnamed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir dir;
    put_file(dir / "doc.html", "old");
    std::string target = c.target.empty() ? "" : c.target[0] == '@' ? c.target.substr(1) : dir / c.target;
    FaultFs fs(0, FaultFs::Mode::Forever, EACCES, c.refused);
    auto got = receive(stream_bytes(text, 700000), target, fs);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ((*got)->text(), text);
    EXPECT_EQ((*got)->staged() != nullptr, c.staged);
    EXPECT_EQ(file_bytes(dir / "doc.html"), "old");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"doc.html"})) << "no folder made, nothing named";
    if (!c.staged) continue;
    ASSERT_TRUE((*got)->staged()->commit().ok());
    EXPECT_EQ(file_bytes(target), text);
    // The text stays readable where it lies, now the file's content.
    EXPECT_EQ((*got)->text(), text);
  }
}

TEST(TextStream, AStreamThatBreaksARuleLeavesNothingBehind) {
  const std::string text = sample_text();
  std::string too_long = stream_bytes("", 1, false);
  too_long += std::string("\x01\x00\x00\x01", 4) + std::string(100, 'a');  // a frame of 16 MiB + 1
  struct Case {
    const char* what;
    std::string bytes;
    std::uint32_t fail_kinds;  // operations the file system fails (ENOSPC)
    std::string error;
  } cases[] = {
      {"cut short: the page's process went", stream_bytes(text, 5000, false), 0,
       "ページから渡されるテキストが途中で途切れました"},
      {"cut inside a frame", stream_bytes(text, 5000).substr(0, 7000), 0,
       "ページから渡されるテキストが途中で途切れました"},
      {"not UTF-8", stream_bytes(text + "\xe3\x81", 5000), 0, "ページから渡されたテキストを読めません"},
      {"a frame too long", too_long, 0, "ページから渡されたテキストを読めません"},
      {"a full disk", stream_bytes(text, 5000), kFsWrite, "@(os error 28)"},
  };
  for (const Case& c : cases) {
    for (bool meant : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (meant ? " (meant for a file)" : ""));
      TestDir dir;
      put_file(dir / "doc.html", "old");
      FaultFs fs(0, FaultFs::Mode::Forever, ENOSPC, c.fail_kinds);
      auto got = receive(c.bytes, meant ? dir / "doc.html" : "", fs);
      ASSERT_FALSE(got);
      if (c.error[0] == '@' && !meant) {
        EXPECT_EQ(got.error(), "テキストを渡す一時領域を作れませんでした");
      } else if (c.error[0] == '@') {
        EXPECT_NE(got.error().find(c.error.substr(1)), std::string::npos) << got.error();
      } else {
        EXPECT_EQ(got.error(), c.error);
      }
      EXPECT_EQ(file_bytes(dir / "doc.html"), "old");
      EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"doc.html"}));
    }
  }
}

TEST(TextStream, AnEmptyTextAndAReceivedTextKeptUnderAKey) {
  TestDir dir;
  auto empty = receive(stream_bytes("", 1), dir / "doc.html", real_fs());
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ((*empty)->text(), "");
  TextHandoff h;
  auto got = receive(stream_bytes(sample_text(), 1000), "", real_fs());
  ASSERT_TRUE(got);
  const std::string key = h.keep("main", *got);
  EXPECT_FALSE(h.claim("dropwin", key)) << "only its own window";
  const std::string again = h.keep("main", *got);
  auto claimed = h.claim("main", again);
  ASSERT_TRUE(claimed);
  EXPECT_EQ((*claimed)->text(), sample_text());
}

}  // namespace
}  // namespace zvx
