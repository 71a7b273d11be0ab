// read_file_data_url through the command table, as the page calls it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "core/read_file.h"
#include "dataurl/data_url.h"
#include "dataurl_call.h"
#include "test_dir.h"

namespace zvx {
namespace {

using test::put_file;
using test::TestDir;

Result<Json> call(const std::string& path) { return test::call_dataurl("read_file_data_url", path); }

std::string shell_output(const std::string& cmd) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

TEST(DataUrl, MimeTypeByTheLastExtensionOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"/x/photo.JPG", "image/jpeg"},
      {"/x/clip.M4V", "video/mp4"},
      {"/x/archive.tar.gz", "application/gzip"},
      {"/x/voice.opus", "audio/ogg"},
      {"/x/song.aac", "audio/mp4"},
      {"/x/data.csv", "text/csv; charset=utf-8"},
      {"/x/table.TSV", "text/tab-separated-values; charset=utf-8"},
      {"/x/deck.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"/home/u/.profile", "application/octet-stream"},
      {"/x/README", "application/octet-stream"},
      {"/x/x.heic", "application/octet-stream"},
      {"/x/..", "application/octet-stream"},
      {"/x/name.", "application/octet-stream"},
      {"/x.png/file", "application/octet-stream"},  // only the last component counts
      {"/x/a.\xff\xfe", "application/octet-stream"},  // an extension that is not UTF-8
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(data_url_mime_for(path), mime) << path;
}

TEST(DataUrl, TheWholeFileAsBase64) {
  TestDir dir;
  put_file(dir / "empty.png", "");
  auto r = call(dir / "empty.png");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "data:image/png;base64,");

  // A JPEG's bytes equal what base64 -w0 makes of the file.
  std::string jpeg("\xff\xd8\xff\xe0", 4);
  for (int i = 0; i < 5000; ++i) jpeg += static_cast<char>(i * 7 % 256);
  put_file(dir / "p.jpeg", jpeg);
  r = call(dir / "p.jpeg");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->get<std::string>(), "data:image/jpeg;base64," + shell_output("base64 -w0 '" + (dir / "p.jpeg") + "'"));

  put_file(dir / "t.txt", "あ");
  EXPECT_EQ(*call(dir / "t.txt"), "data:text/plain; charset=utf-8;base64,44GC");
}

TEST(DataUrl, OnlyRegularFilesAndAtOnce) {
  TestDir dir;
  auto r = call(dir / "missing.png");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind(dir / "missing.png" + ": ", 0), 0u) << r.error();
  EXPECT_NE(r.error().find("(os error 2)"), std::string::npos) << r.error();

  r = call(dir.path());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("(os error 21)"), std::string::npos) << r.error();

  // A FIFO without a writer, an endless device and a socket: refused at
  // once, never waited on or read without end.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (dir / "sock").c_str());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  for (const std::string& path : {dir / "pipe.png", std::string("/dev/zero"), dir / "sock"}) {
    auto start = std::chrono::steady_clock::now();
    r = call(path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), path + ": 通常のファイルではありません（デバイスやパイプは読み込めません）");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << path;
  }
  ::close(s);

  // A link to a regular file is read through.
  put_file(dir / "real.gif", "GIF89a");
  ASSERT_EQ(::symlink((dir / "real.gif").c_str(), (dir / "link.gif").c_str()), 0);
  r = call(dir / "link.gif");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "data:image/gif;base64,R0lGODlh");
}

// The readers' common limit, refused from the size alone: a 2 GiB file
// would run the process out of memory as Base64. Sparse files cost no disk.
TEST(DataUrl, FilesOverTheLimitAreRefusedUnread) {
  TestDir dir;
  for (off_t size : {static_cast<off_t>(kMaxReadBytes + 1), off_t{2} << 30}) {
    test::plant_sparse(dir / "big.mp4", size);
    auto r = call(dir / "big.mp4");
    ASSERT_FALSE(r) << size;
    EXPECT_EQ(r.error(), dir / "big.mp4" + ": " + file_too_large_text(kMaxReadBytes));
  }
  EXPECT_EQ(file_too_large_text(kMaxReadBytes), "ファイルが大きすぎます（256 MB まで）");
}

// Only absolute paths: the others would be read from the working folder.
TEST(DataUrl, RelativePathsAreRefused) {
  TestDir dir;
  put_file(dir / "plain.txt", "x");
  char* old = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  for (const char* p : {"plain.txt", "~/x.txt", "file:///x/y", "sub\\a.txt"}) {
    auto r = call(p);
    EXPECT_EQ(r ? "" : r.error(), std::string(p) + ": 絶対パスではありません");
  }
  ASSERT_EQ(::chdir(old), 0);
  ::free(old);
}

}  // namespace
}  // namespace zvx
