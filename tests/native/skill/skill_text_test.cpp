// The skill text commands: where the skill folders are found, which compact
// files are served, and the path form shown to the page.
#include "skill/skill_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "router/command_table.h"
#include "test_dir.h"

namespace zvx {
// Declared by hand in namespace zvx, outside zvx::skill, so the name matches a definition in the
// outer namespace; moved inside zvx::skill it would declare a different function and fail to link.
void bind_skill_commands(CommandTable&);
}

namespace zvx::skill {
namespace {

using test::put_file;
using test::TestDir;

// The end of the "not found" message, after the file name. Replies are compared exactly, so the
// line break and the nine spaces that follow it count.
const std::string kNotFoundTail =
    "）。\n         インストーラーに resources.zip を同梱し、--extract-resources で展開してください。";

TEST(SkillText, StripVerbatimPrefix) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(\\?\C:\Program Files\Zentrivox\zentrivo)", R"(C:\Program Files\Zentrivox\zentrivo)"},
      {R"(\\?\UNC\server\share\zentrivo)", R"(\\server\share\zentrivo)"},
      {R"(C:\tools\zentrivo)", R"(C:\tools\zentrivo)"},
      {R"(\\?\unc\server\share)", R"(unc\server\share)"},
      {"/opt/zentrivox/zentrivo", "/opt/zentrivox/zentrivo"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_verbatim_prefix(in), out) << in;
}

TEST(SkillText, SkillPathPrefersTheDevelopmentTreeInCanonicalForm) {
  TestDir dir;
  put_file(dir / "repo/zentrivo/SKILL.md", "# skill\n");
  put_file(dir / "installed/zentrivo/SKILL.md", "# skill\n");
  // The folders must exist, because the ".." steps in the first candidate are resolved on disk
  // through build/bin.
  std::filesystem::create_directories(dir / "repo/build/bin");
  const std::string dev = dir / "repo/build/bin/../../zentrivo";
  const Result<Json> r = skill_path_in({dev, dir / "installed/zentrivo"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), std::filesystem::canonical(dir / "repo/zentrivo").string());
  EXPECT_EQ(r.value().get<std::string>().find(".."), std::string::npos);
}

TEST(SkillText, ASkillFileMustBeAFile) {
  TestDir dir;
  std::filesystem::create_directories(dir / "a/zentrivo/SKILL.md");
  put_file(dir / "b/zentrivo/SKILL.md", "# skill\n");
  const Result<Json> r = skill_path_in({dir / "a/zentrivo", dir / "b/zentrivo"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), std::filesystem::canonical(dir / "b/zentrivo").string());

  // Neither candidate counts: in one SKILL.md is a folder, the other does not exist. Only then
  // does the search end in an error.
  const Result<Json> none = skill_path_in({dir / "a/zentrivo", dir / "missing"});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Zentrivo スキル（zentrivo\\SKILL.md）が見つかりません");
}

TEST(SkillText, CompactTextServesOnlyTheThreeNames) {
  TestDir dir;
  const std::string compact = dir / "zentrivo_compact";
  put_file(compact + "/SKILL.md", "# 基本\n");
  put_file(compact + "/SKILL_parts.md", "# 追加パーツ\n");
  // This file really exists beside the compact folder, so refusing "../SKILL.md" below shows that
  // the name is checked, not that the file is absent.
  put_file(dir / "SKILL.md", "outside\n");

  struct Case {
    std::optional<std::string> name;
    bool ok;
    std::string reply;
  };
  // No name means SKILL.md. Names are compared with case, and an unknown one gets its own message.
  // SKILL_diagrams.md is a known name with no file here, so it gets the "not found" message
  // instead.
  const Case cases[] = {
      {std::nullopt, true, "# 基本\n"},
      {"SKILL_parts.md", true, "# 追加パーツ\n"},
      {"skill.md", false, "知らないファイル名です: skill.md"},
      {"../SKILL.md", false, "知らないファイル名です: ../SKILL.md"},
      {"sub/SKILL.md", false, "知らないファイル名です: sub/SKILL.md"},
      {"SKILL_diagrams.md", false, "コンパクト版スキルが見つかりません（zentrivo_compact フォルダの SKILL_diagrams.md" + kNotFoundTail},
  };
  for (const Case& c : cases) {
    const Result<Json> r = compact_text_in({compact}, c.name);
    ASSERT_EQ(r.ok(), c.ok) << c.name.value_or("(none)");
    EXPECT_EQ(r.ok() ? r.value().get<std::string>() : r.error(), c.reply) << c.name.value_or("(none)");
  }
}

// Folder a has the file but its bytes are not UTF-8. The search stops there with the read error,
// although folder b holds a good copy.
TEST(SkillText, AnUnreadableCompactFileIsFinal) {
  TestDir dir;
  put_file(dir / "a/SKILL.md", "\xFF\xFE bad");
  put_file(dir / "b/SKILL.md", "# good\n");
  const Result<Json> r = compact_text_in({dir / "a", dir / "b"}, std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "読み取れません " + (dir / "a/SKILL.md") + ": stream did not contain valid UTF-8");

  // A folder of that name does not count; the next candidate serves.
  std::filesystem::create_directories(dir / "c/SKILL.md");
  const Result<Json> next = compact_text_in({dir / "c", dir / "b"}, "SKILL.md");
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next.value(), "# good\n");
}

TEST(SkillText, TheRouterRejectsANameThatIsNoText) {
  CommandTable table;
  bind_skill_commands(table);
  CommandContext ctx;
  const Result<Json> r = table.call("zentrivo_compact_text", Json{{"name", 5}}, ctx);
  ASSERT_FALSE(r.ok());
  // Only the argument's name is looked for, which leaves the rest of the router's wording free to
  // change.
  EXPECT_NE(r.error().find("name"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace zvx::skill
