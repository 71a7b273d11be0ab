// The file commands under hostile input: special files, links, NUL bytes,
// names that are not UTF-8, huge and deep arguments. Each must answer an
// error or the right result, promptly, and leave what is on disk alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "core/json_text.h"
#include "core/path_text.h"
#include "core/read_file.h"
#include "files/file_commands.h"
#include "router/command_table.h"
#include "command_call.h"
#include "test_dir.h"

namespace zvx {
void bind_files_commands(CommandTable&);

namespace {

using test::file_bytes;
using test::put_file;
using test::TestDir;

Result<Json> call(const std::string& name, const Json& body) { return test::call_command<bind_files_commands>(name, body); }

// A bound Unix socket at `path` (closed again; the socket file stays).
void make_socket(const std::string& path) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(s);
}

TEST(FilesBadInput, SpecialFilesAreNeitherReadNorReplaced) {
  TestDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  // Socket paths are short: a socket in the current folder's temp area.
  const std::string sock = dir / "s";
  make_socket(sock);
  struct Case {
    std::string path;
    mode_t kind;
  };
  const Case cases[] = {{dir / "fifo", S_IFIFO}, {sock, S_IFSOCK}, {"/dev/null", S_IFCHR}, {"/dev/zero", S_IFCHR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Reads return at once (no writer on the FIFO, no end to /dev/zero).
    auto r = call("read_text_file", {{"path", c.path}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.path + ": " + kNotRegularFile);
    for (const char* cmd : {"write_text_file", "write_bytes_file"}) {
      Json body = {{"path", c.path}};
      if (std::string(cmd) == "write_text_file") body["contents"] = "x";
      else body["bytes"] = Json::array({120});
      auto w = call(cmd, body);
      ASSERT_FALSE(w.ok()) << cmd;
      EXPECT_NE(w.error().find("通常のファイルではない"), std::string::npos) << w.error();
      struct stat st{};
      ASSERT_EQ(::lstat(c.path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << cmd << " replaced the file";
    }
  }
}

TEST(FilesBadInput, WritingThroughALinkChangesTheDocumentItPointsAt) {
  TestDir dir;
  put_file(dir / "real/doc.html", "old");
  ASSERT_EQ(::symlink("real/doc.html", (dir / "link.html").c_str()), 0);  // relative to the link's folder
  ASSERT_EQ(::symlink((dir / "link.html").c_str(), (dir / "link2.html").c_str()), 0);
  ASSERT_TRUE(call("write_text_file", {{"path", dir / "link2.html"}, {"contents", "new"}}).ok());
  EXPECT_EQ(file_bytes(dir / "real/doc.html"), "new");
  struct stat st{};
  ASSERT_EQ(::lstat((dir / "link.html").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // A dangling link creates its target; a loop is refused.
  ASSERT_EQ(::symlink("made.html", (dir / "dangling").c_str()), 0);
  ASSERT_TRUE(call("write_bytes_file", {{"path", dir / "dangling"}, {"bytes", {65}}}).ok());
  EXPECT_EQ(file_bytes(dir / "made.html"), "A");
  ASSERT_EQ(::symlink("loop2", (dir / "loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", (dir / "loop2").c_str()), 0);
  auto loop = call("write_text_file", {{"path", dir / "loop1"}, {"contents", "x"}});
  ASSERT_FALSE(loop.ok());
  EXPECT_NE(loop.error().find("(os error 40)"), std::string::npos) << loop.error();
  // A link to a folder is refused like the folder.
  std::filesystem::create_directories(dir / "folder");
  ASSERT_EQ(::symlink("folder", (dir / "to-folder").c_str()), 0);
  EXPECT_FALSE(call("write_text_file", {{"path", dir / "to-folder"}, {"contents", "x"}}).ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

TEST(FilesBadInput, ReadsStopAtTheSizeLimit) {
  TestDir dir;
  put_file(dir / "big", std::string(4096, 'a'));
  std::string out;
  IoStatus st = read_regular_file(dir / "big", out, 4095);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message, file_too_large_text(4095));
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(read_regular_file(dir / "big", out, 4096).ok());
  EXPECT_EQ(out.size(), 4096u);
}

TEST(FilesBadInput, PathsHoldingNulAreRefused) {
  TestDir dir;
  put_file(dir / "plain.txt", "keep");
  const std::string evil = dir / std::string("plain.txt\0.evil", 15);
  auto r = call("read_text_file", {{"path", evil}});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("NUL"), std::string::npos);
  EXPECT_FALSE(call("write_text_file", {{"path", evil}, {"contents", "lost"}}).ok());
  EXPECT_FALSE(call("write_bytes_file", {{"path", evil}, {"bytes", {1}}}).ok());
  EXPECT_EQ(file_bytes(dir / "plain.txt"), "keep");
  EXPECT_TRUE(call("file_stamp", {{"path", evil}}).ok() == false);
}

TEST(FilesBadInput, NamesThatAreNotUtf8RoundTripThroughThePage) {
  TestDir dir;
  const std::string latin1 = dir / "caf\xE9.html";
  put_file(latin1, "<p>x</p>");
  const std::string page = path_to_page(latin1);
  EXPECT_NE(page, latin1);
  EXPECT_NO_THROW((void)json_text(Json(page)));
  EXPECT_EQ(path_from_page(page), latin1);
  auto r = call("read_text_file", {{"path", page}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->get<std::string>(), "<p>x</p>");
  ASSERT_TRUE(call("write_text_file", {{"path", page}, {"contents", "new"}}).ok());
  EXPECT_EQ(file_bytes(latin1), "new");
  // unique_path numbers the stem's own bytes, beside it.
  auto u = call("unique_path", {{"path", page}});
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(path_from_page(u->get<std::string>()), dir / "caf\xE9_2.html");
  // Names that hold the escape characters themselves survive too.
  for (std::string name : {"\xEF\x9E\x80", "a\xEF\x9F\xBF\xFF", "\xC3", "ok"})
    EXPECT_EQ(path_from_page(path_to_page(name)), name);
}

// The page only ever sends absolute paths: the others would be resolved
// against the process's working folder, so they are refused, and nothing
// is written there.
TEST(FilesBadInput, RelativePathsAreRefused) {
  TestDir dir;
  char* old = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  for (const char* p : {"plain.txt", "~/x.txt", "file:///x/y", "sub\\a.txt"}) {
    const std::string want = std::string(p) + ": " + kNotAbsolutePath;
    auto w = call("write_text_file", {{"path", p}, {"contents", "x"}});
    EXPECT_EQ(w.ok() ? "" : w.error(), want);
    auto b = call("write_bytes_file", {{"path", p}, {"bytes", "eA=="}});
    EXPECT_EQ(b.ok() ? "" : b.error(), want);
  }
  EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{});
  ASSERT_EQ(::chdir(old), 0);
  ::free(old);
}

TEST(FilesBadInput, ErrorsQuoteHugeInputsShortly) {
  const std::string huge(32 << 20, 'x');
  // A 32 MiB string where a number belongs.
  const CommandSpec spec{"numbers", {{"n", ArgKind::Number}}};
  Status kind = decode_args(spec, Json{{"n", huge}});
  ASSERT_FALSE(kind.ok());
  EXPECT_LT(kind.error().size(), 1000u);
  EXPECT_NE(kind.error().find("全 33554432 バイト"), std::string::npos) << kind.error().substr(0, 300);
  auto wrong = call("read_text_file", {{"path", Json::array({huge})}});
  ASSERT_FALSE(wrong.ok());
  EXPECT_LT(wrong.error().size(), 1000u);
  EXPECT_NE(wrong.error().find("…（全 "), std::string::npos) << wrong.error().substr(0, 300);
  auto str = call("write_bytes_file", {{"path", huge}, {"bytes", {1}}});
  ASSERT_FALSE(str.ok());
  EXPECT_LT(str.error().size(), 2000u);
  auto long_path = call("read_text_file", {{"path", "/" + huge}});
  ASSERT_FALSE(long_path.ok());
  EXPECT_LT(long_path.error().size(), 2000u);
}

TEST(FilesBadInput, BytesTravelAsBase64) {
  TestDir dir;
  ASSERT_TRUE(call("write_bytes_file", {{"path", dir / "bom"}, {"bytes", "77u/"}}).ok());
  EXPECT_EQ(file_bytes(dir / "bom"), "\xEF\xBB\xBF");
  ASSERT_TRUE(call("write_bytes_file", {{"path", dir / "png"}, {"bytes", "data:image/png;base64,QUI="}}).ok());
  EXPECT_EQ(file_bytes(dir / "png"), "AB");
  put_file(dir / "keep", "old");
  auto bad = call("write_bytes_file", {{"path", dir / "keep"}, {"bytes", "not base64!"}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("Base64 のデータを読めません", 0), 0u) << bad.error();
  EXPECT_EQ(file_bytes(dir / "keep"), "old");
}

TEST(FilesBadInput, DeepJsonStopsAtTheNestingLimit) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  auto r = parse_json_text(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("512"), std::string::npos);
  std::string ok_depth = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
  EXPECT_TRUE(parse_json_text(ok_depth).ok());
  EXPECT_FALSE(parse_json_text(std::string(kJsonMaxDepth + 1, '[') + std::string(kJsonMaxDepth + 1, ']')).ok());
  // Brackets inside strings do not count.
  EXPECT_TRUE(parse_json_text("[\"" + std::string(1000, '[') + "\"]").ok());
  // A reply with bytes that are not UTF-8 encodes with U+FFFD.
  EXPECT_EQ(json_text(Json("a\xFF")), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace zvx
