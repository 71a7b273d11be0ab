// read_json_file and the settings/state merge.
#include "core/json_file.h"

#include <gtest/gtest.h>

#include "core/app_data.h"
#include "core/atomic_write.h"
#include "test_dir.h"

namespace zvx {
namespace {

using test::EnvVar;
using test::file_bytes;
using test::names_in;
using test::put_file;
using test::TestDir;

// Each case overwrites the same f.json and reads it twice: the checked reader tells why a file
// gave no value, while the plain one gives {} for empty, broken, missing and unreadable alike.
// Only the state tells such a file from one that really holds {}.
TEST(CoreReadJsonFile, BrokenAndOddFiles) {
  TestDir dir;
  // want is JSON text that is parsed before comparing, so spacing doesn't count: "  {\"a\": 1}\n"
  // matches {"a":1}.
  struct Case { const char* bytes; const char* want; JsonFileState state; };
  const Case cases[] = {
      {"", "{}", JsonFileState::Empty},
      {" \n\t", "{}", JsonFileState::Empty},
      {"{", "{}", JsonFileState::Broken},
      {"[1,2]", "[1,2]", JsonFileState::Parsed},
      {"  {\"a\": 1}\n", "{\"a\":1}", JsonFileState::Parsed},
      {"{\"a\": 1} x", "{}", JsonFileState::Broken},
      {"{} {}", "{}", JsonFileState::Broken},
      {"\"s\"", "\"s\"", JsonFileState::Parsed},
      {"null", "null", JsonFileState::Parsed},
      {"{\"a\": \"\xff\"}", "{}", JsonFileState::Broken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    put_file(dir / "f.json", c.bytes);
    JsonFileRead r = read_json_file_checked(dir / "f.json");
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.value, Json::parse(c.want));
    EXPECT_EQ(read_json_file(dir / "f.json"), Json::parse(c.want));
  }
  EXPECT_EQ(read_json_file_checked(dir / "missing.json").state, JsonFileState::Missing);
  EXPECT_EQ(read_json_file(dir / "missing.json"), Json::object());
  // A folder exists at the path but can't be read as a file, so it must come out as Unreadable,
  // not Missing.
  std::filesystem::create_directories(dir / "folder.json");
  EXPECT_EQ(read_json_file_checked(dir / "folder.json").state, JsonFileState::Unreadable);
  EXPECT_EQ(read_json_file(dir / "folder.json"), Json::object());
}

// The brackets balance, so the text is well-formed and only its depth can make it Broken. The
// 100-level file shows that ordinary nesting still parses.
TEST(CoreReadJsonFile, HostileNestingReadsAsBroken) {
  TestDir dir;
  put_file(dir / "deep.json", std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_EQ(read_json_file_checked(dir / "deep.json").state, JsonFileState::Broken);
  put_file(dir / "ok.json", std::string(100, '[') + std::string(100, ']'));
  EXPECT_EQ(read_json_file_checked(dir / "ok.json").state, JsonFileState::Parsed);
}

// The match is exact: another case, a trailing space or an empty name all fall to the state file.
TEST(CoreAppJsonPath, OnlySettingsSelectsTheSettingsFile) {
  EnvVar a("APPDATA", "/u");
  EXPECT_EQ(app_json_path("settings"), "/u/Quarnelbury/Zentrivox/ZentrivoxSetting.json");
  for (const char* name : {"state", "Settings", "", "settings "}) {
    EXPECT_EQ(app_json_path(name), "/u/Quarnelbury/Zentrivox/ZentrivoxState.json") << name;
  }
}

// Top-level keys of data replace those of current whole: ui loses docZoom because the new ui lacks
// it, while window stays. A null is stored as a value and deletes nothing. Unless both sides are
// objects, data replaces everything.
TEST(CoreMergeAppJson, ShallowMerge) {
  struct Case { const char* current; const char* data; const char* want; };
  const Case cases[] = {
      {R"({"ui":{"mode":"edit","docZoom":2},"window":{"x":1}})", R"({"ui":{"mode":"view"}})",
       R"({"ui":{"mode":"view"},"window":{"x":1}})"},
      {R"({"b":1})", R"({"a":null})", R"({"a":null,"b":1})"},
      {R"({"a":1})", R"([1])", R"([1])"},
      {R"([1])", R"({"a":1})", R"({"a":1})"},
      {R"({"a":1})", R"(null)", R"(null)"},
      {R"({})", R"({})", R"({})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(merge_app_json_value(Json::parse(c.current), Json::parse(c.data)), Json::parse(c.want))
        << c.current << " + " << c.data;
  }
}

TEST(CoreSaveAppJson, CreatesTheFolderAndMerges) {
  TestDir dir;
  EnvVar a("APPDATA", dir.path().c_str());
  // The fresh folder has no subfolders yet, so this first save has to create them; the second then
  // has a file to merge into.
  ASSERT_TRUE(save_app_json_file("state", Json::parse(R"({"window":{"x":1}})")).ok());
  ASSERT_TRUE(save_app_json_file("state", Json::parse(R"({"ui":{"mode":"view"}})")).ok());
  EXPECT_EQ(read_json_file(app_json_path("state")),
            Json::parse(R"({"ui":{"mode":"view"},"window":{"x":1}})"));
  // Exactly one name also proves that no temporary file stays behind.
  EXPECT_EQ(names_in(dir / "Quarnelbury/Zentrivox"), (std::set<std::string>{"ZentrivoxState.json"}));
}

TEST(CoreSaveAppJson, BrokenFileIsKeptBeside) {
  TestDir dir;
  EnvVar a("APPDATA", dir.path().c_str());
  const std::string path = app_json_path("settings");
  put_file(path, "{\"backupDir\": \"/shared\", oops");
  ASSERT_TRUE(save_app_json_file("settings", Json::parse(R"({"backupDays":7})")).ok());
  EXPECT_EQ(file_bytes(path + ".broken"), "{\"backupDir\": \"/shared\", oops");
  // Nothing could be merged from the broken text, so the new file holds the saved keys alone.
  EXPECT_EQ(read_json_file(path), Json::parse(R"({"backupDays":7})"));
  // An empty file holds nothing worth keeping.
  put_file(path, "");
  ASSERT_TRUE(save_app_json_file("settings", Json::parse(R"({"x":1})")).ok());
  // The copy from the first save must survive; setting the empty file aside too would have
  // overwritten it.
  EXPECT_EQ(file_bytes(path + ".broken"), "{\"backupDir\": \"/shared\", oops");
}

// A folder in the file's place makes the read fail with EISDIR (21). The save must pass that error
// on instead of starting from {}.
TEST(CoreSaveAppJson, UnreadableFileIsNeverReplaced) {
  TestDir dir;
  EnvVar a("APPDATA", dir.path().c_str());
  const std::string path = app_json_path("state");
  std::filesystem::create_directories(path);
  Status st = save_app_json_file("state", Json::parse(R"({"ui":{}})"));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "ディレクトリです (os error 21)");
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// n rises by one each round, moving the injected ENOSPC, until a round ends without the fault
// having fired. After every round the file must hold either the old bytes or the full merge.
TEST(CoreSaveAppJson, FailedWriteLeavesTheFileAsItWas) {
  TestDir dir;
  EnvVar a("APPDATA", dir.path().c_str());
  const std::string path = app_json_path("state");
  put_file(path, R"({"window":{"x":5}})");
  bool clean = false;
  for (std::size_t n = 0; n < 32 && !clean; ++n) {
    SCOPED_TRACE(n);
    // Put back each round, since a save that succeeded has already merged ui into the file.
    put_file(path, R"({"window":{"x":5}})");
    FaultFs fs(n, FaultFs::Mode::Once, ENOSPC);
    Status st = save_app_json_file("state", Json::parse(R"({"ui":{"mode":"edit"}})"), fs);
    // A save may succeed even though the fault fired, so the result decides which content to
    // expect, not fired().
    if (st.ok()) {
      EXPECT_EQ(read_json_file(path), Json::parse(R"({"ui":{"mode":"edit"},"window":{"x":5}})"));
    } else {
      EXPECT_EQ(st.error(), "デバイスに空き領域がありません (os error 28)");
      EXPECT_EQ(file_bytes(path), R"({"window":{"x":5}})");
    }
    EXPECT_EQ(names_in(dir / "Quarnelbury/Zentrivox"), (std::set<std::string>{"ZentrivoxState.json"}));
    clean = !fs.fired();
  }
  // Fails if all 32 rounds hit the fault, as later steps would then have gone untested.
  EXPECT_TRUE(clean);
}

}  // namespace
}  // namespace zvx
