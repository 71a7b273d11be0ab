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

TEST(SafeEntryName, RefusesEveryNameThatCouldLeaveTheTarget) {
  struct Case { const char* in; std::optional<std::string> want; };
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
  EXPECT_EQ(safe_entry_name(std::string_view("a\0b", 3)), std::nullopt);
}

class Extract : public ::testing::Test {
 protected:
  Extract() : tmp_env_("TMPDIR", tmp.path().c_str()) {}
  std::string log() const { return file_bytes(maintenance_log_path()); }
  int run(const std::vector<std::string>& tail) {
    std::vector<std::string> args = {"/opt/z/bin/zentrivox", "--extract-resources"};
    args.insert(args.end(), tail.begin(), tail.end());
    return extract_resources(args, 1);
  }

  TestDir tmp;  // the maintenance log's folder
  TestDir dir;
  EnvVar tmp_env_;
};

TEST_F(Extract, HostileEntriesAreSkippedAndNothingLandsOutsideTheTarget) {
  const std::string zip = dir / "hostile.zip";
  const std::string dest = dir / "inst/app";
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
  EXPECT_EQ(run({zip, dest}), 0);
  EXPECT_EQ(file_bytes(dest + "/templates/a/one.html"), "one");
  EXPECT_EQ(file_bytes(dest + "/manual/00_index.html"), "two");
  EXPECT_EQ(file_bytes(dest + "/illust/icon-sprites.html"), "three");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/templates/link")));
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 4u);  // the archive and the three good files
  EXPECT_NE(log().find("EXTRACT OK files=3 zip=" + zip + " dest=" + dest + "\n"), std::string::npos) << log();
}

TEST_F(Extract, ReplacesTheResourceFoldersAndLogsEachStep) {
  const std::string zip = dir / "r.zip";
  ASSERT_TRUE(python_zip(zip, "z.writestr('templates/a/', '')\nz.writestr('templates/a/b.html', 'new')"));
  put_file(dir / "templates/old/x.html", "old");
  put_file(dir / "manual", "a file, not a folder");
  put_file(dir / "keep.txt", "user file");
  EXPECT_EQ(run({zip, dir.path()}), 0);
  EXPECT_FALSE(fs::exists(dir / "templates/old"));
  EXPECT_EQ(file_bytes(dir / "templates/a/b.html"), "new");
  EXPECT_EQ(file_bytes(dir / "keep.txt"), "user file");
  const std::string d = dir.path();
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
  put_file(dir / "manual", "file");
  EXPECT_EQ(run({zip, dir.path()}), 1);
  EXPECT_NE(log().find("EXTRACT ERR mkdir 失敗 " + dir.path() + "/manual: "), std::string::npos) << log();
  EXPECT_FALSE(fs::exists(dir / "zentrivo/SKILL.md"));
}

TEST_F(Extract, AMissingOrBrokenPackLeavesTheInstalledFolders) {
  put_file(dir / "manual/00_index.html", "installed");
  put_file(dir / "broken.zip", "this is no zip archive at all");
  EXPECT_EQ(run({dir / "missing.zip", dir.path()}), 1);
  EXPECT_EQ(run({dir / "broken.zip", dir.path()}), 1);
  EXPECT_EQ(file_bytes(dir / "manual/00_index.html"), "installed");
  EXPECT_EQ(log().find("CLEAN"), std::string::npos);
  const std::string l = log();
  EXPECT_TRUE(l.starts_with("EXTRACT ERR zip を開けません " + dir / "missing.zip" + ": そのようなファイルやディレクトリはありません (os error 2) (zip=" +
                            dir / "missing.zip" + " dest=" + dir.path() + ")\n"))
      << l;
  EXPECT_NE(l.find("EXTRACT ERR zip を読めません: "), std::string::npos) << l;
}

TEST_F(Extract, DefaultsAndAnArgumentThatIsASwitch) {
  // The first value is a switch: the archive is the default beside the
  // executable, and the next argument is still taken as dest.
  EXPECT_EQ(run({"--cascade", dir.path()}), 1);
  EXPECT_NE(log().find("zip=" + exe_dir() + "/resources.zip dest=" + dir.path() + ")"), std::string::npos) << log();
}

TEST_F(Extract, AnEmptyPackRemovesTheFolders) {
  const std::string zip = dir / "empty.zip";
  ASSERT_TRUE(python_zip(zip, ""));
  put_file(dir / "zentrivo/SKILL.md", "s");
  EXPECT_EQ(run({zip, dir.path()}), 0);
  EXPECT_FALSE(fs::exists(dir / "zentrivo"));
  EXPECT_NE(log().find("EXTRACT OK files=0 "), std::string::npos);
}

}  // namespace
}  // namespace zvx::resources
