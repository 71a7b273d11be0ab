// backup_file: copies, the "same" skip, index lines, the local fallback,
// and what a failing disk leaves behind.
#include <fcntl.h>
#include <sys/mount.h>

#include <limits>
#include <regex>

#include "backup/index.h"
#include "backup/sys.h"
#include "backup/writer.h"
#include "core/copy_file.h"
#include "core/fs.h"
#include "core/os_error.h"
#include "fixture.h"

namespace zvx::backup::testing {
namespace {

using BackupWrite = BackupFixture;

// Every regular file below a folder, relative, sorted (the whole store as
// the user would see it).
std::vector<std::string> tree(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::exists(dir)) return out;
  for (auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(BackupWrite, SavedThenSameWithAnExactIndexLine) {
  const std::string doc = file("report.html", "<p>\"savedAt\":\"2024-01-01\"</p>");
  Json first = ok("backup_file", {{"path", doc}});
  ASSERT_EQ(first["saved"], true);
  EXPECT_EQ(first["store"], "main");
  const Json& e = first["entry"];
  EXPECT_EQ(e["name"], "report.html");
  EXPECT_EQ(e["reason"], "save");
  EXPECT_EQ(e["size"], slurp(doc).size());
  EXPECT_EQ(e["src"], doc);
  EXPECT_EQ(e["h"], content_hash(slurp(doc)));

  const std::string index = slurp(local_store() + "/index.jsonl");
  // Compact, keys in order, the backslash doubled, one line feed.
  std::regex line(
      R"(\{"file":"\d{8}\\\\\d{6}_report\.html","h":"[0-9a-f]{16}","name":"report\.html","reason":"save","size":29,"src":")" +
      doc + R"(","t":\d{13}\}\n)");
  EXPECT_TRUE(std::regex_match(index, line)) << index;
  EXPECT_EQ(index, e.dump() + "\n");
  // The copy is the file's content, byte for byte.
  const std::string rel = e["file"];
  EXPECT_EQ(slurp(local_store() + "/" + rel.substr(0, 8) + "/" + rel.substr(9)), slurp(doc));

  // Re-saved with only a new save time: unchanged, and the copy written
  // while its hash was made is gone again.
  spit(doc, "<p>\"savedAt\":\"2025-06-30T12:00\"</p>");
  const auto files = tree(local_store());
  EXPECT_EQ(ok("backup_file", {{"path", doc}, {"reason", "replace"}}), (Json{{"reason", "same"}, {"saved", false}}));
  EXPECT_EQ(slurp(local_store() + "/index.jsonl"), index);
  EXPECT_EQ(tree(local_store()), files);
}

TEST_F(BackupWrite, MissingPathsAreSkipped) {
  fs::create_directories(root + "/adir");
  for (std::string p : {root + "/nothing.html", root + "/adir"})
    EXPECT_EQ(ok("backup_file", {{"path", p}}), (Json{{"reason", "missing"}, {"saved", false}})) << p;
  EXPECT_FALSE(fs::exists(local_store()));
}

TEST_F(BackupWrite, SameLooksOnlyAtTheNewestLineOfThatSource) {
  const std::string a = file("a.html", "one"), b = file("b.html", "bee");
  EXPECT_EQ(ok("backup_file", {{"path", a}})["saved"], true);
  EXPECT_EQ(ok("backup_file", {{"path", b}})["saved"], true);  // other files in between do not matter
  EXPECT_EQ(ok("backup_file", {{"path", a}})["reason"], "same");
  spit(a, "two");
  EXPECT_EQ(ok("backup_file", {{"path", a}})["saved"], true);
  spit(a, "one");  // the first content again: newer line says "two"
  EXPECT_EQ(ok("backup_file", {{"path", a}})["saved"], true);
  // Another spelling of the same file is another source.
  EXPECT_EQ(ok("backup_file", {{"path", root + "/docs//a.html"}})["saved"], true);
  // A hand-written line that escapes the path differently still counts.
  const std::string c = file("c.html", "sea");
  Json hand = {{"file", "x\\y"}, {"h", content_hash("sea")}, {"src", c}};
  std::string escaped = hand.dump();
  escaped.replace(escaped.find("/docs/"), 6, "\\/docs\\/");
  spit(local_store() + "/index.jsonl", slurp(local_store() + "/index.jsonl") + escaped + "\n");
  EXPECT_EQ(ok("backup_file", {{"path", c}})["reason"], "same");
}

TEST_F(BackupWrite, CopyNamesFollowTheSourceName) {
  struct Case {
    const char* file;
    const char* name_re;
  } cases[] = {
      {"notes", R"(\d{6}_notes\.bak)"},
      {".profile", R"(\d{6}_\.profile\.bak)"},
      {"x.tar.gz", R"(\d{6}_x\.tar\.gz)"},
  };
  for (const auto& c : cases) {
    Json r = ok("backup_file", {{"path", file(c.file, "data")}});
    std::string f = r["entry"]["file"];
    EXPECT_TRUE(std::regex_match(f.substr(9), std::regex(c.name_re))) << f;
    EXPECT_EQ(r["entry"]["name"], c.file);
  }
}

TEST_F(BackupWrite, ATakenCopyNameGetsTheNextNumber) {
  const std::string doc = file("r.html", "1");
  // Take the plain names of this second and the next, so that whichever
  // second the call lands in, the copy must be numbered.
  time_t now = time(nullptr);
  std::string day;
  for (time_t t : {now, now + 1}) {
    tm lt{};
    localtime_r(&t, &lt);
    char d[16], hms[16];
    strftime(d, sizeof d, "%Y%m%d", &lt);
    strftime(hms, sizeof hms, "%H%M%S", &lt);
    spit(local_store() + "/" + d + "/" + hms + "_r.html", "taken");
    if (day.empty()) day = d;
  }
  Json r = ok("backup_file", {{"path", doc}});
  std::string f = r["entry"]["file"];
  EXPECT_EQ(f.substr(8, 1), "\\");
  EXPECT_EQ(f.substr(15), "_r_2.html") << f;
  EXPECT_EQ(slurp(local_store() + "/" + f.substr(0, 8) + "/" + f.substr(9)), "1");
}

TEST_F(BackupWrite, UnreachableSharedStoreFallsBackToLocal) {
  const std::string shared = root + "/share";
  fs::create_directories(shared);
  spit(shared + "/PC1_staff1", "a file where the store folder should be");
  set_backup_dir(shared);
  const std::string doc = file("d.html", "content");
  Json r = ok("backup_file", {{"path", doc}});
  EXPECT_EQ(r["store"], "local");
  EXPECT_EQ(r["offline"], true);
  EXPECT_EQ(r["saved"], true);
  EXPECT_NE(std::string(r["warn"]).find("(os error "), std::string::npos);
  EXPECT_EQ(lines_of(slurp(local_store() + "/index.jsonl")).size(), 1u);
  // The main index is unreadable, so every save makes another local copy.
  EXPECT_EQ(ok("backup_file", {{"path", doc}})["store"], "local");
  // And when the local store fails too, both errors are reported.
  fs::remove_all(local_store());
  spit(local_store(), "blocked");
  std::string e = err("backup_file", {{"path", doc}});
  EXPECT_NE(e.find(" ／ 退避も失敗: "), std::string::npos) << e;
}

// A shared store that holds the newest copy and then fails before a copy
// can be made there: unchanged content is still "same" and goes nowhere
// else; changed content goes to the local store.
TEST_F(BackupWrite, FailingSharedStoreStillKnowsItsNewestCopy) {
  const std::string shared = root + "/share";
  fs::create_directories(shared);
  set_backup_dir(shared);
  const std::string doc = file("d.html", "content");
  ASSERT_EQ(ok("backup_file", {{"path", doc}})["store"], "main");
  std::string store;
  for (auto& e : fs::recursive_directory_iterator(shared))
    if (e.path().filename() == "index.jsonl") store = e.path().parent_path().string();
  ASSERT_FALSE(store.empty());
  const std::string day = store + "/" + read_clock().day;
  fs::remove_all(day);
  fs::create_directories(root + "/outside");
  fs::create_directory_symlink(root + "/outside", day);
  EXPECT_EQ(ok("backup_file", {{"path", doc}}), (Json{{"reason", "same"}, {"saved", false}}));
  EXPECT_FALSE(fs::exists(local_store()));
  spit(doc, "changed");
  EXPECT_EQ(ok("backup_file", {{"path", doc}})["store"], "local");
  EXPECT_TRUE(fs::is_empty(root + "/outside"));
}

TEST_F(BackupWrite, MainStoreThatIsTheLocalFolderFailsAtOnce) {
  spit(local_store(), "blocked");
  std::string e = err("backup_file", {{"path", file("d.html", "x")}});
  EXPECT_EQ(e.find(" ／ "), std::string::npos) << e;
  EXPECT_NE(e.find("(os error "), std::string::npos) << e;
}

TEST_F(BackupWrite, UnreadableFileNamesThePath) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string doc = file("locked.html", "x");
  chmod(doc.c_str(), 0);
  EXPECT_EQ(err("backup_file", {{"path", doc}}).find(doc + ": "), 0u);
}

TEST_F(BackupWrite, TornIndexTailKeepsTheNewLineWhole) {
  const std::string doc = file("t.html", "x");
  fs::create_directories(local_store());
  spit(local_store() + "/index.jsonl", "{\"file\":\"cut off by a cra");
  Json r = ok("backup_file", {{"path", doc}});
  auto lines = lines_of(slurp(local_store() + "/index.jsonl"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "{\"file\":\"cut off by a cra");
  EXPECT_EQ(lines[1], r["entry"].dump());
  EXPECT_EQ(read_backup_index(local_store()).size(), 1u);
}

TEST_F(BackupWrite, DayFolderThatIsALinkIsRefused) {
  const std::string outside = root + "/outside";
  fs::create_directories(outside);
  fs::create_directories(local_store());
  const std::string day = read_clock().day;
  fs::create_directory_symlink(outside, local_store() + "/" + day);
  std::string e = err("backup_file", {{"path", file("l.html", "x")}});
  EXPECT_NE(e.find("(os error 40)"), std::string::npos) << e;
  EXPECT_TRUE(fs::is_empty(outside));
}

// Fault loop over every file-system operation of a backup, failing once and
// failing forever: afterwards the store holds either no trace of the backup
// or the complete copy with its complete line, never a torn copy or a torn
// line, and the source file is untouched.
TEST_F(BackupWrite, EveryFailedOperationLeavesTheStoreConsistent) {
  const std::string content(5000, 'q');
  for (auto mode : {FaultFs::Mode::Once, FaultFs::Mode::Forever}) {
    for (std::size_t at = 0;; ++at) {
      fs::remove_all(local_store());
      const std::string doc = file("f.html", content + std::to_string(at));
      // A full disk still lets files be removed.
      FaultFs faults(at, mode, 28 /* ENOSPC */, kFsAll & ~kFsRemove);
      auto r = backup_document(faults, doc, "save");
      EXPECT_EQ(slurp(doc), content + std::to_string(at));
      auto lines = lines_of(fs::exists(local_store() + "/index.jsonl") ? slurp(local_store() + "/index.jsonl") : "");
      auto copies = tree(local_store());
      std::erase_if(copies, [](const std::string& p) { return p.rfind("index.jsonl", 0) == 0; });
      if (r.ok()) {
        ASSERT_EQ(lines.size(), 1u) << at;
        EXPECT_EQ(lines[0], (*r)["entry"].dump());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(slurp(local_store() + "/" + copies[0]), slurp(doc));
      } else {
        EXPECT_NE(r.error().find("(os error 28)"), std::string::npos) << at << " " << r.error();
        EXPECT_TRUE(lines.empty()) << at;
        // A finished copy without a line may stay (it was flushed); a torn one never.
        for (const auto& c : copies) EXPECT_EQ(slurp(local_store() + "/" + c), slurp(doc)) << at << " " << c;
      }
      if (!faults.fired()) break;
    }
  }
}

// The copy is made in the kernel, in steps. Wherever that copy fails, the
// store ends with the whole copy and its line or with neither; where the
// kernel refuses (another file system, no such call), reading and writing
// finish the copy from where it stopped.
TEST_F(BackupWrite, KernelCopyFaultsLeaveAWholeCopyOrNone) {
  std::string content(2 * kCopyStep + 777, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('A' + (i / 1000 + i) % 50);
  struct Case {
    const char* what;
    std::size_t at;
    FaultFs::Mode mode;
    int error;
    bool saved;
  } cases[] = {
      {"another file system", 0, FaultFs::Mode::Forever, EXDEV, true},
      {"refused half-way", 1, FaultFs::Mode::Forever, EOPNOTSUPP, true},
      {"disk full at the first step", 0, FaultFs::Mode::Once, ENOSPC, false},
      {"read error half-way", 1, FaultFs::Mode::Once, EIO, false},
      {"disk full at the last step", 2, FaultFs::Mode::Forever, ENOSPC, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(local_store());
    const std::string doc = file("big.html", content + c.what);
    FaultFs faults(c.at, c.mode, c.error, kFsCopyRange);
    auto r = backup_document(faults, doc, "save");
    EXPECT_TRUE(faults.fired());
    EXPECT_TRUE(slurp(doc) == content + c.what);
    auto copies = tree(local_store());
    std::erase_if(copies, [](const std::string& p) { return p.rfind("index.jsonl", 0) == 0; });
    if (c.saved) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ((*r)["entry"]["size"], slurp(doc).size());
      EXPECT_EQ((*r)["entry"]["h"], content_hash(slurp(doc)));
      EXPECT_EQ(slurp(local_store() + "/index.jsonl"), (*r)["entry"].dump() + "\n");
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_TRUE(slurp(local_store() + "/" + copies[0]) == slurp(doc));
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), os_error_text(c.error));
      EXPECT_TRUE(copies.empty());
      EXPECT_FALSE(fs::exists(local_store() + "/index.jsonl"));
    }
  }
}

// Another program writing to the file while it is backed up: the copy and
// the hash thread may each see either content, but the line must tell the
// copy's own bytes (a later "same" test trusts it). Here the hash thread
// saw the file as it was opened, and the file then got other bytes of the
// same length.
TEST_F(BackupWrite, AFileWrittenToWhileCopiedIsListedWithItsCopysOwnHash) {
  const std::string before(kCopyStep + 100, 'b'), after(kCopyStep + 100, 'a');
  const std::string doc = file("busy.html", before);
  BackupSource source;
  UniqueFd fd(::open(doc.c_str(), O_RDONLY | O_CLOEXEC));
  source.fd = fd.get();
  ASSERT_EQ(::fstat(source.fd, &source.opened), 0);
  const SourceReading seen{{}, before.size(), content_hash(before)};
  source.reading = [&]() -> const SourceReading& { return seen; };
  spit(doc, after);
  // A write within the same tick of the clock may keep the time: the
  // other program's write is a second later.
  const timespec later[2] = {{source.opened.st_atim.tv_sec + 1, 0}, {source.opened.st_mtim.tv_sec + 1, 0}};
  ASSERT_EQ(::futimens(source.fd, later), 0);

  auto r = write_backup_copy(real_fs(), local_store(), doc, source, "save");
  ASSERT_TRUE(r.ok()) << r.error();
  const std::string rel = (*r)["file"];
  const std::string copy = slurp(local_store() + "/" + rel.substr(0, 8) + "/" + rel.substr(9));
  EXPECT_TRUE(copy == after);
  EXPECT_EQ((*r)["h"], content_hash(after));
  EXPECT_EQ((*r)["size"], after.size());
  EXPECT_EQ(tree(local_store()).size(), 3u);  // the copy, the index and its lock: no first copy left
}

// A content the newest copy already holds: its copy goes again unflushed.
TEST_F(BackupWrite, AnUnchangedFileCostsNoFlush) {
  const std::string doc = file("same.html", std::string(100000, 's'));
  ASSERT_EQ(ok("backup_file", {{"path", doc}})["saved"], true);
  FaultFs no_flush(0, FaultFs::Mode::Forever, EIO, kFsFsync | kFsFsyncDir);
  auto r = backup_document(no_flush, doc, "save");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (Json{{"reason", "same"}, {"saved", false}}));
  EXPECT_EQ(no_flush.counted(), 0u);
}

// A real full disk: a small tmpfs as the shared store.
class BackupFullDisk : public BackupFixture {
 protected:
  void SetUp() override {
    BackupFixture::SetUp();
    mnt = root + "/small";
    fs::create_directories(mnt);
    if (geteuid() != 0 || ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): full-disk test skipped";
    mounted = true;
  }
  void TearDown() override {
    if (mounted) ::umount2(mnt.c_str(), MNT_DETACH);
    BackupFixture::TearDown();
  }
  // Fills the file system, then frees `keep` bytes.
  void fill_leaving(std::size_t keep) {
    const std::string filler = mnt + "/filler";
    FILE* f = fopen(filler.c_str(), "wb");
    std::string block(4096, 'f');
    while (fwrite(block.data(), 1, block.size(), f) == block.size() && fflush(f) == 0) {
    }
    fclose(f);
    auto size = fs::file_size(filler);
    fs::resize_file(filler, size > keep ? size - keep : 0);
  }
  std::string mnt;
  bool mounted = false;
};

TEST_F(BackupFullDisk, CopyThatDoesNotFitFallsBackAndLeavesTheStoreAsItWas) {
  const std::string store = mnt + "/store";
  fs::create_directories(store);
  spit(store + "/owner.json", "{}");
  set_backup_dir(store);
  const std::string old = file("old.html", "old");
  ok("backup_file", {{"path", old}});
  const std::string index = slurp(store + "/index.jsonl");

  const std::string big = file("big.html", std::string(400 * 1024, 'b'));
  fill_leaving(0);
  Json r = ok("backup_file", {{"path", big}});
  EXPECT_EQ(r["store"], "local");
  EXPECT_NE(std::string(r["warn"]).find("(os error 28)"), std::string::npos) << r.dump();
  EXPECT_EQ(slurp(store + "/index.jsonl"), index);
  EXPECT_EQ(tree(store).size(), 4u);  // owner.json, index, its lock, the old copy: no torn copy
  EXPECT_EQ(slurp(big), std::string(400 * 1024, 'b'));
}

TEST_F(BackupFullDisk, IndexLineThatDoesNotFitIsCutBackOff) {
  const std::string store = mnt + "/store";
  fs::create_directories(store);
  spit(store + "/owner.json", "{}");
  set_backup_dir(store);
  // An index that ends just short of a page boundary: the next line needs a
  // new page, which the full disk cannot give, so the write is short.
  std::string index;
  while (index.size() < 4000) index += Json{{"file", "x\\y"}, {"t", 1}, {"pad", "p"}}.dump() + "\n";
  spit(store + "/index.jsonl", index);
  fill_leaving(4096);  // one page: enough for the small copy only
  const std::string doc = file("small.html", "tiny");
  Json r = ok("backup_file", {{"path", doc}});
  EXPECT_EQ(r["store"], "local") << r.dump();
  EXPECT_EQ(slurp(store + "/index.jsonl"), index);
  EXPECT_EQ(slurp(doc), "tiny");
}

TEST_F(BackupFullDisk, NoStoreLeftReportsTheError) {
  setenv("APPDATA", (mnt + "/appdata").c_str(), 1);
  const std::string doc = file("d.html", std::string(300 * 1024, 'd'));
  std::string e = err("backup_file", {{"path", doc}});
  EXPECT_NE(e.find("(os error 28)"), std::string::npos) << e;
  EXPECT_EQ(slurp(doc), std::string(300 * 1024, 'd'));
  EXPECT_FALSE(fs::exists(app_data_dir() + "/backup/index.jsonl"));
}

}  // namespace
}  // namespace zvx::backup::testing
