// Unpacking the resource pack: safe entry names, what lands where, what the
// log says, and that a bad pack leaves the installed folders alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app_data.h"
#include "core/maintenance_log.h"
#include "resources/extract.h"
#include "test_dir.h"
#include "zip_fixture.h"

namespace zvx::resources {
namespace {

namespace fs = std::filesystem;
using test::EnvVar;
using test::file_bytes;
using test::put_file;
using test::python_zip;
using test::TestDir;

// An empty optional means the name is refused. An empty string is different: "a/.." is accepted
// and resolves to the target folder itself.
TEST(SafeEntryName, RefusesEveryNameThatCouldLeaveTheTarget) {
  struct Case { const char* in; std::optional<std::string> want; };
  // Backslashes count as separators, and ".." removes the part before it. So "a/../b.txt" becomes
  // "b.txt", while "a/../../evil.txt" uses up "a" and then climbs out, which refuses it. Only a
  // part that is exactly ".." climbs; "..." and "a..b" are ordinary names. A drive prefix is
  // refused even without a slash after it.
  const Case cases[] = {
      {"templates/a/b.html", "templates/a/b.html"},
      {"templates/a/", "templates/a/"},
      {"a/../b.txt", "b.txt"},
      {"./a//b", "a/b"},
      {"a\\b.txt", "a/b.txt"},
      {"a/..", ""},
      {"../evil.txt", std::nullopt},
      {"a/../../evil.txt", std::nullopt},
      {"..\\evil.txt", std::nullopt},
      {"a\\..\\..\\evil.txt", std::nullopt},
      {"/abs.txt", std::nullopt},
      {"\\abs.txt", std::nullopt},
      {"\\\\server\\share\\x.txt", std::nullopt},
      {"//server/share/x.txt", std::nullopt},
      {"C:/abs.txt", std::nullopt},
      {"c:abs.txt", std::nullopt},
      {"C:\\abs.txt", std::nullopt},
      {"..", std::nullopt},
      {"...", "..."},
      {"a..b/c", "a..b/c"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_entry_name(c.in), c.want) << c.in;
  // The explicit length carries the NUL into the call. A plain C string would end there and test
  // only "a".
  EXPECT_EQ(safe_entry_name(std::string_view("a\0b", 3)), std::nullopt);
}

// Runs the command with its log in one folder and its target in another, so the log does not show
// up when a test lists the target. Members are built in declaration order, so tmp has to stay
// above tmp_env_, which takes its path.
class Extract : public ::testing::Test {
 protected:
  Extract() : tmp_env_("TMPDIR", tmp.path().c_str()) {}
  std::string log() const { return file_bytes(maintenance_log_path()); }
  int run(const std::vector<std::string>& tail) {
    std::vector<std::string> args = {"/opt/z/bin/zentrivox", "--extract-resources"};
    args.insert(args.end(), tail.begin(), tail.end());
    // The 1 is the index of the switch in args, so the archive and the destination are looked for
    // from index 2 on.
    return extract_resources(args, 1);
  }

  TestDir tmp;  // the maintenance log's folder
  TestDir dir;
  EnvVar tmp_env_;
};

TEST_F(Extract, HostileEntriesAreSkippedAndNothingLandsOutsideTheTarget) {
  const std::string zip = dir / "hostile.zip";
  const std::string dest = dir / "inst/app";
  // The first five names try to leave the target by climbing, by an absolute path, by a drive and
  // by a backslash. The link entry has a harmless name, but the upper 16 bits of its attributes
  // hold a Unix mode whose file type is symbolic link.
  ASSERT_TRUE(python_zip(zip, R"(
z.writestr('../e1', 'x')
z.writestr('a/../../e2', 'x')
z.writestr('/abs', 'x')
z.writestr('C:/abs', 'x')
z.writestr('..\\e3', 'x')
link = zipfile.ZipInfo('templates/link')
link.create_system = 3
link.external_attr = 0o120777 << 16
z.writestr(link, '/etc/passwd')
z.writestr('templates/a/one.html', 'one')
z.writestr('manual/00_index.html', 'two')
z.writestr('illust/icon-sprites.html', 'three')
)"));
  // Skipped entries do not make the run fail. The destination and its parent do not exist
  // beforehand, so the run has to create both.
  EXPECT_EQ(run({zip, dest}), 0);
  EXPECT_EQ(file_bytes(dest + "/templates/a/one.html"), "one");
  EXPECT_EQ(file_bytes(dest + "/manual/00_index.html"), "two");
  EXPECT_EQ(file_bytes(dest + "/illust/icon-sprites.html"), "three");
  // symlink_status looks at the entry itself, so even a link that points nowhere would count as
  // present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/templates/link")));
  std::size_t files = 0;
  // The walk starts two levels above the destination. An entry that climbed one level, such as
  // "../e1", would land in "inst" and raise the count.
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 4u);  // the archive and the three good files
  EXPECT_NE(log().find("EXTRACT OK files=3 zip=" + zip + " dest=" + dest + "\n"), std::string::npos) << log();
}

TEST_F(Extract, ReplacesTheResourceFoldersAndLogsEachStep) {
  const std::string zip = dir / "r.zip";
  ASSERT_TRUE(python_zip(zip, "z.writestr('templates/a/', '')\nz.writestr('templates/a/b.html', 'new')"));
  put_file(dir / "templates/old/x.html", "old");
  // A plain file under a resource folder's name is not cleaned: the log below says "no existing"
  // for manual. It does no harm here because the pack has no entry below manual.
  put_file(dir / "manual", "a file, not a folder");
  put_file(dir / "keep.txt", "user file");
  EXPECT_EQ(run({zip, dir.path()}), 0);
  EXPECT_FALSE(fs::exists(dir / "templates/old"));
  EXPECT_EQ(file_bytes(dir / "templates/a/b.html"), "new");
  EXPECT_EQ(file_bytes(dir / "keep.txt"), "user file");
  const std::string d = dir.path();
  // The whole log is compared, which fixes the folder order and the wording. Illust is neither
  // installed nor in the pack and is logged as "no existing", so that check comes before the one
  // for folders missing from the archive. The folder entry "templates/a/" is not counted, which
  // leaves files=1.
  EXPECT_EQ(log(), "CLEAN OK removed " + d + "/templates\n"
                   "CLEAN SKIP (no existing) " + d + "/illust\n"
                   "CLEAN SKIP (no existing) " + d + "/zentrivo\n"
                   "CLEAN SKIP (no existing) " + d + "/zentrivo_compact\n"
                   "CLEAN SKIP (no existing) " + d + "/manual\n"
                   "EXTRACT OK files=1 zip=" + zip + " dest=" + d + "\n");
  // Twice gives the same tree.
  EXPECT_EQ(run({zip, dir.path()}), 0);
  EXPECT_EQ(file_bytes(dir / "templates/a/b.html"), "new");
}

TEST_F(Extract, AFileInTheWayOfAFolderEndsTheRun) {
  const std::string zip = dir / "r.zip";
  ASSERT_TRUE(python_zip(zip, "z.writestr('manual/00_index.html', 'm')\nz.writestr('zentrivo/SKILL.md', 's')"));
  // Cleaning removes folders only, so this file survives it and then blocks the mkdir that the
  // manual entry needs.
  put_file(dir / "manual", "file");
  EXPECT_EQ(run({zip, dir.path()}), 1);
  EXPECT_NE(log().find("EXTRACT ERR mkdir 失敗 " + dir.path() + "/manual: "), std::string::npos) << log();
  // Nothing stands in the way of the zentrivo entry, yet it is not installed either: the failure
  // ends the run instead of skipping one folder.
  EXPECT_FALSE(fs::exists(dir / "zentrivo/SKILL.md"));
}

TEST_F(Extract, AMissingOrBrokenPackLeavesTheInstalledFolders) {
  put_file(dir / "manual/00_index.html", "installed");
  put_file(dir / "broken.zip", "this is no zip archive at all");
  EXPECT_EQ(run({dir / "missing.zip", dir.path()}), 1);
  EXPECT_EQ(run({dir / "broken.zip", dir.path()}), 1);
  EXPECT_EQ(file_bytes(dir / "manual/00_index.html"), "installed");
  // With no CLEAN line after two failed runs, the archive must have been opened and read before
  // any installed folder was considered for removal.
  EXPECT_EQ(log().find("CLEAN"), std::string::npos);
  const std::string l = log();
  // Both runs write to the same log, so the first error is checked at its start and the second by
  // searching. The slash binds tighter than the plus, so each path is joined before it is added to
  // the text.
  EXPECT_TRUE(l.starts_with("EXTRACT ERR zip を開けません " + dir / "missing.zip" + ": そのようなファイルやディレクトリはありません (os error 2) (zip=" +
                            dir / "missing.zip" + " dest=" + dir.path() + ")\n"))
      << l;
  EXPECT_NE(l.find("EXTRACT ERR zip を読めません: "), std::string::npos) << l;
}

TEST_F(Extract, DefaultsAndAnArgumentThatIsASwitch) {
  // The first value is a switch: the archive is the default beside the
  // executable, and the next argument is still taken as dest.
  EXPECT_EQ(run({"--cascade", dir.path()}), 1);
  // The folder comes from the running test binary, not from the made-up program path in args[0].
  // The run fails because no pack lies there, and the error line shows which paths were chosen.
  EXPECT_NE(log().find("zip=" + exe_dir() + "/resources.zip dest=" + dir.path() + ")"), std::string::npos) << log();
}

// A folder the archive has no entry for stays as it is: an empty pack
// changes nothing.
TEST_F(Extract, AFolderThePackDoesNotHoldStaysAlone) {
  const std::string zip = dir / "empty.zip";
  // An empty body still gives a readable archive, just one without entries, so this is a success
  // with zero files and not a broken pack.
  ASSERT_TRUE(python_zip(zip, ""));
  put_file(dir / "zentrivo/SKILL.md", "s");
  EXPECT_EQ(run({zip, dir.path()}), 0);
  EXPECT_EQ(file_bytes(dir / "zentrivo/SKILL.md"), "s");
  EXPECT_NE(log().find("CLEAN SKIP (not in archive) " + dir / "zentrivo\n"), std::string::npos) << log();
  EXPECT_NE(log().find("EXTRACT OK files=0 "), std::string::npos);

  ASSERT_TRUE(python_zip(zip, "z.writestr('manual/00_index.html', 'm')"));
  EXPECT_EQ(run({zip, dir.path()}), 0);
  EXPECT_EQ(file_bytes(dir / "zentrivo/SKILL.md"), "s");
  EXPECT_EQ(file_bytes(dir / "manual/00_index.html"), "m");
  // The listing is exact: folders absent from the pack are not created empty, and no staging
  // folder stays behind.
  EXPECT_EQ(test::names_in(dir.path()), (std::set<std::string>{"empty.zip", "manual", "zentrivo"}));
}

// Entries outside the five folders are never written, also where dest is
// the executable's folder and an entry is named like the executable.
TEST_F(Extract, OnlyTheResourceFoldersAreWritten) {
  const std::string zip = dir / "r.zip";
  ASSERT_TRUE(python_zip(zip, R"(
z.writestr('zentrivox', 'not the program')
z.writestr('lib/evil.so', 'x')
z.writestr('templates/a.html', 'a')
)"));
  put_file(dir / "zentrivox", "the program");
  EXPECT_EQ(run({zip, dir.path()}), 0);
  EXPECT_EQ(file_bytes(dir / "zentrivox"), "the program");
  EXPECT_FALSE(fs::exists(dir / "lib"));
  EXPECT_EQ(file_bytes(dir / "templates/a.html"), "a");
  // A skipped entry leaves a trace in the log but does not change the exit code or the file count.
  EXPECT_NE(log().find("EXTRACT SKIP (リソースフォルダの外) zentrivox\n"), std::string::npos) << log();
  EXPECT_NE(log().find("EXTRACT OK files=1 "), std::string::npos) << log();
}

// Data that fails to inflate (the directory is fine) ends the run before a
// single installed file is touched, and the staging folder goes again.
TEST_F(Extract, CorruptDataLeavesTheInstalledFoldersAsTheyWere) {
  const std::string zip = dir / "bad.zip";
  // The body closes the archive, then overwrites 380 bytes of the second entry's compressed data.
  // That data starts after the 30-byte local header, the name and the extra field. The directory
  // at the end stays intact, so the pack opens normally and fails only while inflating. The fixed
  // seed gives the same text in each run.
  ASSERT_TRUE(python_zip(zip, R"(
import random
random.seed(7)
z.writestr('templates/t1.html', 'good', zipfile.ZIP_DEFLATED)
text = ''.join(random.choice('abcdefgh <p>') for _ in range(20000))
z.writestr('templates/t2.html', text, zipfile.ZIP_DEFLATED)
info = z.getinfo('templates/t2.html')
z.close()
data = bytearray(open(sys.argv[1], 'rb').read())
start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
for i in range(start + 20, start + 400):
    data[i] = 0xFF
open(sys.argv[1], 'wb').write(bytes(data))
z = zipfile.ZipFile(sys.argv[1], 'a')
)"));
  put_file(dir / "templates/keep.txt", "installed");
  EXPECT_EQ(run({zip, dir.path()}), 1);
  EXPECT_EQ(file_bytes(dir / "templates/keep.txt"), "installed");
  // The first entry is good and comes before the bad one, yet t1.html is not here: files move into
  // place only after the whole pack has been unpacked.
  EXPECT_EQ(test::names_in(dir / "templates"), std::set<std::string>{"keep.txt"});
  EXPECT_EQ(test::names_in(dir.path()), (std::set<std::string>{"bad.zip", "templates"}));
  // The message names the place where the file would have been installed, not its path in the
  // staging folder.
  EXPECT_NE(log().find("EXTRACT ERR 展開失敗 " + dir / "templates/t2.html: "), std::string::npos) << log();
  EXPECT_EQ(log().find("CLEAN"), std::string::npos) << log();
}

// Bombs are refused before anything is written: a ratio no resource has, a
// file or a whole pack above the limits, and a size the directory lies
// about (the bytes are held to it while they are written).
TEST_F(Extract, BombsAreRefusedAndTheFoldersStay) {
  put_file(dir / "manual/00_index.html", "installed");
  const std::string dest = dir.path();
  struct Case {
    const char* name;
    const char* body;
    ExtractLimits limits;
    const char* error;
  };
  // With these limits a file of 1001 bytes is one too many. Three files of 1000 bytes each pass
  // the single-file limit, but their sum of 3000 exceeds 2500.
  ExtractLimits small;
  small.entry_bytes = 1000;
  small.total_bytes = 2500;
  // The error is a prefix, which leaves the rest of the message free. In the last case 100000 real
  // bytes are declared as 10, so the checks on declared sizes pass and the failure comes while the
  // data is written.
  const Case cases[] = {
      {"ratio", "z.writestr('manual/zero.html', bytes(20 << 20), zipfile.ZIP_DEFLATED)", {},
       "エントリ0の圧縮率が高すぎます manual/zero.html: "},
      {"entry", "z.writestr('manual/big.html', 'x' * 1001)", small, "エントリ0が大きすぎます manual/big.html: 1001 バイト"},
      {"total", "for i in range(3): z.writestr('manual/%d.html' % i, 'x' * 1000)", small,
       "展開後の合計が大きすぎます: 3000 バイト以上"},
      {"forged",
       "z.writestr('manual/a.html', bytes(100000), zipfile.ZIP_DEFLATED)\nz.filelist[-1].file_size = 10", {},
       "展開失敗 "},
  };
  for (const Case& c : cases) {
    const std::string zip = dir / (std::string(c.name) + ".zip");
    ASSERT_TRUE(python_zip(zip, c.body)) << c.name;
    // This calls the inner function directly because run() has no way to pass limits.
    auto r = extract_resources_zip(zip, dest, {}, c.limits);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().find(c.error), 0u) << c.name << ": " << r.error();
    EXPECT_EQ(test::names_in(dir / "manual"), std::set<std::string>{"00_index.html"}) << c.name;
    for (const auto& e : fs::directory_iterator(dest))
      EXPECT_FALSE(e.path().filename().string().starts_with(".zentrivox-extract-")) << c.name;
  }
  EXPECT_EQ(file_bytes(dir / "manual/00_index.html"), "installed");
}

}  // namespace
}  // namespace zvx::resources
