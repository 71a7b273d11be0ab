// The record libraries through the command table: listing rules, identity by
// id, file names, sorted keys, and a failed write that keeps the old record.
#include "records/records.h"

#include <gtest/gtest.h>

#include "core/json_file.h"
#include "router/command_table.h"
#include "command_call.h"
#include "test_dir.h"

namespace zvx {
// Declared outside the unnamed namespace on purpose: inside it, this would name a separate
// function local to this file, and the template argument in call() would not reach the real one.
void bind_records_commands(CommandTable&);

namespace {

using test::EnvVar;
using test::file_bytes;
using test::names_in;
using test::put_file;
using test::TestDir;

Result<Json> call(const std::string& name, const Json& body) { return test::call_command<bind_records_commands>(name, body); }

// A fresh app-data folder for one test.
struct AppData {
  // Must stand before env: members are initialised in the order they are declared, and env takes
  // its value from dir.path().
  TestDir dir;
  EnvVar env{"APPDATA", dir.path().c_str()};
  // Only builds the path and creates nothing, so a test can also use it to check that a folder is
  // absent.
  std::string folder(const char* name) const { return dir / ("Quarnelbury/Zentrivox/" + std::string(name)); }
};

// Without a name the key is left out altogether, which is how the tests reach the default file
// names. The tokens object has to be there, or the record would be neither saved nor listed.
Json theme(const std::string& id, const char* name = nullptr) {
  Json t = {{"id", id}, {"tokens", {{"--accent", "#3a6ea5"}}}, {"v", 1}};
  if (name) t["name"] = name;
  return t;
}

// Keeps the list's order, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> out;
  for (const Json& r : list) out.push_back(r.at("id").get<std::string>());
  return out;
}

TEST(RecordsList, CandidatesAndConditions) {
  AppData app;
  const std::string dir = app.folder("ColorThemes");
  // The folder is neither needed nor created by listing or deleting.
  auto none = call("list_color_themes", Json::object());
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, Json::array());
  // Deleting an id that no file holds is a success, not an error.
  ASSERT_TRUE(call("delete_color_theme", {{"id", "x"}}).ok());
  EXPECT_FALSE(std::filesystem::exists(dir));

  // The ending counts in capitals too: this record is listed as "upper".
  put_file(dir + "/b.JSON", theme("upper").dump());
  put_file(dir + "/a.json", theme("lower").dump());
  put_file(dir + "/Z.json", theme("capital").dump());  // "Z" sorts before "a"
  // From here on nothing may be listed: a wrong last ending, a name that is only the ending, no
  // tokens, an empty id, broken JSON, and JSON that is no object. Each is skipped without failing
  // the whole list.
  put_file(dir + "/c.json.bak", theme("bak").dump());
  put_file(dir + "/.json", theme("dotonly").dump());
  put_file(dir + "/d.json", R"({"id":"notokens"})");
  put_file(dir + "/e.json", R"({"id":"","tokens":{}})");
  put_file(dir + "/f.json", "{broken");
  put_file(dir + "/g.json", "[1,2]");
  std::filesystem::create_directories(dir + "/h.json");  // a folder is no candidate
  auto list = call("list_color_themes", Json::object());
  ASSERT_TRUE(list.ok());
  // The order follows the file names, not the ids: Z.json, a.json, b.JSON.
  EXPECT_EQ(ids_of(*list), (std::vector<std::string>{"capital", "lower", "upper"}));
}

TEST(RecordsSave, OneFilePerIdAndSortedKeys) {
  AppData app;
  const std::string dir = app.folder("ColorThemes");
  // The keys are given out of alphabetical order so that the bytes compared below prove the
  // sorting, along with the two-space indent and the missing newline at the end.
  Json rec = {{"v", 1}, {"updatedAt", "u"}, {"tokens", {{"--ink", "#111111"}}}, {"name", "青い空"},
              {"inputs", {{"mode", "light"}}}, {"id", "ct_1"}, {"createdAt", "c"}};
  auto p1 = call("save_color_theme", {{"theme", rec}});
  ASSERT_TRUE(p1.ok()) << p1.error();
  EXPECT_EQ(p1->get<std::string>(), dir + "/青い空.json");
  auto p2 = call("save_color_theme", {{"theme", rec}});
  ASSERT_TRUE(p2.ok());
  // The second save finds its own id in the file and writes there again; a name counts as taken
  // only when another id holds it.
  EXPECT_EQ(*p2, *p1);
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"青い空.json"}));
  EXPECT_EQ(file_bytes(dir + "/青い空.json"),
            "{\n  \"createdAt\": \"c\",\n  \"id\": \"ct_1\",\n  \"inputs\": {\n    \"mode\": \"light\"\n  },\n"
            "  \"name\": \"青い空\",\n  \"tokens\": {\n    \"--ink\": \"#111111\"\n  },\n"
            "  \"updatedAt\": \"u\",\n  \"v\": 1\n}");

  // A new name moves the record; two old files of one id both go.
  put_file(dir + "/copy.json", theme("ct_1").dump());
  // Both 青い空.json and copy.json now hold ct_1, so this one save has to write 夜.json and remove the
  // two others.
  rec["name"] = "夜";
  auto p3 = call("save_color_theme", {{"theme", rec}});
  ASSERT_TRUE(p3.ok());
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"夜.json"}));

  // A file without tokens is never listed, yet its id is matched.
  put_file(dir + "/hidden.json", R"({"id":"ct_2"})");
  ASSERT_TRUE(call("save_color_theme", {{"theme", theme("ct_2", "見える")}}).ok());
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"夜.json", "見える.json"}));
  ASSERT_TRUE(call("delete_color_theme", {{"id", "ct_2"}}).ok());
  ASSERT_TRUE(call("delete_color_theme", {{"id", "ct_1"}}).ok());
  EXPECT_TRUE(names_in(dir).empty());
}

// The rows share one folder and depend on their order. The first has no name and takes
// カラーテーマ.json; the second has a name with no usable character, falls back to the same default,
// finds it taken by id "a" and gets _2. A name that is a number also falls back to the default.
TEST(RecordsSave, DefaultNamesNumberUp) {
  AppData app;
  struct Case { const char* command; const char* key; Json record; std::string file; };
  const Case cases[] = {
      {"save_color_theme", "theme", theme("a"), "ColorThemes/カラーテーマ.json"},
      {"save_color_theme", "theme", theme("b", "::**"), "ColorThemes/カラーテーマ_2.json"},
      {"save_design_theme", "theme", {{"id", "d"}, {"name", 5}, {"tokens", Json::object()}}, "DesignThemes/デザインテーマ.json"},
      {"save_user_part", "part", {{"id", "p"}, {"html", "<p>x</p>"}}, "Parts/パーツ.json"},
      {"save_user_part", "part", {{"id", "q"}, {"html", "<p>y</p>"}, {"name", "見出し"}}, "Parts/見出し.json"},
  };
  for (const Case& c : cases) {
    auto r = call(c.command, {{c.key, c.record}});
    ASSERT_TRUE(r.ok()) << c.file << ": " << r.error();
    EXPECT_EQ(r->get<std::string>(), app.dir / ("Quarnelbury/Zentrivox/" + c.file));
  }
}

// The id is checked first: a design theme with an empty id and no tokens is told about the id, not
// the tokens.
TEST(RecordsSave, Refusals) {
  AppData app;
  struct Case { const char* command; Json body; std::string error; };
  const Case cases[] = {
      {"save_color_theme", {{"theme", nullptr}}, "id がありません"},
      {"save_color_theme", {{"theme", "text"}}, "id がありません"},
      {"save_design_theme", {{"theme", {{"id", ""}}}}, "id がありません"},
      {"save_design_theme", {{"theme", {{"id", 7}}}}, "id がありません"},
      // Themes the lists would leave out: saved with OK, never seen again.
      {"save_color_theme", {{"theme", {{"id", "t"}, {"name", "青"}}}}, "tokens がありません"},
      {"save_color_theme", {{"theme", {{"id", "t"}, {"tokens", "--accent:#00f"}}}}, "tokens がありません"},
      {"save_design_theme", {{"theme", {{"id", "d"}, {"tokens", Json::array()}}}}, "tokens がありません"},
      {"save_design_theme", {{"theme", {{"id", "d"}, {"tokens", nullptr}}}}, "tokens がありません"},
      {"save_user_part", {{"part", {{"html", "<p>x</p>"}}}}, "id がありません"},
      {"save_user_part", {{"part", {{"id", "p"}, {"html", ""}}}}, "html がありません"},
      {"save_user_part", {{"part", {{"id", "p"}}}}, "html がありません"},
      {"delete_user_part", {{"id", ""}}, "id がありません"},
  };
  for (const Case& c : cases) {
    auto r = call(c.command, c.body);
    ASSERT_FALSE(r.ok()) << c.body.dump();
    EXPECT_EQ(r.error(), c.error);
  }
  // The router refuses a missing record and a non-string id itself.
  EXPECT_FALSE(call("save_user_part", Json::object()).ok());
  EXPECT_FALSE(call("delete_color_theme", {{"id", 3}}).ok());
  // A refused call must leave no trace, so the record is checked before its folder is made.
  for (const char* folder : {"Parts", "ColorThemes", "DesignThemes"})
    EXPECT_FALSE(std::filesystem::exists(app.folder(folder))) << folder;
}

// These saves call save_record directly, because call() has no way to pass a file system that
// fails.
TEST(RecordsSave, FailedWriteKeepsTheOldRecord) {
  AppData app;
  const std::string dir = app.folder("DesignThemes");
  ASSERT_TRUE(save_record(kDesignThemes, theme("dt_1", "旧")).ok());
  const std::string before = file_bytes(dir + "/旧.json");
  // Renaming the record: the new file cannot be written.
  for (FsOp op : {kFsOpen, kFsWrite, kFsFsync}) {
    // Forever makes the chosen operation fail each time, so a second try inside the save could not
    // hide the error.
    FaultFs fs(0, FaultFs::Mode::Forever, ENOSPC, op);
    auto r = save_record(kDesignThemes, theme("dt_1", "新"), fs);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "デバイスに空き領域がありません (os error 28)");
    // The old file may go only once the new one is completely written. The exact set of names also
    // shows that no half-written 新.json or temporary file stays behind.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"旧.json"}));
    EXPECT_EQ(file_bytes(dir + "/旧.json"), before);
  }
  // Rewriting it under the same name: the old file stays whole.
  Json changed = theme("dt_1", "旧");
  // The content has to differ from the old record, or a file that was overwritten in spite of the
  // error would still match the bytes in before.
  changed["tokens"]["--radius"] = "4px";
  for (FsOp op : {kFsWrite, kFsRename}) {
    FaultFs fs(0, FaultFs::Mode::Forever, EIO, op);
    ASSERT_FALSE(save_record(kDesignThemes, changed, fs).ok());
    EXPECT_EQ(file_bytes(dir + "/旧.json"), before);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"旧.json"}));
  }
}

// Two files share the id "p". Mode::Once fails only the first removal, so a delete that carried on
// would still remove the second file and leave two names; finding three shows that it stopped.
TEST(RecordsDelete, FailureStopsAtTheFirstFile) {
  AppData app;
  const std::string dir = app.folder("Parts");
  put_file(dir + "/a.json", R"({"id":"p","html":"<p>1</p>"})");
  put_file(dir + "/b.json", R"({"id":"p","html":"<p>2</p>"})");
  put_file(dir + "/c.json", R"({"id":"other","html":"<p>3</p>"})");
  FaultFs fs(0, FaultFs::Mode::Once, EACCES, kFsRemove);
  auto r = delete_record(kUserParts, "p", fs);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "許可がありません (os error 13)");
  EXPECT_EQ(names_in(dir).size(), 3u);
  // The same delete without the fault removes both files, so a failed delete can simply be
  // repeated. The record with another id stays.
  ASSERT_TRUE(call("delete_user_part", {{"id", "p"}}).ok());
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"c.json"}));
  auto list = call("list_user_parts", Json::object());
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(ids_of(*list), (std::vector<std::string>{"other"}));
}

}  // namespace
}  // namespace zvx
