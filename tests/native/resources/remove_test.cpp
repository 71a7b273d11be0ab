// Removing the resource folders and the file-manager verb on uninstall.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/maintenance_log.h"
#include "resources/remove.h"
#include "shellmenu/shellmenu.h"
#include "test_dir.h"

namespace zvx::resources {
namespace {

namespace fs = std::filesystem;
using test::EnvVar;
using test::file_bytes;
using test::put_file;
using test::TestDir;

// Each test fills a fresh root folder, runs remove_resources_with on it with a hive and an
// applications folder from a second fresh folder, then checks the result, what is left on disk and
// the maintenance log. TMPDIR points into a third folder while a test runs. The log is compared as
// text, so wording, order and key counts are part of what is tested.
class Remove : public ::testing::Test {
 protected:
  Remove() : tmp_env_("TMPDIR", tmp.path().c_str()) {}
  reg::Hive hive() const { return reg::Hive(appdata / "registry.json"); }
  std::string apps() const { return appdata / "applications"; }
  std::string log() const { return file_bytes(maintenance_log_path()); }

  // Order matters: tmp is built before tmp_env_, whose initialiser reads its path, and the
  // variable is put down before the folders go.
  TestDir tmp, root, appdata;
  EnvVar tmp_env_;
};

TEST_F(Remove, DeletesTheFoldersAndTheVerb) {
  put_file(root / "templates/a/b.html", "t");
  put_file(root / "manual/00_index.html", "m");
  // A plain file where a folder is expected must be reported and left in place.
  put_file(root / "zentrivo", "a file of that name");
  put_file(root / "other/keep.txt", "k");
  auto h = hive();
  ASSERT_TRUE(shellmenu::register_shell_verb(apps(), std::string("/opt/z/bin/zentrivox")));
  const std::string r = root.path();
  // The single ERR makes the result 1, yet the manual folder and the verb after it are still
  // handled.
  EXPECT_EQ(remove_resources_with({"exe", "--remove-resources", r}, 1, h, apps()), 1);
  EXPECT_FALSE(fs::exists(root / "templates"));
  EXPECT_FALSE(fs::exists(root / "manual"));
  EXPECT_TRUE(fs::exists(root / "zentrivo"));
  EXPECT_EQ(file_bytes(root / "other/keep.txt"), "k");
  EXPECT_EQ(log(), "REMOVE OK " + r + "/templates\n"
                   "REMOVE SKIP (not found) " + r + "/illust\n"
                   "REMOVE ERR " + r + "/zentrivo: ディレクトリではありません (os error 20)\n"
                   "REMOVE SKIP (not found) " + r + "/zentrivo_compact\n"
                   "REMOVE OK " + r + "/manual\n"
                   "SHELLMENU REMOVE OK (3 keys)\n");
  EXPECT_FALSE(fs::exists(shellmenu::entry_path(apps())));
}

TEST_F(Remove, NothingThereIsNoFailure) {
  auto h = hive();
  EXPECT_EQ(remove_resources_with({"exe", "--remove-resources", root.path()}, 2 - 1, h, apps()), 0);
  // Skipped folders and a verb with 0 keys both count as success.
  EXPECT_TRUE(log().ends_with("REMOVE SKIP (not found) " + root / "manual" + "\nSHELLMENU REMOVE OK (0 keys)\n"));
}

TEST_F(Remove, AFolderLinkIsNotFollowed) {
  put_file(root / "elsewhere/precious.txt", "p");
  fs::create_directory_symlink(root / "elsewhere", root / "illust");
  auto h = hive();
  // The link gives a result of 1, and the contents of its target stay.
  EXPECT_EQ(remove_resources_with({"exe", "--remove-resources", root.path()}, 1, h, apps()), 1);
  EXPECT_EQ(file_bytes(root / "elsewhere/precious.txt"), "p");
}

}  // namespace
}  // namespace zvx::resources
