// The running program's path once its file has been replaced: the kernel's
// " (deleted)" mark goes only when the program is really at the plain path.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/self_exe.h"

namespace zvx {
namespace {

TEST(SelfExe, DeletedMarkComesOffOnlyWhereTheProgramIs) {
  struct Case {
    std::string link;
    std::set<std::string> files;
    std::string want;
  };
  const Case cases[] = {
      {"/opt/zvx/zentrivox", {"/opt/zvx/zentrivox"}, "/opt/zvx/zentrivox"},
      {"/opt/zvx/zentrivox (deleted)", {"/opt/zvx/zentrivox"}, "/opt/zvx/zentrivox"},  // upgraded in place
      {"/opt/zvx/zentrivox (deleted)", {}, "/opt/zvx/zentrivox (deleted)"},          // gone: nothing better known
      {"/opt/a (deleted)", {"/opt/a (deleted)", "/opt/a"}, "/opt/a (deleted)"},      // a file really named so
      {" (deleted)", {""}, " (deleted)"},
  };
  for (const auto& c : cases) {
    auto exists = [&](const std::string& p) { return c.files.count(p) > 0; };
    EXPECT_EQ(undeleted_exe_path(c.link, exists), c.want) << c.link;
  }
}

TEST(SelfExe, TheTestProgramFindsItself) {
  auto exe = self_exe_path();
  ASSERT_TRUE(exe.ok());
  EXPECT_NE(exe->find("zvx_core_tests"), std::string::npos);
  EXPECT_EQ(self_exe_dir(), exe->substr(0, exe->rfind('/')));
}

}  // namespace
}  // namespace zvx
