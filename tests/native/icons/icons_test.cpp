// The icon definition file lookup: candidate order, what counts as found,
// and the not-found message with its log line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/maintenance_log.h"
#include "icons/icon_sprites.h"
#include "icons/resources.h"
#include "test_dir.h"

namespace zvx {
namespace {

using test::EnvVar;
using test::file_bytes;
using test::put_file;
using test::TestDir;

// The answer depends on where a path ends up once links and dot segments are resolved, not on how
// it is spelled. That is why a link from outside to an installed file counts, and a link inside
// the installation to an outside file does not.
TEST(IconsInstalledResource, InsideTheInstallationOnly) {
  TestDir dir;
  const std::string p = dir / "usr";
  put_file(p + "/bin/zentrivox", "");
  put_file(p + "/share/zentrivox/manual/00_index.html", "m");
  put_file(p + "/bin/templates/a/t.html", "t");       // a pack extracted beside the executable
  put_file(p + "/share/zentrivox2/manual/x.html", "x");  // a neighbour whose name starts alike
  put_file(p + "/../manual/dev.html", "d");             // the development tree's own folder
  put_file(dir / "own.html", "o");
  ::symlink((p + "/share/zentrivox/manual/00_index.html").c_str(), (dir / "link-in.html").c_str());
  ::symlink((dir / "own.html").c_str(), (p + "/share/zentrivox/manual/link-out.html").c_str());
  // This is the folder of the executable, from which the installation's own folders are derived.
  const std::string bin = p + "/bin";
  const struct {
    std::string path;
    bool installed;
  } cases[] = {
      {p + "/share/zentrivox/manual/00_index.html", true},
      {p + "/bin/../share/zentrivox/./manual/00_index.html", true},
      {dir / "link-in.html", true},  // a link to an installed file
      {p + "/bin/templates/a/t.html", true},
      {p + "/share/zentrivox/manual/link-out.html", false},  // a link out of it
      {p + "/share/zentrivox2/manual/x.html", false},
      {p + "/share/zentrivox/manual/missing.html", false},
      {p + "/../manual/dev.html", false},
      {dir / "own.html", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_installed_resource_for(c.path, bin), c.installed) << c.path;
  // With "." as the executable's folder its place is unknown, so even a file that really is
  // installed does not count.
  EXPECT_FALSE(is_installed_resource_for(p + "/share/zentrivox/manual/00_index.html", "."));
}

TEST(IconsResourceCandidates, OrderAndUnknownExecutable) {
  // The candidates are compared as text and keep their ".." segments. From /opt/app/bin they lead,
  // in order, to /opt/illust, /opt/app/share/zentrivox/illust and /opt/app/bin/illust.
  EXPECT_EQ(resource_candidates_for("illust", "/opt/app/bin"),
            (std::vector<std::string>{"/opt/app/bin/../../illust", "/opt/app/bin/../share/zentrivox/illust",
                                      "/opt/app/bin/illust"}));
  // An unknown folder yields no candidates at all; paths built on "." would depend on the working
  // folder.
  EXPECT_TRUE(resource_candidates_for("illust", ".").empty());
  EXPECT_TRUE(resource_candidates_for("illust", "").empty());
}

TEST(IconsLoadSprites, FirstReadableCandidateWins) {
  TestDir d;
  const std::string a = d / "a", b = d / "b", c = d / "c";
  // The name exists here but cannot be read as a file, so a lookup that stopped at the first
  // existing name would fail instead of moving on to b.
  std::filesystem::create_directories(a + "/icon-sprites.html");  // a folder of that name
  put_file(b + "/icon-sprites.html", "<div class=\"cd-icon-sprites\">\xe2\x98\x85</div>");
  put_file(c + "/icon-sprites.html", "later");
  Result<Json> r = load_icon_sprites({a, b, c});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), "<div class=\"cd-icon-sprites\">\xe2\x98\x85</div>");
}

TEST(IconsLoadSprites, NotFoundListsEveryPathAndLogs) {
  TestDir d;
  // The log goes below TMPDIR. A folder of its own means the log starts out empty, which the
  // whole-file comparison at the end relies on.
  EnvVar tmp("TMPDIR", d.path().c_str());
  const std::string bad = d / "bad", missing = d / "missing", locked = d / "locked";
  // The byte E9 announces a three-byte character, but the file ends there. A candidate that is not
  // valid UTF-8 is passed over like a missing one.
  put_file(bad + "/icon-sprites.html", "caf\xe9");  // Latin-1, not UTF-8
  put_file(locked + "/icon-sprites.html", "x");
  ::chmod((locked + "/icon-sprites.html").c_str(), 0);
  const bool root = ::geteuid() == 0;  // root reads a file without permissions

  Result<Json> r = load_icon_sprites({bad, missing, bad, root ? missing : locked});
  ASSERT_FALSE(r.ok());
  const std::string last = root ? missing : locked;
  // The message lists the full file path of every candidate in search order, without saying why
  // each one failed.
  const std::string want = "icon-sprites.html が見つかりません（探索: " + bad + "/icon-sprites.html / " + missing +
                           "/icon-sprites.html / " + bad + "/icon-sprites.html / " + last + "/icon-sprites.html）";
  EXPECT_EQ(r.error(), want);  // the same folder twice is listed twice
  // One failed lookup writes a single log line, not one for each candidate.
  EXPECT_EQ(file_bytes(maintenance_log_path()), "ICONS ERR " + want + "\n");
}

TEST(IconsLoadSprites, NoCandidates) {
  TestDir d;
  EnvVar tmp("TMPDIR", d.path().c_str());
  // An empty list is an ordinary failure with nothing between the colon and the closing bracket.
  Result<Json> r = load_icon_sprites({});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "icon-sprites.html が見つかりません（探索: ）");
}

}  // namespace
}  // namespace zvx
