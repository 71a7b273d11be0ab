// safe_file_name, write_unique_file and the numbered free names of
// unique_path_for.
#include "core/file_names.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "test_dir.h"

namespace zvx {
namespace {

using test::file_bytes;
using test::names_in;
using test::put_file;
using test::TestDir;

// The rows also fix the order of the steps. "a/b\c..d.svg" keeps the part after the last
// separator, "c..d.svg", loses ".svg", then loses the "..", which leaves "cd". " x.svg " keeps its
// ending because the ending is looked for before the spaces are trimmed, while " con" gets its
// underscore because the reserved names are compared after trimming.
TEST(CoreSafeFileName, Table) {
  struct Case { const char* in; const char* out; };
  // A reserved name is matched without regard to case against the part before the first dot, so
  // "lpt9.a.b" is caught, but "aux .txt" is not, as its space belongs to that part. Only the
  // spellings ".svg" and ".SVG" are cut off. An empty result is possible, so callers need a name
  // of their own for it.
  const Case cases[] = {
      {"con", "_con"},
      {"nul.txt", "_nul.txt"},
      {"Com1", "_Com1"},
      {"lpt9.a.b", "_lpt9.a.b"},
      {"COM10", "COM10"},
      {"LPT0", "LPT0"},
      {"console", "console"},
      {"a/b\\c..d.svg", "cd"},
      {"report.SVG", "report"},
      {"report.Svg", "report.Svg"},
      {" x.svg ", "x.svg"},
      {"...", ""},
      {". .", ""},
      {"....", ""},
      {"a...b", "a.b"},
      {"名前：案", "名前：案"},
      {"my:file?", "myfile"},
      {"\"*<>|", ""},
      {"tab\there\x7f", "tabhere"},
      {"\u3000全角 空白\u3000", "全角 空白"},
      {"name. . .", "name"},
      {"dir/", ""},
      {"", ""},
      {"aux .txt", "aux .txt"},
      {" con", "_con"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_file_name(c.in), c.out) << "input: " << c.in;
}

TEST(CoreWriteUniqueFile, TakesTheFirstFreeName) {
  TestDir dir;
  auto first = write_unique_file(dir.path(), "icon", "svg", "<svg/>");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, dir / "icon.svg");
  // Numbering starts at _2, so with that name occupied the second call has to go on to _3.
  put_file(dir / "icon_2.svg", "taken");
  auto third = write_unique_file(dir.path(), "icon", "svg", "<svg>3</svg>");
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(*third, dir / "icon_3.svg");
  EXPECT_EQ(file_bytes(*third), "<svg>3</svg>");
  EXPECT_EQ(file_bytes(dir / "icon_2.svg"), "taken");
}

TEST(CoreWriteUniqueFile, CreatesTheFolderAndNeverFollowsALink) {
  TestDir dir;
  put_file(dir / "elsewhere.txt", "keep");
  auto r = write_unique_file(dir / "new/sub", "a", "txt", "x");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, dir / "new/sub/a.txt");
  // A link under the first name counts as taken, even a dangling one.
  std::filesystem::create_symlink(dir / "elsewhere.txt", dir / "b.txt");
  // An existence check that follows links would call this name free, and a create through it would
  // make "nowhere".
  std::filesystem::create_symlink(dir / "nowhere", dir / "b_2.txt");
  auto b = write_unique_file(dir.path(), "b", "txt", "mine");
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(*b, dir / "b_3.txt");
  EXPECT_EQ(file_bytes(dir / "elsewhere.txt"), "keep");
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(CoreWriteUniqueFile, FolderFailureTextHasNoPath) {
  TestDir dir;
  // A plain file stands where a folder is needed, so creating "file/x" fails before a name is
  // tried.
  put_file(dir / "file", "");
  auto r = write_unique_file(dir / "file/x", "a", "txt", "x");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().ends_with(")")) << r.error();
  EXPECT_EQ(r.error().find(dir.path()), std::string::npos) << r.error();
}

// A file its writer no longer wants once its bytes are written (keep says
// false) goes again, unflushed: an empty path, nothing left, no fsync.
TEST(CoreWriteUniqueFile, AFileNotKeptGoesWithoutAFlush) {
  TestDir dir;
  // Every fsync would fail and be recorded, so fired() staying false shows that none was
  // attempted.
  FaultFs no_fsync(0, FaultFs::Mode::Forever, EIO, kFsFsync);
  bool asked_after_write = false;
  auto dropped = write_unique_file(dir.path(), "copy", "html", "bytes", no_fsync, [&] {
    // Reads the file from inside the callback: the bytes are already complete under the final name
    // when the question is asked.
    asked_after_write = file_bytes(dir / "copy.html") == "bytes";
    return false;
  });
  ASSERT_TRUE(dropped.ok()) << dropped.error();
  EXPECT_TRUE(asked_after_write);
  EXPECT_EQ(*dropped, "");
  EXPECT_FALSE(no_fsync.fired());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // Getting the unnumbered name again also shows that the dropped file really freed it.
  auto kept = write_unique_file(dir.path(), "copy", "html", "bytes", real_fs(), [] { return true; });
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(*kept, dir / "copy.html");
  EXPECT_EQ(file_bytes(*kept), "bytes");
}

// Every name taken: the exclusive create always reports EEXIST.
class AllTakenFs : public Fs {
 public:
  int create_dirs(const std::string&) override { return 0; }
  // Counts the attempts, one for each name tried.
  int open(const std::string&, int, unsigned, int&) override { ++opens; return EEXIST; }
  int open_unnamed(const std::string&, unsigned, int&) override { return EOPNOTSUPP; }
  int link_unnamed(int, const std::string&) override { return EIO; }
  int copy_mode(int, const std::string&) override { return 0; }
  // EIO here and below would give another error text than the one expected, should the writer
  // carry on after a refused open.
  int write(int, const void*, std::size_t) override { return EIO; }
  int fsync(int) override { return EIO; }
  int close(int) override { return 0; }
  int rename(const std::string&, const std::string&) override { return EIO; }
  int remove(const std::string&) override { return EIO; }
  int fsync_dir(const std::string&) override { return 0; }
  int opens = 0;
};

TEST(CoreWriteUniqueFile, GivesUpAfterTheLastNumberedName) {
  AllTakenFs fs;
  auto r = write_unique_file("d", "x", "y", "", fs);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "空き名が見つかりません");
  // The limit covers all attempts together, the unnumbered first name included.
  EXPECT_EQ(fs.opens, kUniqueFileLimit);
}

// A failing write or flush must not leave a half-written file that looks
// like a finished one under a new name.
TEST(CoreWriteUniqueFile, FaultLoopLeavesNoPartialFile) {
  for (auto mode : {FaultFs::Mode::Once, FaultFs::Mode::Forever}) {
    // When faults last for good, remove is left out of them, since a cleanup that cannot delete
    // would leave the partial file behind.
    const std::uint32_t kinds = mode == FaultFs::Mode::Forever ? kFsAll & ~kFsRemove : kFsAll;
    bool clean = false;
    // Each pass moves the fault one operation further. The first pass in which it does not fire
    // has gone beyond the last operation, so all of them have been covered; the cap of 32 only
    // stops a loop that never gets there.
    for (std::size_t n = 0; n < 32 && !clean; ++n) {
      SCOPED_TRACE(n);
      TestDir dir;
      put_file(dir / "a.txt", "first");
      FaultFs fs(n, mode, ENOSPC, kinds);
      auto r = write_unique_file(dir.path(), "a", "txt", std::string(3000, 'z'), fs);
      // Success is accepted even if a fault fired, but then the new file must be whole; on failure
      // no trace of a_2.txt may remain.
      if (r.ok()) {
        EXPECT_EQ(*r, dir / "a_2.txt");
        EXPECT_EQ(file_bytes(*r), std::string(3000, 'z'));
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.txt", "a_2.txt"}));
      } else {
        EXPECT_EQ(r.error(), "デバイスに空き領域がありません (os error 28)");
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.txt"}));
      }
      EXPECT_EQ(file_bytes(dir / "a.txt"), "first");
      clean = !fs.fired();
    }
    EXPECT_TRUE(clean);
  }
}

TEST(CoreUniquePath, NumberedNames) {
  TestDir dir;
  put_file(dir / "report.html", "");
  put_file(dir / "report_2.html", "");
  put_file(dir / "archive.tar.gz", "");
  put_file(dir / ".config", "");
  put_file(dir / "README", "");
  put_file(dir / "a.", "");
  put_file(dir / "caf\xE9.html", "");
  std::filesystem::create_directories(dir / "folder.d");
  struct Case { std::string in, out; };
  // The number goes before the last dot, hence "archive.tar_2.gz". A leading dot does not start an
  // extension, so ".config" gets it at the end, and "a." has an empty extension, giving "a_2.".
  // Folders follow the same rule, with a trailing slash dropped first. A path that does not exist
  // comes back unchanged.
  const Case cases[] = {
      {dir / "report.html", dir / "report_3.html"},
      {dir / "archive.tar.gz", dir / "archive.tar_2.gz"},
      {dir / ".config", dir / ".config_2"},
      {dir / "README", dir / "README_2"},
      {dir / "a.", dir / "a_2."},
      {dir / "caf\xE9.html", dir / "caf\xE9_2.html"},  // a stem that is not UTF-8 keeps its bytes
      {dir / "folder.d", dir / "folder_2.d"},
      {dir / "folder.d/", dir / "folder_2.d"},
      {dir / "missing.html", dir / "missing.html"},
      {dir.path() + "/", dir.path() + "_2"},
  };
  for (const Case& c : cases) EXPECT_EQ(unique_path_for(c.in), c.out) << c.in;
}

TEST(CoreUniquePath, RelativeAndNamelessPaths) {
  TestDir dir;
  // The working directory belongs to the whole process, so it is put back for later tests; a
  // failed EXPECT still carries on to that line.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  put_file("plain.txt", "");
  EXPECT_EQ(unique_path_for("plain.txt"), "plain_2.txt");
  std::filesystem::create_directories("sub");
  // "sub/.." exists but ends in no usable file name, so "document" stands in for it inside "sub".
  // The number is added because the given path exists, although "sub/document" does not.
  EXPECT_EQ(unique_path_for("sub/.."), "sub/document_2");
  std::filesystem::current_path(cwd);
}

}  // namespace
}  // namespace zvx
