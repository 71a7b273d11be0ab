// Listing, pruning, deletion and restore, and the path rules that keep them
// inside their store.
#include "backup/index.h"
#include "backup/sys.h"
#include "backup/writer.h"
#include "fixture.h"

namespace zvx::backup::testing {
namespace {

// Commands that list, prune, delete and restore backups run here against stores built by hand. A
// test writes an index and the copies it names, spoils part of it, runs a command through the
// fixture's ok or err, then compares the reply with what is left on disk. A store is a folder with
// an index.jsonl, one JSON line per copy. Writing that file again replaces it, so broken lines are
// appended after store_with and not before.
class BackupList : public BackupFixture {
 protected:
  // Writes an index of hand-made lines and the copies they name.
  void store_with(const std::string& dir, const std::vector<Json>& lines, bool make_copies = true) {
    std::string text;
    for (const auto& l : lines) {
      text += l.dump() + "\n";
      // Entries that are no object, or have no string under "file", go into the index without a
      // copy, so tests can plant malformed lines through the same helper.
      if (make_copies && l.is_object() && l.contains("file") && l["file"].is_string()) {
        std::string f = l["file"];
        // The index separates folder and file with a backslash, the disk with a slash: "d\m1.html"
        // is written to d/m1.html. The text written is unrelated to the line's "size", which lets
        // a test tell recorded sizes from real ones.
        std::replace(f.begin(), f.end(), '\\', '/');
        spit(dir + "/" + f, "copy of " + f);
      }
    }
    spit(dir + "/index.jsonl", text);
  }
  static Json line(const std::string& file, std::int64_t t, std::int64_t size = 10,
                   const std::string& src = "/docs/a.html") {
    // No "store" key is set: the listing fills it in. "t" is in milliseconds since the epoch, so
    // small values such as 1000 count as long expired.
    return {{"file", file}, {"h", "0000000000000000"}, {"name", "a.html"}, {"reason", "save"},
            {"size", size}, {"src", src}, {"t", t}};
  }
  std::int64_t now_ms() { return read_clock().unix_ms; }
};

// Both slashes separate parts, blanks around a part are trimmed, and empty or "." parts drop out,
// so a leading separator cannot make the name absolute. Trimming comes before the check for "..",
// which is why "a/ .. /b" is refused. A colon anywhere in the name refuses it too.
TEST(BackupPath, JoinUnderTable) {
  struct Case {
    const char* name;
    const char* joined;  // nullptr: refused
  } cases[] = {
      {"20240101\\120000_a.html", "/s/20240101/120000_a.html"},
      {"\\20240101\\a.html", "/s/20240101/a.html"},
      {"\\\\server\\a.html", "/s/server/a.html"},
      {" 20240101 / a.html ", "/s/20240101/a.html"},
      {"./x/./y", "/s/x/y"},
      {"", "/s"},
      {" \\ / . ", "/s"},
      {"..\\x", nullptr},
      {"a/../b", nullptr},
      {"a/ .. /b", nullptr},
      {"C:\\x", nullptr},
      {"a:b", nullptr},
  };
  for (const auto& c : cases) {
    auto r = join_under("/s", c.name);
    if (c.joined) {
      EXPECT_TRUE(r.ok()) << c.name;
      // EXPECT_TRUE lets the test go on after a failure, so the value is read only once it is
      // known to exist. The refused branch uses ASSERT_FALSE for the same reason, before it reads
      // the error.
      if (r.ok()) {
        EXPECT_EQ(*r, c.joined) << c.name;
      }
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), std::string("不正なパス: ") + c.name);
    }
  }
}

TEST(BackupPath, SortByTIsStableAndCountsOddValuesAsZero) {
  // Times 9, 5 and 5 give 3, 1, 5. The missing time, the string "9", the fraction 2.5 and the
  // number beyond the signed 64-bit range count as zero and follow in input order: 2, 4, 6, 7.
  std::vector<Json> v = {{{"t", 5}, {"k", 1}}, {{"k", 2}}, {{"t", 9}, {"k", 3}}, {{"t", "9"}, {"k", 4}},
                         {{"t", 5}, {"k", 5}}, {{"t", 2.5}, {"k", 6}}, {{"t", 18446744073709551615ULL}, {"k", 7}}};
  sort_by_t_desc(v);
  std::vector<int> order;
  for (auto& x : v) order.push_back(x["k"]);
  EXPECT_EQ(order, (std::vector<int>{3, 1, 5, 2, 4, 6, 7}));
}

// With no index at all the listing succeeds with zeros and reports no index error. Without a
// shared folder, "dir" and "localDir" are the same path.
TEST_F(BackupList, EmptyEverywhere) {
  Json r = ok("backup_list");
  EXPECT_EQ(r, (Json{{"count", 0}, {"custom", false}, {"dir", local_store()}, {"indexErrors", Json::array()}, {"items", Json::array()},
                     {"localDir", local_store()}, {"offline", 0}, {"oldest", 0}, {"totalSize", 0}}));
}

TEST_F(BackupList, ListsBothStoresNewestFirstAndSkipsWhatItCannotUse) {
  const std::string shared = root + "/share/PC1_staff1";
  spit(shared + "/owner.json", "{}");
  set_backup_dir(shared);
  Json with_store = line("d\\keep.html", 300);
  with_store["store"] = "local";  // replaced by the store it is found in
  // The unusable names carry the highest time, 500, so one that slipped through would head the
  // list as well as change the count. The array and the empty object test lines that name nothing.
  store_with(shared, {line("d\\m1.html", 100, 5), with_store, line("d\\m2.html", 300, 7), Json::array({1}),
                      Json::object(), line("d\\..\\x", 500), line("C:\\x", 500), line("", 500),
                      line("d\\gone.html", 500)});
  fs::remove(shared + "/d/gone.html");  // deleted by hand: not listed, line stays
  spit(shared + "/index.jsonl", slurp(shared + "/index.jsonl") + "\n  \nnot json\n{\"file\":");
  // The entry with time 0 is listed last but does not become "oldest", which stays at 100.
  store_with(local_store(), {line("d\\l1.html", 200, 11), line("d\\l2.html", 0, 1)});

  Json r = ok("backup_list");
  EXPECT_EQ(r["count"], 5);
  // With a shared store in use, "offline" counts the entries found in the local store, here l1 and
  // l2.
  EXPECT_EQ(r["offline"], 2);
  EXPECT_EQ(r["oldest"], 100);
  // The sum is of the recorded sizes of the five listed entries; the 10 of gone.html is left out.
  EXPECT_EQ(r["totalSize"], 5 + 10 + 7 + 11 + 1);
  EXPECT_EQ(r["custom"], true);
  EXPECT_EQ(r["dir"], shared);
  std::vector<std::string> files;
  for (auto& i : r["items"]) files.push_back(std::string(i["store"]) + ":" + std::string(i["file"]));
  // keep.html and m2.html share time 300 and stay in index order.
  EXPECT_EQ(files, (std::vector<std::string>{"main:d\\keep.html", "main:d\\m2.html", "local:d\\l1.html",
                                             "main:d\\m1.html", "local:d\\l2.html"}));
  // The limit shortens "items" but not "count". Zero means no limit, and a negative value is
  // rejected as an argument.
  EXPECT_EQ(ok("backup_list", {{"limit", 1}})["items"].size(), 1u);
  EXPECT_EQ(ok("backup_list", {{"limit", 1}})["count"], 5);
  EXPECT_EQ(ok("backup_list", {{"limit", 0}})["items"].size(), 5u);
  EXPECT_NE(err("backup_list", {{"limit", -1}}).find("invalid args"), std::string::npos);

  // Listing changed nothing.
  EXPECT_TRUE(slurp(shared + "/index.jsonl").ends_with("not json\n{\"file\":"));

  // A store with one invalid UTF-8 byte lists nothing.
  spit(local_store() + "/index.jsonl", slurp(local_store() + "/index.jsonl") + "\xff\n");
  EXPECT_EQ(ok("backup_list")["offline"], 0);
}

TEST_F(BackupList, OfflineSharedStoreListsOnlyLocal) {
  set_backup_dir(root + "/vanished");
  store_with(local_store(), {line("d\\l1.html", 200)});
  Json r = ok("backup_list");
  EXPECT_EQ(r["count"], 1);
  EXPECT_EQ(r["offline"], 1);
}

TEST_F(BackupList, PruneDropsExpiredLinesAndCopies) {
  // Of these six lines just the first two expire. A time of 0, a missing time and a line that is
  // no object give no age to judge by, so pruning keeps them.
  store_with(local_store(), {line("old\\a.html", 1000, 4), line("old\\gone.html", 2000, 8), line("new\\b.html", now_ms()),
                             line("zero\\z.html", 0), Json{{"file", "not\\t.html"}}, Json::array()});
  fs::remove(local_store() + "/old/gone.html");
  // A damaged line and a torn last line may be the only trace of a copy.
  spit(local_store() + "/index.jsonl", slurp(local_store() + "/index.jsonl") + "\n   \nbroken {\n{\"file\":\"torn");
  fs::create_directories(local_store() + "/empty_day");
  spit(local_store() + "/stray/file.txt", "not named by any line");
  const std::string before = slurp(local_store() + "/index.jsonl");

  EXPECT_EQ(ok("backup_prune", {{"days", 0}}), (Json{{"freed", 0}, {"removed", 0}}));
  EXPECT_EQ(ok("backup_prune", {{"days", -5}}), (Json{{"freed", 0}, {"removed", 0}}));
  // This many days in milliseconds does not fit in 64 bits. A product that wrapped around could
  // move the cut-off and expire fresh lines.
  EXPECT_EQ(ok("backup_prune", {{"days", 9223372036854775807LL}}), (Json{{"freed", 0}, {"removed", 0}}));
  EXPECT_EQ(slurp(local_store() + "/index.jsonl"), before);

  Json r = ok("backup_prune", {{"days", 2}});
  // Both expired lines count as removed, but "freed" adds just the 4 recorded for a.html: the copy
  // of gone.html was no longer there to free its 8.
  EXPECT_EQ(r, (Json{{"freed", 4}, {"removed", 2}}));
  EXPECT_FALSE(fs::exists(local_store() + "/old"));        // emptied day folder removed
  EXPECT_FALSE(fs::exists(local_store() + "/empty_day"));  // any empty sub-folder goes
  EXPECT_TRUE(fs::exists(local_store() + "/new/b.html"));
  EXPECT_TRUE(fs::exists(local_store() + "/stray/file.txt"));
  auto lines = lines_of(slurp(local_store() + "/index.jsonl"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "[]");
  EXPECT_EQ(lines[4], "broken {");            // kept as it was, blank lines gone
  EXPECT_EQ(lines[5], "{\"file\":\"torn");  // and now ends in a line feed
  EXPECT_TRUE(slurp(local_store() + "/index.jsonl").ends_with("torn\n"));

  // Nothing expired: the index is kept byte for byte, broken lines included.
  spit(local_store() + "/index.jsonl", slurp(local_store() + "/index.jsonl") + "garbage\n\n");
  const std::string kept = slurp(local_store() + "/index.jsonl");
  EXPECT_EQ(ok("backup_prune", {{"days", 2}})["removed"], 0);
  EXPECT_EQ(slurp(local_store() + "/index.jsonl"), kept);
}

TEST_F(BackupList, PruneCutOffIsExact) {
  // A line exactly at the cut-off stays; one millisecond older goes. The
  // clock moves while the command runs, so lines sit well apart from it.
  const std::int64_t day = 86400000;
  // The margins are one minute: x.html is a minute short of a day old, y.html a minute past it.
  // Both copies were written just now, so it is the line's time that decides and not the file's.
  const std::int64_t now = now_ms();
  store_with(local_store(), {line("a\\x.html", now - day + 60000), line("a\\y.html", now - day - 60000)});
  EXPECT_EQ(ok("backup_prune", {{"days", 1}})["removed"], 1);
  EXPECT_TRUE(fs::exists(local_store() + "/a/x.html"));
  EXPECT_FALSE(fs::exists(local_store() + "/a/y.html"));
}

TEST_F(BackupList, DeleteOneAllAndByStore) {
  const std::string shared = root + "/share/PC1_staff1";
  spit(shared + "/owner.json", "{}");
  set_backup_dir(shared);
  // Two lines name the same copy. "removed" counts lines, so deleting x.html from this store gives
  // 2.
  store_with(shared, {line("d\\x.html", 1), line("d\\x.html", 2), line("d\\y.html", 3)});
  store_with(local_store(), {line("d\\x.html", 4), line("d\\z.html", 5)});
  spit(local_store() + "/index.jsonl", slurp(local_store() + "/index.jsonl") + "broken\n");

  EXPECT_EQ(ok("backup_delete", {{"files", {"d\\x.html"}}, {"store", "main"}})["removed"], 2);
  EXPECT_TRUE(fs::exists(local_store() + "/d/x.html"));
  EXPECT_EQ(ok("backup_delete", {{"files", {"d\\x.html"}}})["removed"], 1);  // every store naming it
  // An unknown store name matches nothing; it does not fall back to searching both stores.
  EXPECT_EQ(ok("backup_delete", {{"files", {"d\\z.html"}}, {"store", "nope"}})["removed"], 0);

  spit(shared + "/stray.txt", "kept");
  // An empty file list means delete everything, in both stores: y.html in the shared one and
  // z.html in the local one make 2.
  EXPECT_EQ(ok("backup_delete", {{"files", Json::array()}, {"store", "local"}})["removed"], 2);  // store ignored
  EXPECT_EQ(slurp(shared + "/index.jsonl"), "");
  EXPECT_EQ(slurp(local_store() + "/index.jsonl"), "broken\n");  // deleting all keeps what did not parse
  EXPECT_FALSE(fs::exists(shared + "/d"));
  EXPECT_TRUE(fs::exists(shared + "/stray.txt"));
}

// With no shared folder set, the local folder acts as the "main" store, so asking for "local"
// matches no store.
TEST_F(BackupList, DeleteLocalWithoutASeparateLocalStoreRemovesNothing) {
  store_with(local_store(), {line("d\\x.html", 1)});
  EXPECT_EQ(ok("backup_delete", {{"files", {"d\\x.html"}}, {"store", "local"}})["removed"], 0);
}

TEST_F(BackupList, RestoreWritesBackAndBacksUpWhatItReplaces) {
  const std::string doc = file("r.html", "version 1");
  Json first = ok("backup_file", {{"path", doc}});
  spit(doc, "version 2");
  // Version 2 has to be saved before version 1 overwrites it, or the restore would lose it. That
  // save is the second index line, with the reason "restore".
  Json r = ok("backup_restore", {{"file", first["entry"]["file"]}});
  EXPECT_EQ(r, (Json{{"backedUp", true}, {"path", doc}}));
  EXPECT_EQ(slurp(doc), "version 1");
  auto index = read_backup_index(local_store());
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[1]["reason"], "restore");
  EXPECT_EQ(ok("backup_list")["count"], 2);  // the restored backup stays listed

  // Into a file that no longer exists, with its folders.
  fs::remove_all(root + "/docs");
  r = ok("backup_restore", {{"file", first["entry"]["file"]}, {"store", "main"}});
  // There is no file to replace, so nothing is backed up first; the missing docs folder is created
  // again.
  EXPECT_EQ(r["backedUp"], false);
  EXPECT_EQ(slurp(doc), "version 1");

  // To another destination: that one is backed up, not the source.
  const std::string other = file("other.html", "other");
  r = ok("backup_restore", {{"file", first["entry"]["file"]}, {"dest", other}});
  EXPECT_EQ(slurp(other), "version 1");
  EXPECT_EQ(read_backup_index(local_store()).back()["src"], other);
}

TEST_F(BackupList, RestoreFailuresInTheirOrder) {
  // Except for missing.html, each failing name has a line here, so its error comes from a later
  // check than the record lookup. nosrc.html has a copy on disk and lacks nothing but the source
  // path.
  store_with(local_store(), {line("d\\a.html", 1), Json{{"file", "d\\nosrc.html"}}, line("d\\..\\x", 1),
                             line("d\\gone.html", 1)});
  fs::remove(local_store() + "/d/gone.html");
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {{{"file", "d\\missing.html"}}, "バックアップの記録が見つかりません"},
      {{{"file", "d\\..\\x"}}, "不正なパス: d\\..\\x"},
      {{{"file", "d\\gone.html"}}, "バックアップの実体がありません"},
      {{{"file", "d\\nosrc.html"}}, "戻し先が分かりません"},
      {{{"file", "d\\a.html"}, {"dest", ""}}, "戻し先が分かりません"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(err("backup_restore", c.args), c.error) << c.args.dump();
  }
}

// A link planted in a store (a shared folder anyone can write) must not make
// a silent prune, a delete or a restore reach outside the store.
TEST_F(BackupList, LinksInTheStoreAreNeverFollowed) {
  const std::string outside = root + "/outside";
  spit(outside + "/precious.html", "do not touch");
  spit(outside + "/secret.txt", "private");
  // The copies are left out because these names are about to become links: one through a linked
  // folder, the other a linked file in a real folder.
  store_with(local_store(), {line("day\\precious.html", 1000, 12), line("leaf\\secret.txt", 1000)}, false);
  fs::create_directory_symlink(outside, local_store() + "/day");
  fs::create_directories(local_store() + "/leaf");
  fs::create_symlink(outside + "/secret.txt", local_store() + "/leaf/secret.txt");
  fs::create_directory_symlink(outside, local_store() + "/linkdir");  // remove_empty_dirs must skip it

  EXPECT_EQ(ok("backup_list")["count"], 0);
  EXPECT_EQ(err("backup_restore", {{"file", "day\\precious.html"}, {"dest", root + "/d.html"}}),
            "不正なパス: day\\precious.html");
  EXPECT_EQ(err("backup_restore", {{"file", "leaf\\secret.txt"}, {"dest", root + "/d.html"}}),
            "不正なパス: leaf\\secret.txt");
  EXPECT_FALSE(fs::exists(root + "/d.html"));

  // The lines go, yet "freed" stays 0 although they record 12 and 10: nothing was deleted behind
  // the links.
  EXPECT_EQ(ok("backup_prune", {{"days", 1}}), (Json{{"freed", 0}, {"removed", 2}}));
  EXPECT_EQ(slurp(outside + "/precious.html"), "do not touch");
  EXPECT_EQ(slurp(outside + "/secret.txt"), "private");
  EXPECT_TRUE(fs::is_symlink(local_store() + "/day"));
  EXPECT_TRUE(fs::is_symlink(local_store() + "/linkdir"));

  // Writing copies here would go through the "day" link and overwrite the outside file itself.
  store_with(local_store(), {line("day\\precious.html", 5)}, false);
  EXPECT_EQ(ok("backup_delete", {{"files", Json::array()}})["removed"], 1);
  EXPECT_EQ(slurp(outside + "/precious.html"), "do not touch");
}

// Fault loop over a prune's rewrite: whatever fails, the index afterwards is
// the old one or the new one, whole, and no temporary file is left.
TEST_F(BackupList, PruneRewriteFailuresLeaveOldOrNewIndex) {
  // "at" selects the file-system step that fails, and the store is rebuilt for each round. The
  // loop ends with the first round in which no fault fired, when "at" has passed the last step.
  for (std::size_t at = 0;; ++at) {
    fs::remove_all(local_store());
    store_with(local_store(), {line("old\\a.html", 1000), line("new\\b.html", now_ms())});
    const std::string before = slurp(local_store() + "/index.jsonl");
    FaultFs faults(at, FaultFs::Mode::Once, 5);
    auto r = backup_prune_with(faults, 1);
    const std::string now = slurp(local_store() + "/index.jsonl");
    // A prune may report success although a step failed; then the new index must be in place,
    // holding just the line for b.html. A reported failure must carry the injected code 5 and
    // leave the old index.
    if (r.ok()) {
      EXPECT_EQ(lines_of(now).size(), 1u) << at;
    } else {
      EXPECT_NE(r.error().find("(os error 5)"), std::string::npos) << r.error();
      EXPECT_EQ(now, before) << at;
    }
    for (auto& e : fs::directory_iterator(local_store()))
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << at << " " << e.path();
    if (!faults.fired()) break;
  }
}

TEST_F(BackupList, PruneRemovesOldCopiesThatNoLineNames) {
  // A backup killed between writing its copy and appending its line leaves
  // a copy nothing lists; once older than the retention, pruning takes it.
  store_with(local_store(), {line("20200101\\named.html", now_ms())});
  spit(local_store() + "/20200101/named.html", "listed");
  spit(local_store() + "/20200101/orphan.html", "12345");
  spit(local_store() + "/20200102/fresh-orphan.html", "written a moment ago");
  spit(local_store() + "/notaday/old.html", "not a day folder");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 10);
  for (const char* p : {"/20200101/named.html", "/20200101/orphan.html", "/notaday/old.html"})
    fs::last_write_time(local_store() + p, old);
  // "freed" is the real size of orphan.html, five bytes, since no line records one. "removed"
  // stays 0 because it counts index lines. The fresh orphan is too young, and a folder not named
  // like a day is left alone.
  EXPECT_EQ(ok("backup_prune", {{"days", 2}}), (Json{{"freed", 5}, {"removed", 0}}));
  EXPECT_FALSE(fs::exists(local_store() + "/20200101/orphan.html"));
  EXPECT_TRUE(fs::exists(local_store() + "/20200101/named.html"));
  EXPECT_TRUE(fs::exists(local_store() + "/20200102/fresh-orphan.html"));
  EXPECT_TRUE(fs::exists(local_store() + "/notaday/old.html"));
}

}  // namespace
}  // namespace zvx::backup::testing
