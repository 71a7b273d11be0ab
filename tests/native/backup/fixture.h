// Shared fixture of the backup tests: a private app-data folder, a fixed
// identity (PC1 / staff1), file helpers and calls through the real command
// table.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backup/commands.h"
#include "core/app_data.h"
#include "core/json.h"
#include "router/command_table.h"

namespace zvx::backup::testing {

namespace fs = std::filesystem;

// A missing or unreadable file gives an empty string, so a test that must tell the two apart has
// to check for existence itself.
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folders first and replaces any earlier content.
inline void spit(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A final newline adds no empty entry, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The test framework builds a new object for each test, so the folder and the command table are
// never shared between tests. The environment variables belong to the process and are set anew
// each time.
class BackupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvx-backup-XXXXXX";
    // mkdtemp replaces the X characters inside the string itself, so templ names the real folder
    // only after this call. A failure ends SetUp before the environment is touched.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root = templ;
    // Must come before app_data_dir() is asked, so that the answer lies in the private folder and
    // not in the user's own.
    setenv("APPDATA", (root + "/appdata").c_str(), 1);
    appdata = app_data_dir();
    fs::create_directories(appdata);
    setenv("COMPUTERNAME", "PC1", 1);
    setenv("USERNAME", "staff1", 1);
    bind_backup_commands(table);
  }
  // All calls here take an error code, so a failed cleanup does not throw or fail the test.
  void TearDown() override {
    std::error_code ec;
    // Undo anything a test made unreadable before removing the tree.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // Links are left out because changing permissions would follow them to a target that may lie
      // outside the test folder. Owner rights are added to the existing ones, not set in their
      // place.
      if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root, ec);
  }

  /// Runs a command through the real router.
  Result<Json> call(const std::string& name, const Json& args = Json::object()) {
    CommandContext ctx;
    return table.call(name, args, ctx);
  }
  // A failed command marks the test as failed but does not stop it; the caller goes on with a null
  // value.
  Json ok(const std::string& name, const Json& args = Json::object()) {
    auto r = call(name, args);
    EXPECT_TRUE(r.ok()) << name << " " << args.dump() << ": " << (r.ok() ? "" : r.error());
    return r.ok() ? *r : Json();
  }
  // The counterpart of ok(): an unexpected success fails the test and returns an empty text.
  std::string err(const std::string& name, const Json& args = Json::object()) {
    auto r = call(name, args);
    EXPECT_FALSE(r.ok()) << name << " " << args.dump() << " unexpectedly gave " << (r.ok() ? r->dump() : "");
    return r.ok() ? std::string() : r.error();
  }

  /// Points the settings' backupDir at a folder.
  void set_backup_dir(const std::string& dir) {
    // Replaces the whole settings file, so any other setting written before is gone.
    spit(appdata + "/ZentrivoxSetting.json", Json{{"backupDir", dir}}.dump());
  }
  // Only forms the path; a test that needs the folder beforehand creates it.
  std::string local_store() const { return appdata + "/backup"; }
  // The name may contain subfolders, since spit() creates them.
  std::string file(const std::string& name, const std::string& bytes) {
    std::string p = root + "/docs/" + name;
    spit(p, bytes);
    return p;
  }

  std::string root, appdata;
  CommandTable table;
};

}  // namespace zvx::backup::testing
