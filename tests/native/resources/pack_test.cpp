// Packing the resource pack: deterministic archives, entry order and names,
// and the PC-information check that refuses to pack.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>

#include "core/maintenance_log.h"
#include "core/read_file.h"
#include "resources/extract.h"
#include "resources/pack.h"
#include "resources/pcinfo.h"
#include "test_dir.h"

namespace zvx::resources {
namespace {

namespace fs = std::filesystem;
using test::EnvVar;
using test::file_bytes;
using test::put_file;
using test::TestDir;

// Each case gives a line, the user name to look for and the expected kind. An empty kind means the
// line is no finding.
TEST(PcInfo, KindOfOneLine) {
  struct Case { const char* line; const char* user; const char* kind; };
  const Case cases[] = {
      {"Install to C:\\Tools", "", "drive-abs-path"},
      {"C:/x", "", "drive-abs-path"},
      {"path (d:\\work)", "", "drive-abs-path"},
      {"see https://example.com/a/b", "", ""},
      {"xs:/schema", "", ""},
      {"C:", "", ""},
      {"both C:/x and /home/me", "", "drive-abs-path"},
      {"/home/me/notes", "", "user-home-path"},
      {"C\\USERS\\someone", "", "user-home-path"},
      {"from /Users/me", "", "user-home-path"},
      {"in Temp\\Claude\\x", "", "dev-tree"},
      {"my /Skills/ dir", "", "dev-tree"},
      {"a\\development\\b", "", "dev-tree"},
      {"see builder-notes", "builder", "username"},
      {"see bo-notes", "bo", ""},
      {"by builder, builder@host", "builder", "username"},
      {"C\\x\\builder\\y", "builder", "username"},
      {"under /srv/root/x", "root", "username"},
      {":root{--accent:#c00}", "root", ""},
      {"html::root, .root, #root", "root", ""},
      {".box{display:flow-root}", "root", ""},
      {"color:var(--root-bg)", "root", ""},
      {"buildermatic rebuilder", "builder", ""},
      {"author: builder", "builder", "username"},
      {"作成者 builder", "builder", "username"},
      {"~builder/.config", "builder", "username"},
      {"function (root, withSelf) { if (!root) return root.x; }", "root", ""},
      {"the builder said", "builder", ""},
      {"nothing here", "builder", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pc_info_kind(c.line, c.user), c.kind) << c.line;
}

TEST(PcInfo, UserNameFromTheEnvironment) {
  {
    // With both variables set, USERNAME wins, and the result is in lower case. The block ends the
    // life of this pair before the next one is set.
    EnvVar a("USERNAME", "Builder"), b("USER", "other");
    EXPECT_EQ(pc_info_user(), "builder");
  }
  // A null value stands for an unset variable, which makes the lookup go on to USER.
  EnvVar a("USERNAME", nullptr), b("USER", "Fallback");
  EXPECT_EQ(pc_info_user(), "fallback");
}

TEST(PcInfo, FindingsNameTheFileLineAndTrimmedText) {
  TestDir dir;
  put_file(dir / "SKILL.md", "ok\r\n  Install to C:\\Tools  \r\nok\r\n");
  // The home path lies behind 200 filler characters. It must still be found, although the reported
  // text is cut to 120 characters: the 3 of "// " and 117 times "y". So the search has to see the
  // full line, and the cut comes afterwards.
  put_file(dir / "sub/a.js", "x\n// " + std::string(200, 'y') + " /home/u\n");
  // Neither of these two files may give a finding, though both contain a drive path: one is an
  // image, the other is not valid UTF-8.
  put_file(dir / "img.png", "C:\\inside a binary");
  put_file(dir / "bad.txt", "C:\\x \xff\xfe");
  auto found = scan_pc_info(dir.path(), "");
  // Sorting makes the comparison independent of the order in which the scan visits the files.
  std::sort(found.begin(), found.end());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], "[drive-abs-path] SKILL.md:2: Install to C:\\Tools");
  EXPECT_EQ(found[1], "[user-home-path] sub/a.js:2: // " + std::string(117, 'y'));
  EXPECT_TRUE(scan_pc_info(dir / "missing", "").empty());
}

// Builds a source tree with ten files in the five resource folders. The archive goes to a separate
// folder, so packing cannot pick up its own output, and TMPDIR sends the log to a third one.
class Pack : public ::testing::Test {
 protected:
  Pack() : tmp_env_("TMPDIR", tmp.path().c_str()) {
    put_file(src / "templates/業務/b.html", "<p>b</p>");
    put_file(src / "templates/業務/a.html", "<p>a</p>");
    put_file(src / "templates/業務/_manifest.json", "{}");
    put_file(src / "templates/業務/x/1.html", "x1");
    put_file(src / "templates/業務/y/1.html", "y1");
    put_file(src / "templates/logo.png", std::string("\x89PNG C:\\not scanned", 19));
    put_file(src / "illust/icon-sprites.html", "<div></div>");
    put_file(src / "zentrivo/SKILL.md", "# skill\n");
    put_file(src / "zentrivo_compact/SKILL.md", "# compact\n");
    put_file(src / "manual/00_index.html", "<a href=\"../x\">x</a>");
    // An empty folder gets no entry in the archive, so it must not show up in the names or the
    // count.
    fs::create_directories(src / "manual/empty");
  }
  std::string log() const { return file_bytes(maintenance_log_path()); }
  // Returns the names in stored order, which is what the order test needs. If the archive cannot
  // be opened the list is empty, and the comparison fails instead of crashing.
  std::vector<std::string> entries(const std::string& zip) {
    std::vector<std::string> names;
    int err = 0;
    zip_t* z = zip_open(zip.c_str(), ZIP_RDONLY, &err);
    if (!z) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.push_back(zip_get_name(z, i, 0));
    zip_discard(z);
    return names;
  }

  TestDir tmp, src, out;
  EnvVar tmp_env_;
};

TEST_F(Pack, TwiceGivesTheSameBytesInAFixedOrder) {
  const std::string zip = out / "resources.zip";
  ASSERT_EQ(pack_resources_from(src.path(), zip, ""), kPackOk) << log();
  const std::string first = file_bytes(zip);
  // A changed time and changed permissions must not reach the archive, or the second pack would
  // differ from the first although the contents are the same.
  fs::last_write_time(src / "templates/業務/a.html", fs::file_time_type::clock::now() - std::chrono::hours(30));
  fs::permissions(src / "manual/00_index.html", fs::perms::owner_all);
  ASSERT_EQ(pack_resources_from(src.path(), zip, ""), kPackOk);
  EXPECT_EQ(file_bytes(zip), first);
  // The five folders come in a fixed sequence. Inside a folder the files come first in ascending
  // order, then the subfolders, here with y before x. Anyone changing the directory walk has to
  // keep this order, because it is part of the archive's bytes.
  EXPECT_EQ(entries(zip), (std::vector<std::string>{
                              "templates/logo.png", "templates/業務/_manifest.json", "templates/業務/a.html",
                              "templates/業務/b.html", "templates/業務/y/1.html", "templates/業務/x/1.html",
                              "illust/icon-sprites.html", "zentrivo/SKILL.md", "zentrivo_compact/SKILL.md",
                              "manual/00_index.html"}));
  const std::string line =
      "PACK OK files=10 out=" + zip + " (templates+illust+zentrivo+zentrivo_compact+manual)\n";
  // The text file beside the archive holds the last result alone, while the log keeps the lines of
  // both runs. That is why the log is only checked at its end.
  EXPECT_EQ(file_bytes(zip + ".txt"), line);
  EXPECT_TRUE(log().ends_with(line));
}

TEST_F(Pack, TheArchiveExtractsToTheSameTree) {
  const std::string zip = out / "resources.zip";
  ASSERT_EQ(pack_resources_from(src.path(), zip, ""), kPackOk);
  auto n = extract_resources_zip(zip, out / "x");
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 10u);
  EXPECT_EQ(file_bytes(out / "x/templates/logo.png"), file_bytes(src / "templates/logo.png"));
  EXPECT_EQ(file_bytes(out / "x/templates/業務/y/1.html"), "y1");
  int err = 0;
  zip_t* z = zip_open(zip.c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(z, nullptr);
  zip_stat_t st;
  ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
  EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
  zip_uint8_t opsys;
  zip_uint32_t attr;
  ASSERT_EQ(zip_file_get_external_attributes(z, 0, 0, &opsys, &attr), 0);
  // The upper 16 bits hold the Unix mode, and the mask drops the file type. Entries carry 0644
  // whatever permissions the source file has.
  EXPECT_EQ((attr >> 16) & 0777, 0644u);
  zip_discard(z);
}

TEST_F(Pack, PersonalInformationRefusesAndKeepsTheOldArchive) {
  const std::string zip = out / "resources.zip";
  put_file(zip, "old archive");
  put_file(src / "zentrivo/notes.md", "ok\nsee C:\\Users\\builder\\x\n");
  std::string many;
  // These 72 lines and the one in notes.md make the 73 findings in the heading.
  for (int i = 0; i < 72; ++i) many += "/home/u" + std::to_string(i) + "\n";
  put_file(src / "zentrivo/many.txt", many);
  put_file(src / "zentrivo_compact/SKILL.md", "C:\\never looked at\n");
  EXPECT_EQ(pack_resources_from(src.path(), zip, "builder"), kPackPcInfo);
  EXPECT_EQ(file_bytes(zip), "old archive");
  const std::string report = file_bytes(zip + ".txt");
  EXPECT_TRUE(report.starts_with("PCINFO ERR zentrivo にPC固有情報の疑い 73 件（zip は作りません）:\n")) << report;
  EXPECT_NE(report.find("  [drive-abs-path] notes.md:2: see C:\\Users\\builder\\x\n"), std::string::npos);
  EXPECT_NE(report.find("  [user-home-path] many.txt:1: /home/u0\n"), std::string::npos);
  // The heading gives the full count, but the report stops at 51 lines: the heading and 50 more.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 51);
  // The check ends with the first folder that has findings. zentrivo_compact comes after zentrivo,
  // so its drive path is not reported.
  EXPECT_EQ(report.find("compact"), std::string::npos);
  EXPECT_EQ(log(), report);
}

TEST_F(Pack, AMissingSourceFolderEndsTheRunWithoutAnArchive) {
  // The other four folders are complete, but one missing folder is enough to refuse the pack. A
  // partial archive is not an option.
  fs::remove_all(src / "manual");
  const std::string zip = out / "r.zip";
  EXPECT_EQ(pack_resources_from(src.path(), zip, ""), kPackFailed);
  EXPECT_FALSE(fs::exists(zip));
  EXPECT_EQ(file_bytes(zip + ".txt"),
            "PACK ERR フォルダがありません: " + src / "manual" + " (out=" + zip + ")\n");
}

TEST_F(Pack, AnUnreadableFileKeepsTheOldArchive) {
  const std::string zip = out / "r.zip";
  put_file(zip, "old");
  // The directory listing shows the link, but opening it fails because its target does not exist.
  // Such an entry is an error and not something to leave out silently.
  fs::create_symlink(src / "gone.html", src / "illust/dangling.html");
  EXPECT_EQ(pack_resources_from(src.path(), zip, ""), kPackFailed);
  EXPECT_EQ(file_bytes(zip), "old");
  EXPECT_EQ(file_bytes(zip + ".txt"), "PACK ERR 読取失敗 " + src / "illust/dangling.html" +
                                          ": そのようなファイルやディレクトリはありません (os error 2) (out=" + zip + ")\n");
}

// A FIFO among the resources is refused at once instead of waiting for a
// writer, and the old archive stays.
TEST_F(Pack, AFifoAmongTheResourcesKeepsTheOldArchive) {
  const std::string zip = out / "r.zip";
  put_file(zip, "old");
  test::plant_fifo(src / "templates/業務/pipe.html");
  // If the packer opened the pipe in the ordinary blocking way, this call would hang, as no writer
  // ever comes.
  EXPECT_EQ(pack_resources_from(src.path(), zip, ""), kPackFailed);
  EXPECT_EQ(file_bytes(zip), "old");
  EXPECT_EQ(file_bytes(zip + ".txt"), "PACK ERR 読取失敗 " + src / "templates/業務/pipe.html" + ": " +
                                          kNotRegularFile + " (out=" + zip + ")\n");
}

// Packing as root without USERNAME or USER: the account name "root" is no
// finding in stylesheet syntax, but still is one in a path.
TEST_F(Pack, TheAccountNameRootIsNoFindingInStylesheets) {
  {
    EnvVar a("USERNAME", nullptr), b("USER", nullptr);
    // With both variables unset the name comes from the account, so the result can only be
    // predicted when the test runs as root. The calls below pass "root" themselves and work under
    // any account.
    if (::geteuid() == 0) EXPECT_EQ(pc_info_user(), "root");
  }
  // These are the places where "root" is ordinary syntax: a pseudo-class, part of a custom
  // property, a display value, a class and an id. The script adds it as a parameter name.
  put_file(src / "zentrivo/assets/base.css",
           ":root{--accent:#c00;--root-gap:4px}\nhtml:root .box{display:flow-root}\n.root,#root{margin:0}\n");
  put_file(src / "zentrivo/assets/copy.js", "R.copy = function (root) { if (!root) return ''; return root.nodeType; };\n");
  const std::string zip = out / "r.zip";
  EXPECT_EQ(pack_resources_from(src.path(), zip, "root"), kPackOk) << file_bytes(zip + ".txt");
  // This file is the only change between the two packs, so it alone turns success into a refusal.
  // The report names it relative to the zentrivo folder, not to the source root.
  put_file(src / "zentrivo/notes.md", "copied from /srv/root/skill\n");
  EXPECT_EQ(pack_resources_from(src.path(), zip, "root"), kPackPcInfo);
  EXPECT_NE(file_bytes(zip + ".txt").find("[username] notes.md:1: copied from /srv/root/skill"), std::string::npos)
      << file_bytes(zip + ".txt");
}

}  // namespace
}  // namespace zvx::resources
