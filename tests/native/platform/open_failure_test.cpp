// The texts of a failed open: the program's words and the path, never the
// desktop's English sentence for a missing application.
#include <gtest/gtest.h>

#include "platform/open_failure.h"

namespace zvx {
namespace {

TEST(OpenFailure, TextsNameTheTargetAndThePath) {
  struct Case {
    OpenTarget target;
    bool no_handler;
    const char* detail;
    const char* want;
  };
  const Case cases[] = {
      {OpenTarget::Folder, true, "No application is registered as handling this file",
       "フォルダを開けるアプリケーションが見つかりません: /p/a b"},
      {OpenTarget::File, true, "No application is registered as handling this file",
       "ファイルを開けるアプリケーションが見つかりません: /p/a b"},
      {OpenTarget::Link, true, "", "リンクを開けるアプリケーションが見つかりません: /p/a b"},
      {OpenTarget::File, false, "Failed to execute child process", "ファイルを開けませんでした: /p/a b（Failed to execute child process）"},
      {OpenTarget::Folder, false, "", "フォルダを開けませんでした: /p/a b"},
  };
  for (const auto& c : cases) {
    const std::string text = open_failure_text("/p/a b", c.target, c.no_handler, c.detail);
    EXPECT_EQ(text, c.want);
    if (c.no_handler) EXPECT_EQ(text.find("registered"), std::string::npos);
  }
}

}  // namespace
}  // namespace zvx
