// The app-data folder, identity, temporary folder and maintenance log.
#include "core/app_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/maintenance_log.h"
#include "test_dir.h"

namespace zvx {
namespace {

using test::EnvVar;
using test::file_bytes;
using test::put_file;
using test::TestDir;

TEST(CoreAppDataDir, FallbackOrder) {
  struct Case {
    const char* appdata;
    const char* xdg;
    const char* home;
    std::string want;
  };
  // A set APPDATA wins even when it is empty, which gives a relative path, while an empty
  // XDG_CONFIG_HOME counts as unset and leads on to HOME with .config. A trailing slash is not
  // doubled.
  const Case cases[] = {
      {"/data/u", "/x", "/h", "/data/u/Quarnelbury/Zentrivox"},
      {"/data/u/", nullptr, nullptr, "/data/u/Quarnelbury/Zentrivox"},
      {"", "/x", "/h", "Quarnelbury/Zentrivox"},
      {nullptr, "/x", "/h", "/x/Quarnelbury/Zentrivox"},
      {nullptr, "", "/h", "/h/.config/Quarnelbury/Zentrivox"},
      {nullptr, nullptr, "/h", "/h/.config/Quarnelbury/Zentrivox"},
      {"\xff", nullptr, "/h", "/h/.config/Quarnelbury/Zentrivox"},  // not valid text
  };
  for (const Case& c : cases) {
    // All three are set or cleared on every pass, so the environment of the machine running the
    // test cannot decide a case.
    EnvVar a("APPDATA", c.appdata), x("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
    EXPECT_EQ(app_data_dir(), c.want) << (c.appdata ? c.appdata : "(unset)");
  }
}

TEST(CoreAppDataDir, ExecutableFolderIsKnown) {
  const std::string dir = exe_dir();
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
}

TEST(CoreIdentity, EnvironmentFirstThenTheSystem) {
  {
    EnvVar c("COMPUTERNAME", "PC1"), h("HOSTNAME", "host");
    EnvVar u("USERNAME", "alice"), v("USER", "bob");
    EXPECT_EQ(computer_name(), "PC1");
    EXPECT_EQ(user_name(), "alice");
  }
  {
    // An unset and an empty variable both pass the choice on to the second name.
    EnvVar c("COMPUTERNAME", nullptr), h("HOSTNAME", "host");
    EnvVar u("USERNAME", ""), v("USER", "bob");
    EXPECT_EQ(computer_name(), "host");
    EXPECT_EQ(user_name(), "bob");
  }
  {
    EnvVar c("COMPUTERNAME", nullptr), h("HOSTNAME", nullptr);
    EnvVar u("USERNAME", nullptr), v("USER", nullptr);
    // Zero-filled and one byte larger than the size passed on, so the name stays terminated even
    // if it is cut. The account name cannot be predicted here, so it only has to be non-empty.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(computer_name(), host);
    EXPECT_FALSE(user_name().empty());
  }
}

TEST(CoreTempDir, TmpdirOrTmp) {
  {
    EnvVar t("TMPDIR", "/var/tmp/x");
    EXPECT_EQ(temp_dir(), "/var/tmp/x");
  }
  {
    EnvVar t("TMPDIR", "");
    EXPECT_EQ(temp_dir(), "/tmp");
  }
  {
    EnvVar t("TMPDIR", nullptr);
    EXPECT_EQ(temp_dir(), "/tmp");
  }
}

TEST(CoreMaintenanceLog, AppendsPrivateLines) {
  TestDir dir;
  // The log path follows TMPDIR, which keeps these lines out of the real temporary folder.
  EnvVar t("TMPDIR", dir.path().c_str());
  EXPECT_EQ(maintenance_log_path(), dir / "zentrivox_templates.log");
  append_maintenance_log("EXTRACT OK files=3");
  append_maintenance_log("REMOVE OK 日本");
  EXPECT_EQ(file_bytes(maintenance_log_path()), "EXTRACT OK files=3\nREMOVE OK 日本\n");
  struct stat st;
  ASSERT_EQ(::stat(maintenance_log_path().c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions the first append created the file
  // with: owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CoreMaintenanceLog, PlantedLinkOrFifoIsNotWrittenThrough) {
  TestDir dir;
  EnvVar t("TMPDIR", dir.path().c_str());
  put_file(dir / "victim", "precious");
  // The append reports nothing to its caller, so the bytes of the link's target are the evidence
  // that it was not followed.
  std::filesystem::create_symlink(dir / "victim", maintenance_log_path());
  append_maintenance_log("X ERR");
  EXPECT_EQ(file_bytes(dir / "victim"), "precious");
  // Removes the link itself, not its target; mkfifo fails if the name still exists.
  std::filesystem::remove(maintenance_log_path());
  // A plain blocking open of a FIFO for writing waits until a reader comes, and none does here, so
  // a wrong open mode shows as a hanging test.
  ASSERT_EQ(::mkfifo(maintenance_log_path().c_str(), 0600), 0);
  append_maintenance_log("Y ERR");  // returns at once: no reader, no hang
  SUCCEED();
}

}  // namespace
}  // namespace zvx
