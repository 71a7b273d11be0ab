// The plain file commands, through their functions and through the command
// table (argument decoding included).
#include "files/file_commands.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/json_file.h"
#include "python_json.h"
#include "router/command_table.h"
#include "command_call.h"
#include "test_dir.h"

namespace zvx {
// The declaration has to stand before call(), which passes the function as a template argument,
// and outside the unnamed namespace, where it would declare a different function with internal
// linkage.
void bind_files_commands(CommandTable&);

namespace {

using test::EnvVar;
using test::file_bytes;
using test::names_in;
using test::put_file;
using test::TestDir;

// Calls one command through the command table as the page would.
Result<Json> call(const std::string& name, const Json& body) { return test::call_command<bind_files_commands>(name, body); }

TEST(FilesReadTextFile, ContentAndErrors) {
  TestDir dir;
  put_file(dir / "bom.txt", "\xEF\xBB\xBFhi\r\n");
  // The first byte, 0x93, is a UTF-8 continuation byte, which cannot begin a character, so
  // decoding fails at once.
  put_file(dir / "sjis.txt", "\x93\xfa\x96\x7b\x8c\xea");
  auto bom = call("read_text_file", {{"path", dir / "bom.txt"}});
  ASSERT_TRUE(bom.ok());
  EXPECT_EQ(bom->get<std::string>(), "\xEF\xBB\xBFhi\r\n");  // U+FEFF kept, CRLF kept

  // Each expected error starts with the path exactly as it was passed in. The two system failures
  // end with their errno (2 is ENOENT, 21 is EISDIR); the decoding failure has no number because
  // no system call failed.
  struct Case { std::string path, error; };
  const Case cases[] = {
      {dir / "sjis.txt", dir / "sjis.txt: stream did not contain valid UTF-8"},
      {dir / "missing.txt", dir / "missing.txt: そのようなファイルやディレクトリはありません (os error 2)"},
      {dir.path(), dir.path() + ": ディレクトリです (os error 21)"},
  };
  for (const Case& c : cases) {
    auto r = call("read_text_file", {{"path", c.path}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(FilesWrite, TextAndBytes) {
  TestDir dir;
  // Neither new nor new/folder exists yet, so the write has to create the missing parent folders.
  ASSERT_TRUE(call("write_text_file", {{"path", dir / "new/folder/a.html"}, {"contents", "日本語"}}).ok());
  EXPECT_EQ(file_bytes(dir / "new/folder/a.html"), "日本語");
  // Here the bytes come as a JSON array of numbers: 239, 187, 191 are EF BB BF in hexadecimal.
  // Success carries JSON null rather than a count or a path.
  auto r = call("write_bytes_file", {{"path", dir / "bom"}, {"bytes", {239, 187, 191}}});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(file_bytes(dir / "bom"), "\xEF\xBB\xBF");
  // Arguments that do not decode touch nothing.
  EXPECT_FALSE(call("write_bytes_file", {{"path", dir / "bad"}, {"bytes", {1, 256}}}).ok());
  // The contents argument is missing here, while the call before it holds 256, one more than a
  // byte can store. Both name the same path, so the single existence check that follows covers
  // both.
  EXPECT_FALSE(call("write_text_file", {{"path", dir / "bad"}}).ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "bad"));
}

TEST(FilesWrite, AGivenTextIsWrittenFromWhereItLies) {
  // The table is built here instead of going through call(), because these calls need their own
  // CommandContext and takes_view is asked of the table itself.
  static CommandTable table = [] {
    CommandTable t;
    bind_files_commands(t);
    return t;
  }();
  // Whether an argument may arrive as a view is decided per command and per argument: contents of
  // write_text_file may, the path of the same command may not.
  ASSERT_TRUE(table.takes_view("write_text_file", "contents"));
  EXPECT_FALSE(table.takes_view("write_text_file", "path"));
  EXPECT_FALSE(table.takes_view("save_app_json", "name"));
  TestDir dir;
  // Bytes of every kind, NUL included, and more than one write call's worth.
  std::string text(3 << 20, 'a');
  // The explicit length is needed: the text starts with NUL, so the constructor taking only a
  // pointer would yield an empty string. It counts 1 for NUL, 9 for three characters of three
  // bytes each, and 2 for CRLF, 12 in all.
  text += std::string("\0日本語\r\n", 12);
  // The entry is a view into text, and the context below holds only a pointer to this map. Both
  // must outlive the call, and text must not change from here on, since a reallocation would leave
  // the view dangling.
  const GivenTexts given = {{"contents", std::string_view(text)}};
  CommandContext ctx;
  ctx.given = &given;
  // The JSON value of a given argument is an empty text, never written.
  ASSERT_TRUE(table.call("write_text_file", Json{{"path", dir / "given.html"}, {"contents", ""}}, ctx).ok());
  EXPECT_EQ(file_bytes(dir / "given.html"), text);
  // Without a given text the JSON text is written, as before.
  CommandContext plain;
  // This overwrites the 3145740 bytes (3 << 20 plus 12) with four, so the comparison also shows
  // that no tail of the longer text remains.
  ASSERT_TRUE(table.call("write_text_file", Json{{"path", dir / "given.html"}, {"contents", "json"}}, plain).ok());
  EXPECT_EQ(file_bytes(dir / "given.html"), "json");
}

// A text handed over already staged for its file is put in place, not
// written again; staged for another file, or refused for a read-only one,
// the usual rules hold and the staged bytes are never put anywhere else.
TEST(FilesWrite, AStagedTextGoesInPlaceOnlyForItsOwnFile) {
  static CommandTable table = [] {
    CommandTable t;
    bind_files_commands(t);
    return t;
  }();
  const std::string text = "<p>staged 日本語</p>";
  struct Case {
    const char* what;
    const char* staged_for;  // below the folder
    const char* written;     // the path written
    bool read_only;
    bool committed;          // the staged write was put in place
  } cases[] = {
      {"its own file", "doc.html", "doc.html", false, true},
      {"through a link to it", "doc.html", "link.html", false, true},
      {"another file", "other.html", "doc.html", false, false},
      {"a read-only file", "doc.html", "doc.html", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case keeps a changed mode or a replaced file from reaching the next
    // one.
    TestDir dir;
    put_file(dir / "doc.html", "old");
    put_file(dir / "other.html", "other");
    std::filesystem::create_symlink("doc.html", dir / "link.html");
    // Mode 0444 bars opening the file for writing but not renaming another file over it, which the
    // folder's permissions govern. A write that ends in a rename therefore has to look at the mode
    // itself.
    if (c.read_only) ::chmod((dir / "doc.html").c_str(), 0444);
    std::unique_ptr<StagedWrite> staged;
    // A nonzero result means the staged write could not be opened. The skip returns from the whole
    // test, so the remaining cases do not run either.
    if (StagedWrite::open(dir / c.staged_for, real_fs(), staged) != 0) GTEST_SKIP() << "no unnamed files here";
    ASSERT_EQ(staged->append(text.data(), text.size()), 0);
    // The argument carries the text together with a plain pointer to the staged write. The
    // unique_ptr remains the owner and must live until the call has returned.
    const GivenTexts given = {{"contents", GivenArg(text, staged.get())}};
    CommandContext ctx;
    ctx.given = &given;
    auto r = table.call("write_text_file", Json{{"path", dir / c.written}, {"contents", ""}}, ctx);
    EXPECT_EQ(r.ok(), !c.read_only) << (r.ok() ? "" : r.error());
    // The text reaches doc.html even when the staged write belongs to other.html, because it is
    // then written the ordinary way. Only the descriptor check below tells the two routes apart.
    EXPECT_EQ(file_bytes(dir / "doc.html"), c.read_only ? "old" : text);
    EXPECT_EQ(file_bytes(dir / "other.html"), "other");
    // A negative descriptor marks a staged write that was put in place; one that was not used
    // still holds its file open.
    EXPECT_EQ(staged->fd() < 0, c.committed);
    // Dropping the staged write before the listing shows that an unused one leaves no name behind
    // in the folder.
    staged.reset();
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"doc.html", "link.html", "other.html"}));
  }
}

TEST(FilesWrite, FailureNamesThePathAndKeepsTheOldFile) {
  TestDir dir;
  std::filesystem::create_directories(dir / "folder");
  auto r = call("write_text_file", {{"path", dir / "folder"}, {"contents", "x"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), dir / "folder: ディレクトリです (os error 21)");

  put_file(dir / "doc.html", "old");
  // The function is called directly from here on, because the failing file system has to be passed
  // as an argument. ENOSPC is the 28 in the expected message.
  FaultFs fs(0, FaultFs::Mode::Forever, ENOSPC, kFsWrite);
  auto full = write_text_file(dir / "doc.html", "new", fs);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error(), dir / "doc.html: デバイスに空き領域がありません (os error 28)");
  EXPECT_EQ(file_bytes(dir / "doc.html"), "old");
  // The exact set of names proves that the failed write left no temporary file beside the
  // document.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"doc.html", "folder"}));
}

TEST(FilesFileStamp, Cases) {
  TestDir dir;
  // A missing file is a successful answer of null, not an error.
  EXPECT_TRUE(call("file_stamp", {{"path", dir / "missing"}})->is_null());
  put_file(dir / "empty", "");
  put_file(dir / "old", "abc");
  put_file(dir / "ms", "12345");
  // UTIME_OMIT leaves the access time alone. The modification time is one day before 1970, and the
  // stamp reports such negative times as 0.
  const timespec before1970[2] = {{0, UTIME_OMIT}, {-86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "old").c_str(), before1970, 0), 0);
  // The stamp is in whole milliseconds, cut and not rounded: 1700000000 s and 987654321 ns give
  // 1700000000987, where rounding would end in 988.
  const timespec exact[2] = {{0, UTIME_OMIT}, {1700000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "ms").c_str(), exact, 0), 0);

  // Only the size is compared, since this file's modification time is the moment it was made.
  EXPECT_EQ((*call("file_stamp", {{"path", dir / "empty"}}))["size"], 0);
  EXPECT_EQ(*call("file_stamp", {{"path", dir / "old"}}), Json::parse(R"({"mtime":0,"size":3})"));
  EXPECT_EQ(*call("file_stamp", {{"path", dir / "ms"}}), Json::parse(R"({"mtime":1700000000987,"size":5})"));
  EXPECT_TRUE(call("file_stamp", {{"path", dir.path()}})->is_object());  // a folder has a stamp too
}

TEST(FilesUniquePath, ProposesTheNextFreeName) {
  TestDir dir;
  put_file(dir / "report.html", "");
  put_file(dir / "report_2.html", "");
  // Numbering starts at 2 and passes over names in use: report.html and report_2.html exist, so 3
  // is next. A free name comes back unchanged.
  EXPECT_EQ(*call("unique_path", {{"path", dir / "report.html"}}), dir / "report_3.html");
  EXPECT_EQ(*call("unique_path", {{"path", dir / "other.html"}}), dir / "other.html");
}

TEST(FilesAppVersion, AnswersTheVersionWhateverTheArguments) {
  // The version is spelled out, so this test has to be updated along with it.
  EXPECT_EQ(*call("app_version", Json::object()), "1.0.5");
  EXPECT_EQ(*call("app_version", {{"x", 1}}), "1.0.5");
}

TEST(FilesAppJson, LoadAndSaveByName) {
  TestDir dir;
  // The app data files live below APPDATA, so pointing it at the test folder keeps the user's real
  // settings out of reach.
  EnvVar a("APPDATA", dir.path().c_str());
  EXPECT_EQ(*call("load_app_json", {{"name", "settings"}}), Json::object());
  ASSERT_TRUE(call("save_app_json", {{"name", "settings"}, {"data", {{"backupDays", 30}}}}).ok());
  // Names are matched with case: "Settings" is not "settings" and lands in the state file, as the
  // two loads below show.
  ASSERT_TRUE(call("save_app_json", {{"name", "Settings"}, {"data", {{"ui", {{"mode", "edit"}}}}}}).ok());
  EXPECT_EQ(*call("load_app_json", {{"name", "settings"}}), Json::parse(R"({"backupDays":30})"));
  EXPECT_EQ(*call("load_app_json", {{"name", "state"}}), Json::parse(R"({"ui":{"mode":"edit"}})"));
  // data null replaces the file with null, as any non-object does.
  ASSERT_TRUE(call("save_app_json", {{"name", "state"}, {"data", nullptr}}).ok());
  EXPECT_EQ(file_bytes(dir / "Quarnelbury/Zentrivox/ZentrivoxState.json"), "null");
}

TEST(FilesAppJson, MergedFileEqualsPythonsJsonDumps) {
  TestDir dir;
  EnvVar a("APPDATA", dir.path().c_str());
  const std::string path = dir / "Quarnelbury/Zentrivox/ZentrivoxState.json";
  put_file(path, R"({"ui":{"mode":"edit","docZoom":2},"window":{"x":1}})");
  // The merge works on top-level keys only: the new ui object replaces the old one whole, so
  // docZoom disappears, while window, which was not sent, stays.
  ASSERT_TRUE(call("save_app_json", {{"name", "state"}, {"data", Json::parse(R"({"ui":{"mode":"view"}})")}}).ok());
  // Without an interpreter there is no reference text, and only the save itself has been checked
  // by then. The comparison is byte for byte, so indentation and key order count too.
  auto py = test::python_pretty(R"({"ui":{"mode":"view"},"window":{"x":1}})");
  if (!py) GTEST_SKIP() << "python3 is not available";
  EXPECT_EQ(file_bytes(path), *py);
}

TEST(FilesAppJson, SaveFailureHasNoPath) {
  TestDir dir;
  EnvVar a("APPDATA", dir.path().c_str());
  FaultFs fs(0, FaultFs::Mode::Forever, ENOSPC, kFsWrite);
  auto r = save_app_json("state", Json::object(), fs);
  ASSERT_FALSE(r.ok());
  // The message stands without a leading path, unlike the one write_text_file gives for the same
  // fault.
  EXPECT_EQ(r.error(), "デバイスに空き領域がありません (os error 28)");
}

}  // namespace
}  // namespace zvx
