// The skill runtime builder: the line filter, the block, the switch's
// arguments and its failures.
#include "skill/runtime_builder.h"

#include <gtest/gtest.h>

#include <regex>

#include "assets/assets.h"
#include "core/fs.h"
#include "log_capture.h"
#include "test_dir.h"

namespace zvx::skill {
namespace {

using test::file_bytes;
using test::LogCapture;
using test::put_file;
using test::TestDir;

TEST(SkillRuntimeFilter, DropsWholeLineCommentsAndBlankLinesOnly) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" "a();\nb();", "a();\nb();"},
      {"one-line block comment", "/* x */\na();", "a();"},
      {"open block runs to the closing line", "  /* x\n b();\n c(); */ d();\ne();", "e();"},
      {"indented line comment", "a();\n    // note\nb();", "a();\nb();"},
      {"trailing comment stays whole", "a(); // note\nvar u = 'http://x';", "a(); // note\nvar u = 'http://x';"},
      {"blank lines of Unicode spaces", "a();\n \t\n\xE3\x80\x80\n\xC2\x85\nb();", "a();\nb();"},
      {"indented comment after ideographic space", "\xE3\x80\x80// x\na();", "a();"},
      {"CR LF lines keep no CR", "a();\r\n// x\r\nb();\r\n", "a();\nb();"},
      {"a lone CR inside a line stays", "a();\rb();", "a();\rb();"},
      {"leading white space of kept lines stays", "  if (x) {\n    y();\n  }", "  if (x) {\n    y();\n  }"},
      {"comment opener inside a line is code", "x = 1; /* y\nz();", "x = 1; /* y\nz();"},
      {"only comments", "// a\n/* b */\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(filter_runtime_lines(c.in), c.out) << c.name;
}

TEST(SkillRuntimeFilter, EmbeddedModulesKeepTheRulesOfEmbeddedText) {
  // Every module goes whole into one script block of a saved page: no end
  // tag of a script or style element, no template marker, and only syntax
  // that older engines accept (one syntax error stops every module).
  const char* keys[] = {"_notify", "_clip", "mailcopy", "copybox", "formsave", "imgzoom", "ytembed", "mknew"};
  const std::regex modern(R"(=>|`|\blet\s|\bconst\s|\bclass\s+\w|\(\?<[=!])");
  for (const char* key : keys) {
    const std::optional<std::string> text = embedded_file(std::string("/runtime/") + key + ".js");
    ASSERT_TRUE(text) << key;
    const std::string kept = filter_runtime_lines(*text);
    EXPECT_EQ(kept.find("</script"), std::string::npos) << key;
    EXPECT_EQ(kept.find("</style"), std::string::npos) << key;
    EXPECT_EQ(kept.find("<style id=\"zvx-inline\">"), std::string::npos) << key;
    EXPECT_FALSE(std::regex_search(kept, modern)) << key;
    EXPECT_NE(kept.find("window.ZVXRT || (window.ZVXRT = {})"), std::string::npos) << key;
  }
}

TEST(SkillRuntimeBuild, WritesTheCopyBoxBlockFromThePageModules) {
  LogCapture log;
  TestDir root;
  // The first value begins with "--": the default source, the page's own
  // modules two folders above the executable; the second still names the
  // root. (The embedded copies are the same files.)
  const std::vector<std::string> args = {"zentrivox", "--build-skill-runtime", "--x", root.path()};
  ASSERT_EQ(build_skill_runtime_task(args, 1), 0);

  std::vector<std::string> filtered;
  for (const char* key : {"_notify", "_clip", "copybox"}) {
    filtered.push_back(filter_runtime_lines(*embedded_file(std::string("/runtime/") + key + ".js")));
  }
  const std::string expected = runtime_block(filtered, "copybox");
  const std::string out = root / "assets/runtime/copybox.html";
  EXPECT_EQ(file_bytes(out), expected);
  EXPECT_TRUE(expected.starts_with("<script>\n/*! Zentrivox runtime */\n(function () {"));
  EXPECT_TRUE(expected.ends_with(
      "\n(function(){var R=window.ZVXRT||{};if(R.copybox)try{R.copybox(document);}catch(e){}})();\n</script>\n"));
  EXPECT_EQ(log.last(), "RUNTIME OK " + out + " bytes=" + std::to_string(expected.size()) +
                            " modules=_notify+_clip+copybox");
}

TEST(SkillRuntimeBuild, ModulesFromAFolderWithAndWithoutByteOrderMark) {
  LogCapture log;
  TestDir src, root_a, root_b;
  put_file(src / "_notify.js", "// n\nvar n = 1;\n");
  put_file(src / "_clip.js", "var c = 2;\n");
  put_file(src / "copybox.js", "/* cb\n */\nvar b = 3;\n");
  ASSERT_TRUE(build_runtime(folder_modules(src.path()), root_a.path()));
  put_file(src / "_notify.js", "\xEF\xBB\xBF// n\r\nvar n = 1;\r\n");
  ASSERT_TRUE(build_runtime(folder_modules(src.path()), root_b.path()));
  const std::string a = file_bytes(root_a / "assets/runtime/copybox.html");
  EXPECT_EQ(a, file_bytes(root_b / "assets/runtime/copybox.html"));
  EXPECT_EQ(a, "<script>\n/*! Zentrivox runtime */\nvar n = 1;\nvar c = 2;\nvar b = 3;\n"
               "(function(){var R=window.ZVXRT||{};if(R.copybox)try{R.copybox(document);}catch(e){}})();\n</script>\n");
}

TEST(SkillRuntimeBuild, FailuresAreLoggedAndLeaveThePreviousOutput) {
  LogCapture log;
  TestDir src, root;
  const std::string out = root / "assets/runtime/copybox.html";
  put_file(out, "previous");
  put_file(src / "_notify.js", "var n;\n");
  put_file(src / "copybox.js", "var b;\n");

  // A missing module.
  EXPECT_FALSE(build_runtime(folder_modules(src.path()), root.path()));
  EXPECT_EQ(log.last(), "RUNTIME ERR ランタイムを読めません " + (src / "_clip.js") +
                            ": そのようなファイルやディレクトリはありません (os error 2)");
  // A module that is only comments.
  put_file(src / "_clip.js", "// only\n/* comments */\n   \n");
  EXPECT_FALSE(build_runtime(folder_modules(src.path()), root.path()));
  EXPECT_EQ(log.last(), "RUNTIME ERR ランタイムが空です " + (src / "_clip.js"));
  // A module that is not UTF-8.
  put_file(src / "_clip.js", "var s = '\xFF';\n");
  EXPECT_FALSE(build_runtime(folder_modules(src.path()), root.path()));
  EXPECT_EQ(log.last(), "RUNTIME ERR ランタイムを読めません " + (src / "_clip.js") +
                            ": stream did not contain valid UTF-8");
  EXPECT_EQ(file_bytes(out), "previous");

  // The output cannot be written: the previous file stays whole.
  put_file(src / "_clip.js", "var c;\n");
  FaultFs fs(0, FaultFs::Mode::Forever, 28 /* ENOSPC */, kFsWrite);
  EXPECT_FALSE(build_runtime(folder_modules(src.path()), root.path(), fs));
  EXPECT_EQ(log.last(), "RUNTIME ERR 書込失敗 " + out + ": デバイスに空き領域がありません (os error 28)");
  EXPECT_EQ(file_bytes(out), "previous");
  EXPECT_EQ(test::names_in(root / "assets/runtime"), std::set<std::string>{"copybox.html"});

  // The output folder cannot be made (a file stands in its way).
  TestDir blocked;
  put_file(blocked / "assets", "a file");
  EXPECT_FALSE(build_runtime(folder_modules(src.path()), blocked.path()));
  EXPECT_EQ(log.last(), "RUNTIME ERR 出力先を作れません " + (blocked / "assets/runtime") +
                            ": ディレクトリではありません (os error 20)");
}

}  // namespace
}  // namespace zvx::skill
