// Backups and recovery copies against hostile files: the stores may be
// shared folders another machine writes to, so a FIFO, a huge file or a
// name that is not UTF-8 must neither hang a save nor lose a document.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>

#include "backup/index.h"
#include "core/path_text.h"
#include "core/read_file.h"
#include "fixture.h"
#include "test_dir.h"

namespace zvx::backup::testing {
namespace {

// The reports of skipped files go to the maintenance log in the temporary
// folder: the test's own.
class BackupHostile : public BackupFixture {
 protected:
  void SetUp() override {
    BackupFixture::SetUp();
    const char* old = ::getenv("TMPDIR");
    old_tmp_ = old ? old : "";
    had_tmp_ = old != nullptr;
    ::setenv("TMPDIR", root.c_str(), 1);
  }
  void TearDown() override {
    if (had_tmp_) ::setenv("TMPDIR", old_tmp_.c_str(), 1);
    else ::unsetenv("TMPDIR");
    BackupFixture::TearDown();
  }
  std::string old_tmp_;
  bool had_tmp_ = false;
};
using zvx::test::HangGuard;
using zvx::test::plant_fifo;
using zvx::test::plant_sparse;

// The names in the store folder other than the index and the lock: the
// day folders a copy went into.
std::set<std::string> day_folders(const std::string& store) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(store, ec))
    if (e.is_directory()) out.insert(e.path().filename().string());
  return out;
}

// A FIFO where the index belongs: listing, pruning and deleting read it as
// empty without waiting for a writer, and the listing says why it is empty;
// a backup fails at once with the index named, and writes no copy that no
// list would show. Removing the FIFO heals the store.
TEST_F(BackupHostile, AFifoIndexNeverBlocksAndIsReported) {
  HangGuard guard;
  const std::string doc = file("a.html", "text");
  const std::string index = local_store() + "/index.jsonl";
  plant_fifo(index);
  const std::string why = "バックアップの索引を読めません: " + index + ": " + kNotRegularFile;
  Json list = ok("backup_list");
  EXPECT_EQ(list["count"], 0);
  EXPECT_EQ(list["indexErrors"], Json::array({why}));
  EXPECT_EQ(ok("backup_prune", {{"days", 1}}), (Json{{"freed", 0}, {"removed", 0}}));
  EXPECT_EQ(ok("backup_delete", {{"files", Json::array()}}), (Json{{"removed", 0}}));
  EXPECT_EQ(err("backup_file", {{"path", doc}}), why);
  EXPECT_EQ(day_folders(local_store()), std::set<std::string>{});
  struct stat st{};
  ASSERT_EQ(::lstat(index.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  fs::remove(index);
  EXPECT_EQ(ok("backup_file", {{"path", doc}})["saved"], true);
  list = ok("backup_list");
  EXPECT_EQ(list["count"], 1);
  EXPECT_EQ(list["indexErrors"], Json::array());
}

// An index too large to hold is not read (and not rewritten), like a FIFO,
// is reported by the listing and gets no line that would never be read.
TEST_F(BackupHostile, AHugeIndexIsLeftAloneAndReported) {
  const std::string index = local_store() + "/index.jsonl";
  plant_sparse(index, off_t(2) << 30);
  const std::string why = "バックアップの索引を読めません: " + index + ": ファイルが大きすぎます（256 MB まで）";
  EXPECT_EQ(ok("backup_list")["indexErrors"], Json::array({why}));
  EXPECT_EQ(ok("backup_delete", {{"files", Json::array()}}), (Json{{"removed", 0}}));
  EXPECT_EQ(err("backup_file", {{"path", file("a.html", "text")}}), why);
  EXPECT_EQ(fs::file_size(index), std::uintmax_t(2) << 30);
  EXPECT_EQ(day_folders(local_store()), std::set<std::string>{});
}

// An index with bytes that are not UTF-8 lists nothing either: said too.
TEST_F(BackupHostile, AnIndexThatIsNotUtf8IsReported) {
  const std::string index = local_store() + "/index.jsonl";
  spit(index, "{\"file\":\"x\xff\"}\n");
  const std::string why = "バックアップの索引を読めません: " + index + ": " + kIndexNotUtf8;
  EXPECT_EQ(ok("backup_list")["indexErrors"], Json::array({why}));
  EXPECT_EQ(err("backup_file", {{"path", file("a.html", "text")}}), why);
  EXPECT_EQ(slurp(index), "{\"file\":\"x\xff\"}\n");
}

// A shared store whose index cannot be read fails like an unreachable one:
// the copy goes to the local store, with the reason as the warning.
TEST_F(BackupHostile, AnUnreadableSharedIndexFallsBackToLocal) {
  HangGuard guard;
  const std::string shared = root + "/shared";
  set_backup_dir(shared);
  const std::string store = ok("backup_list")["dir"];
  plant_fifo(store + "/index.jsonl");
  Json r = ok("backup_file", {{"path", file("a.html", "text")}});
  EXPECT_EQ(r["store"], "local");
  EXPECT_EQ(r["offline"], true);
  EXPECT_EQ(r["warn"], "バックアップの索引を読めません: " + store + "/index.jsonl: " + kNotRegularFile);
  EXPECT_EQ(day_folders(store), std::set<std::string>{});
  Json list = ok("backup_list");
  EXPECT_EQ(list["offline"], 1);
  EXPECT_EQ(list["indexErrors"].size(), 1u);
}

// A copy that was replaced by a FIFO is refused on restore, and the
// document stays as it is.
TEST_F(BackupHostile, RestoringAFifoCopyFailsAndKeepsTheDocument) {
  HangGuard guard;
  const std::string doc = file("r.html", "version 1");
  const std::string copy = ok("backup_file", {{"path", doc}})["entry"]["file"];
  std::string rel = copy;
  std::replace(rel.begin(), rel.end(), '\\', '/');
  plant_fifo(local_store() + "/" + rel);
  spit(doc, "version 2");
  EXPECT_NE(err("backup_restore", {{"file", copy}}).find(kNotRegularFile), std::string::npos);
  EXPECT_EQ(slurp(doc), "version 2");
}

// A name that is not UTF-8 is listed, and names its copy, in the page's
// reversible form, extension included.
TEST_F(BackupHostile, ANameThatIsNotUtf8IsListedByItsOwnName) {
  for (const char* name : {"caf\xE9.html", "\xC5\x8C\xFF\x80.md", "notes\xA0"}) {
    const std::string doc = file(name, std::string("text of ") + name);
    Json r = ok("backup_file", {{"path", path_to_page(doc)}});
    ASSERT_EQ(r["saved"], true) << name;
    const std::string shown = path_to_page(name);
    EXPECT_EQ(r["entry"]["name"], shown);
    const std::string f = r["entry"]["file"];
    const std::string ext = std::string(name).ends_with(".md") ? ".md" : std::string(name).ends_with(".html") ? ".html" : "";
    const std::string stem = shown.substr(0, shown.size() - ext.size());
    EXPECT_EQ(f.substr(8), "\\" + f.substr(9, 6) + "_" + stem + (ext.empty() ? ".bak" : ext)) << f;
    std::string rel = f;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    EXPECT_EQ(slurp(local_store() + "/" + rel), std::string("text of ") + name);
  }
  Json list = ok("backup_list");
  std::set<std::string> names;
  for (const Json& item : list["items"]) names.insert(item["name"].get<std::string>());
  EXPECT_EQ(names, (std::set<std::string>{path_to_page("caf\xE9.html"), path_to_page("\xC5\x8C\xFF\x80.md"),
                                          path_to_page("notes\xA0")}));
  EXPECT_EQ(names.count("document.html"), 0u);
}

// A name that is not UTF-8 is recorded in the page's reversible form, so a
// restore without a destination goes back to that very file.
TEST_F(BackupHostile, ANameThatIsNotUtf8RestoresToItself) {
  const std::string doc = file("caf\xE9.html", "version 1");
  Json r = ok("backup_file", {{"path", path_to_page(doc)}});
  ASSERT_EQ(r["saved"], true);
  EXPECT_EQ(path_from_page(r["entry"]["src"].get<std::string>()), doc);
  // Unchanged: the "same" test finds the line again.
  EXPECT_EQ(ok("backup_file", {{"path", path_to_page(doc)}})["reason"], "same");
  spit(doc, "version 2");
  Json back = ok("backup_restore", {{"file", r["entry"]["file"]}});
  EXPECT_EQ(path_from_page(back["path"].get<std::string>()), doc);
  EXPECT_EQ(slurp(doc), "version 1");
  EXPECT_FALSE(fs::exists(root + "/docs/caf\xEF\xBF\xBD.html"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root + "/docs"), fs::directory_iterator()), 1);
}

// A backslash is part of a Linux file name: the copy keeps the time prefix
// and the whole name, without the backslash.
TEST_F(BackupHostile, ABackslashInTheNameIsNoSeparator) {
  const std::string doc = file("sub\\a.txt", "x");
  Json r = ok("backup_file", {{"path", doc}});
  const std::string f = r["entry"]["file"];
  EXPECT_TRUE(std::regex_match(f, std::regex(R"(\d{8}\\\d{6}_suba\.txt)"))) << f;
  EXPECT_EQ(r["entry"]["name"], "sub\\a.txt");
}

// Only absolute paths are backed up: anything else would name a file in
// whatever folder the process runs in.
TEST_F(BackupHostile, RelativePathsAreRefused) {
  for (const char* p : {"plain.txt", "~/x.txt", "file:///x/y", "sub\\a.txt"}) {
    EXPECT_EQ(err("backup_file", {{"path", p}}), std::string(p) + ": " + kNotAbsolutePath) << p;
  }
}

class RecoveryHostile : public BackupHostile {
 protected:
  std::string dir() const { return appdata + "/recovery"; }
};

// FIFOs among the recovery files (another process's metadata and lock) are
// never waited on: the copy is still offered, without its metadata.
TEST_F(RecoveryHostile, FifosNeverBlockTheListing) {
  HangGuard guard;
  spit(dir() + "/99999.html", "<p>kept</p>");
  plant_fifo(dir() + "/99999.json");
  plant_fifo(dir() + "/99999.lock");
  plant_fifo(dir() + "/88888.json");
  const Json items = ok("list_recoveries")["items"];
  bool found = false;
  for (const auto& i : items) found = found || i["pid"] == 99999;
  EXPECT_TRUE(found) << items.dump();
  EXPECT_EQ(ok("read_recovery", {{"pid", 99999}}), "<p>kept</p>");
}

// The document path of a recovery copy comes back in the page's form.
TEST_F(RecoveryHostile, APathThatIsNotUtf8SurvivesTheMetadata) {
  const std::string doc = root + "/docs/caf\xE9.html";
  ASSERT_TRUE(call("write_recovery", {{"html", "<p/>"}, {"name", "x"}, {"path", path_to_page(doc)}}).ok());
  const std::string meta = slurp(dir() + "/" + std::to_string(::getpid()) + ".json");
  EXPECT_EQ(path_from_page(Json::parse(meta)["path"].get<std::string>()), doc);
}

}  // namespace
}  // namespace zvx::backup::testing
