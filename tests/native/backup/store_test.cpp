// Store selection, identity and folder ownership, and the folder commands.
#include "backup/store.h"

#include "backup/sys.h"
#include "fixture.h"

namespace zvx::backup::testing {
namespace {

using BackupStore = BackupFixture;

// A setting made up only of blanks counts as no setting at all. The main store is then the local
// folder itself, and no second "local" entry is listed for the same place.
TEST_F(BackupStore, DefaultStoreIsAppDataBackupAlone) {
  for (const char* setting : {"", "  \t", "\xE3\x80\x80 \xE3\x80\x80"}) {  // blanks, ideographic spaces
    set_backup_dir(setting);
    auto stores = backup_stores();
    ASSERT_EQ(stores.size(), 1u) << setting;
    EXPECT_EQ(stores[0].name, "main");
    EXPECT_TRUE(same_path(stores[0].dir, local_store()));
  }
}

// Three ways to name a folder are tried in turn. A plain parent gets PC1_staff1 appended, a path
// that already ends in PC1_staff1 is used as it stands, and so is a folder that holds an
// owner.json.
TEST_F(BackupStore, ChosenFolderGetsThePerPcSubFolderUnlessOwnedOrNamedSo) {
  const std::string shared = root + "/Backups";
  fs::create_directories(shared);
  // The blanks around the path must be trimmed, or the result below would not match.
  set_backup_dir("  " + shared + "  ");
  EXPECT_EQ(main_backup_dir(), shared + "/PC1_staff1");
  auto stores = backup_stores();
  ASSERT_EQ(stores.size(), 2u);
  EXPECT_EQ(stores[1].name, "local");

  set_backup_dir(shared + "/PC1_staff1");
  EXPECT_EQ(main_backup_dir(), shared + "/PC1_staff1");

  // The record is an empty object, so the mere presence of owner.json is enough to stop the sub
  // folder from being appended.
  spit(shared + "/owner.json", "{}");
  set_backup_dir(shared);
  EXPECT_EQ(main_backup_dir(), shared);

  EXPECT_EQ(backup_store_dir("local"), local_store());
  // A name other than the exact "local" resolves to the main store instead of failing, and so does
  // the empty name.
  EXPECT_EQ(backup_store_dir("LOCAL"), shared);  // exact names only
  EXPECT_EQ(backup_store_dir(""), shared);
}

TEST_F(BackupStore, IdentityFallbacks) {
  unsetenv("COMPUTERNAME");
  setenv("HOSTNAME", "hostB", 1);
  EXPECT_EQ(host_name(), "hostB");
  unsetenv("HOSTNAME");
  // No names in the environment: the system's own, never one shared name.
  EXPECT_FALSE(host_name().empty());
  unsetenv("USERNAME");
  setenv("USER", "alice", 1);
  EXPECT_EQ(user_name(), "alice");
  unsetenv("USER");
  EXPECT_FALSE(user_name().empty());
  // Host and user are joined with an underscore before cleaning, so P:C*1 and st/aff give
  // "P:C*1_st/aff". The slash splits that, and the host part is lost with the first component.
  setenv("COMPUTERNAME", "P:C*1", 1);
  setenv("USERNAME", "st/aff", 1);
  EXPECT_EQ(backup_identity_name(), "aff");  // through safe_file_name: last component
}

// The id must stay the same between calls, because folders are recognised by it. With a new id,
// this user's own folders would read as "adopt" instead of "ok".
TEST_F(BackupStore, OwnerIdIsCreatedOnceAndKept) {
  std::string id = ensure_owner_id();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(ensure_owner_id(), id);
  Json rec = Json::parse(slurp(appdata + "/owner.json"));
  EXPECT_EQ(rec["ownerId"], id);
  EXPECT_EQ(rec["host"], "PC1");
  EXPECT_EQ(rec["v"], 1);
}

// A matching ownerId gives "ok". A different id with the same host and user, compared
// case-sensitively, gives "adopt", and any other or unparsable record here gives "other". Without
// owner.json, an empty or missing folder is "new" and one with content is "unknown".
TEST_F(BackupStore, OwnershipStates) {
  const std::string me = ensure_owner_id();
  struct Case {
    const char* name;
    const char* owner;  // nullptr: no owner.json
    bool add_subdir;
    const char* state;
  } cases[] = {
      {"mine", nullptr, false, "ok"},
      {"adopt", R"({"ownerId":"00000000000000000000000000000000","host":"PC1","user":"staff1"})", false, "adopt"},
      {"other-host", R"({"ownerId":"1","host":"PC2","user":"staff1"})", false, "other"},
      {"user-case", R"({"ownerId":"1","host":"PC1","user":"Staff1"})", false, "other"},
      {"not-json", "not json", false, "other"},
      {"empty-folder", nullptr, false, "new"},
      {"with-subdir", nullptr, true, "unknown"},
  };
  for (const auto& c : cases) {
    std::string dir = root + "/states/" + c.name;
    fs::create_directories(dir);
    // The id is generated at run time, so this record cannot stand in the table. It has no host or
    // user, which shows that the id alone decides "ok".
    if (std::string(c.name) == "mine") spit(dir + "/owner.json", Json{{"ownerId", me}}.dump());
    if (c.owner) spit(dir + "/owner.json", c.owner);
    // Even an empty sub folder counts as content.
    if (c.add_subdir) fs::create_directories(dir + "/empty");
    EXPECT_EQ(backup_dir_owner_state(dir).state, c.state) << c.name;
  }
  EXPECT_EQ(backup_dir_owner_state(root + "/missing").state, "new");
}

TEST_F(BackupStore, CheckReportsWhereBackupsWouldGoAndProbesTheNearestFolder) {
  const std::string shared = root + "/Backups";
  fs::create_directories(shared);
  Json r = ok("check_backup_dir", {{"path", " " + shared + " "}});
  EXPECT_EQ(r["dir"], shared + "/PC1_staff1");
  EXPECT_EQ(r["state"], "new");
  // The per-PC folder does not exist yet, so the answer comes from a probe in its nearest existing
  // parent, here the shared folder.
  EXPECT_EQ(r["writable"], true);
  EXPECT_EQ(r["me"], (Json{{"folder", "PC1_staff1"}, {"host", "PC1"}, {"user", "staff1"}}));
  EXPECT_FALSE(fs::exists(shared + "/PC1_staff1"));  // nothing created
  EXPECT_TRUE(fs::is_empty(shared));                 // probe removed

  // A path naming a file: nothing can be written below it.
  std::string f = file("plain.txt", "x");
  r = ok("check_backup_dir", {{"path", f}});
  EXPECT_EQ(r["state"], "new");
  EXPECT_EQ(r["writable"], false);
  // Position 0 means that the message starts with the full target path, sub folder included.
  EXPECT_EQ(err("claim_backup_dir", {{"path", f}}).find(f + "/PC1_staff1: "), 0u);

  EXPECT_EQ(err("check_backup_dir", {{"path", " \xE3\x80\x80"}}), "フォルダを指定してください");
  EXPECT_EQ(err("claim_backup_dir", {{"path", ""}}), "フォルダを指定してください");
}

TEST_F(BackupStore, ClaimWritesTheOwnerRecordAndKeepsCreatedAt) {
  const std::string shared = root + "/Backups";
  Json r = ok("claim_backup_dir", {{"path", shared}});
  // The reply gives the state found before the claim, so a folder claimed just now still answers
  // "new".
  EXPECT_EQ(r, (Json{{"dir", shared + "/PC1_staff1"}, {"state", "new"}}));
  Json rec = Json::parse(slurp(shared + "/PC1_staff1/owner.json"));
  EXPECT_EQ(rec["app"], "Zentrivox");
  EXPECT_EQ(rec["ownerId"], ensure_owner_id());
  const std::string created = rec["createdAt"];
  EXPECT_EQ(created, rec["lastUsedAt"]);

  // The pause lets the clock move on. Two claims within one tick would carry equal times, and the
  // last check would fail.
  usleep(2000);
  // The chosen folder is now the per-PC folder (it holds owner.json).
  r = ok("claim_backup_dir", {{"path", shared + "/PC1_staff1"}});
  EXPECT_EQ(r["state"], "ok");
  Json again = Json::parse(slurp(shared + "/PC1_staff1/owner.json"));
  EXPECT_EQ(again["createdAt"], created);
  EXPECT_NE(again["lastUsedAt"], created);
}

TEST_F(BackupStore, ClaimRefusesForeignFoldersAndLeavesThemAlone) {
  struct Case {
    const char* owner;
    bool extra;
    const char* error;
  } cases[] = {
      {R"({"host":"PC2","user":"bob","ownerId":"x","createdAt":"c"})", false,
       "このフォルダは別の環境（PC2 の bob）が使っています。ほかのフォルダを指定してください。"},
      {R"({"ownerId":"x"})", false,
       "このフォルダは別の環境（不明なPC の 不明なユーザー）が使っています。ほかのフォルダを指定してください。"},
      {R"({"host":"PC1","user":"staff1","ownerId":"x"})", false, "引き継ぎが承認されていません"},
      {nullptr, true,
       "このフォルダは Zentrivox のバックアップフォルダではありません（中身があります）。"
       "空のフォルダか、新しいフォルダを指定してください。"},
  };
  // The counter gives each case its own parent, claim0 to claim3. The adoption step below relies
  // on the third row being claim2, so keep the order of the table.
  int i = 0;
  for (const auto& c : cases) {
    // The folder bears the per-PC name so that the path is used as given. Otherwise the row
    // without owner.json would be sent to a fresh sub folder and accepted as "new".
    std::string dir = root + "/claim" + std::to_string(i++) + "/PC1_staff1";
    fs::create_directories(dir);
    if (c.owner) spit(dir + "/owner.json", c.owner);
    if (c.extra) spit(dir + "/notes.txt", "mine");
    const std::string before = c.owner ? slurp(dir + "/owner.json") : "";
    EXPECT_EQ(err("claim_backup_dir", {{"path", dir}}), c.error);
    EXPECT_EQ(c.owner ? slurp(dir + "/owner.json") : "", before);
    // A check never probes a foreign folder.
    EXPECT_EQ(ok("check_backup_dir", {{"path", dir}})["writable"], std::string(c.error).find("引き継ぎ") == 0);
  }
  // Adoption with consent: the folder becomes ours.
  std::string adopt = root + "/claim2/PC1_staff1";
  // This is the folder refused above without the flag. The claim replaces its foreign id with
  // ours, so the next state is "ok".
  EXPECT_EQ(ok("claim_backup_dir", {{"path", adopt}, {"adopt", true}})["state"], "adopt");
  EXPECT_EQ(backup_dir_owner_state(adopt).state, "ok");
}

TEST_F(BackupStore, OpenCreatesTheFolderAndAnswersTheOpenersFailure) {
  // The test context has no shell, so the opener fails after the folder exists.
  auto r = call("open_backup_dir", {{"store", "local"}});
  EXPECT_FALSE(r.ok());
  // The folder has to be created before the opener runs, and it must stay when the opener fails.
  EXPECT_TRUE(fs::is_directory(local_store()));
}

}  // namespace
}  // namespace zvx::backup::testing
