// Path arguments across the whole command table: every command that takes a
// file or folder path refuses one that is not absolute, and an error never
// echoes a huge argument whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/path_text.h"
#include "router/command_table.h"
#include "command_call.h"
#include "test_dir.h"

namespace zvx {
namespace {

using test::EnvVar;
using test::names_in;
using test::put_file;
using test::TestDir;

Result<Json> call(const std::string& name, const Json& body) { return test::call_command<wire_all_commands>(name, body); }

// Runs the test body in `dir` as the working folder, and back.
class InFolder {
 public:
  explicit InFolder(const std::string& dir) : old_(::getcwd(nullptr, 0)) {
    if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed");
  }
  ~InFolder() {
    if (::chdir(old_) != 0) std::perror("chdir");
    ::free(old_);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  char* old_;
};

// A working folder that holds what each relative path names, so a command
// that resolved the path there would find it: the refusal is about the
// form of the path, not about what is there.
TEST(PathArguments, RelativePathsAreRefusedByEveryCommand) {
  TestDir app, cwd;
  EnvVar appdata("APPDATA", app.path().c_str());
  put_file(cwd / "plain.txt", "text");
  put_file(cwd / "pic.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n");
  put_file(cwd / "sub/a.html", "<p>a</p>");
  std::filesystem::create_directories(cwd / "backup");
  InFolder in(cwd.path());
  const std::set<std::string> before = names_in(cwd.path());

  struct Case {
    const char* command;
    const char* key;
    Json extra;
  };
  const Case cases[] = {
      {"read_text_file", "path", {}},
      {"file_stamp", "path", {}},
      {"unique_path", "path", {}},
      {"read_file_data_url", "path", {}},
      {"read_dir_tree", "path", {}},
      {"create_dir_tree", "base", {{"paths", {"made"}}}},
      {"find_files", "dir", {}},
      {"eps_to_image", "path", {}},
      {"check_backup_dir", "path", {}},
      {"claim_backup_dir", "path", {}},
  };
  for (const Case& c : cases) {
    for (const char* p : {"plain.txt", "pic.eps", "sub", "./sub/a.html", "backup", "~/x", "file:///x/y"}) {
      Json body = c.extra.is_object() ? c.extra : Json::object();
      body[c.key] = p;
      auto r = call(c.command, body);
      EXPECT_EQ(r.ok() ? "OK " + r->dump() : r.error(), std::string(p) + ": " + kNotAbsolutePath) << c.command;
    }
  }
  // Nothing was made in the working folder (no backup store, no folders).
  EXPECT_EQ(names_in(cwd.path()), before);
  EXPECT_TRUE(std::filesystem::is_empty(cwd / "backup"));
  EXPECT_FALSE(std::filesystem::exists(cwd / "sub/made"));
}

// A hostile argument of a megabyte comes back as a short excerpt with its
// length, never whole.
TEST(PathArguments, ErrorsQuoteHugeArgumentsShortly) {
  TestDir app, base;
  EnvVar appdata("APPDATA", app.path().c_str());
  const std::string huge = "/" + std::string(1 << 20, 'a');
  const std::string huge_relative(1 << 20, 'b');
  struct Case {
    const char* command;
    Json body;
  };
  const Case cases[] = {
      {"read_dir_tree", {{"path", huge}}},
      {"read_dir_tree", {{"path", huge_relative}}},
      {"create_dir_tree", {{"base", huge}, {"paths", {"x"}}}},
      {"find_files", {{"dir", huge}}},
      {"read_text_file", {{"path", huge}}},
      {"read_file_data_url", {{"path", huge}}},
      {"eps_to_image", {{"path", huge}}},
      {"zentrivo_compact_text", {{"name", huge_relative}}},
  };
  for (const Case& c : cases) {
    auto r = call(c.command, c.body);
    ASSERT_FALSE(r.ok()) << c.command;
    EXPECT_LT(r.error().size(), 4096u) << c.command;
    EXPECT_NE(r.error().find("…（全 "), std::string::npos) << c.command << ": " << r.error().substr(0, 200);
  }
  // create_dir_tree answers per path: a refused one and one the system
  // cannot make are both quoted shortly.
  auto r = call("create_dir_tree", {{"base", base.path()}, {"paths", {"../" + huge_relative, huge_relative}}});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->at("errors").size(), 2u);
  for (const Json& e : r->at("errors")) {
    EXPECT_LT(e.get_ref<const std::string&>().size(), 4096u);
    EXPECT_NE(e.get_ref<const std::string&>().find("…（全 "), std::string::npos);
  }
}

}  // namespace
}  // namespace zvx
