// The path family of the shell's built-in commands.
#include "platform/builtin_path.h"

#include <gtest/gtest.h>

#include <map>

namespace bp = zvx::builtin_path;

// Holds the path helpers to exact strings: splitting, normalizing, joining and resolving first,
// then the lookup of well-known folders. The text operations run through a table whose rows are
// each put to four functions, with the input printed on failure to name the row. The folder lookup
// gets its environment and its files through two callbacks, backed here by in-memory maps, so the
// machine's own settings don't reach the results.
TEST(BuiltinPath, TextOperations) {
  struct Case {
    const char* path;
    const char* base;
    const char* dir;
    const char* ext;
    const char* normal;
  };
  // Splitting works on the text as given, while normalize also resolves dots: "a/.." has the base
  // ".." and the directory "a", yet normalizes to ".". A ".." that nothing precedes stays in a
  // relative path and vanishes at the root, so "../../x" is kept and "/../x" becomes "/x".
  const Case cases[] = {
      {"/home/u/doc.html", "doc.html", "/home/u", "html", "/home/u/doc.html"},
      {"doc.tar.gz", "doc.tar.gz", ".", "gz", "doc.tar.gz"},
      {"/home/u/", "u", "/home", "", "/home/u"},
      {".bashrc", ".bashrc", ".", "", ".bashrc"},
      {"/", "", "/", "", "/"},
      {"/a/./b//c/../d", "d", "/a/./b//c/..", "", "/a/b/d"},
      {"../../x", "x", "../..", "", "../../x"},
      {"/../x", "x", "/..", "", "/x"},
      {"a/..", "..", "a", "", "."},
      {"", "", ".", "", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bp::basename(c.path), c.base) << c.path;
    EXPECT_EQ(bp::dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(bp::extname(c.path), c.ext) << c.path;
    EXPECT_EQ(bp::normalize(c.path), c.normal) << c.path;
  }
  EXPECT_EQ(bp::basename("/x/report.html", ".html"), "report");
  EXPECT_EQ(bp::basename("/x/.html", ".html"), ".html");  // the whole name is never cut away
  EXPECT_TRUE(bp::is_absolute("/x"));
  EXPECT_FALSE(bp::is_absolute("x/y"));
  EXPECT_FALSE(bp::is_absolute(""));
}

TEST(BuiltinPath, JoinAndResolve) {
  // The parts are joined and then normalized: "a/b/../c" loses "b" to the "..".
  EXPECT_EQ(bp::join({"a", "b/", "../c"}), "a/c");
  EXPECT_EQ(bp::join({"/srv", "www", "/etc", "x"}), "/etc/x");  // an absolute part restarts
  EXPECT_EQ(bp::join({}), ".");
  EXPECT_EQ(bp::join({"", "a", ""}), "a");
  // The second argument is the starting directory, so this walks /home/u/a/../b. An absolute part,
  // as in the next check, discards it.
  EXPECT_EQ(bp::resolve({"a", "../b"}, "/home/u"), "/home/u/b");
  EXPECT_EQ(bp::resolve({"/tmp", "x"}, "/home/u"), "/tmp/x");
  EXPECT_EQ(bp::resolve({}, "/home/u"), "/home/u");
}

TEST(BuiltinPath, WellKnownFoldersFollowTheXdgRules) {
  std::map<std::string, std::string> env = {{"HOME", "/home/u"}, {"XDG_CACHE_HOME", "/var/cache/u"},
                                            {"XDG_DATA_HOME", "relative/ignored"}, {"TMPDIR", "/scratch/"}};
  // Found under $HOME/.config because XDG_CONFIG_HOME is unset. The entries cover a trailing
  // slash, a relative value, an indented line, a repeated key, and "$HOMEmusic", which must not be
  // read as $HOME followed by "music".
  std::map<std::string, std::string> files = {
      {"/home/u/.config/user-dirs.dirs",
       "# written by xdg-user-dirs-update\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/文書\"\n"
       "XDG_DOWNLOAD_DIR=\"/mnt/dl/\"\n"
       "XDG_PICTURES_DIR=\"pictures-not-absolute\"\n"
       "XDG_MUSIC_DIR=\"$HOMEmusic\"\n"
       "  XDG_VIDEOS_DIR=\"$HOME/v1\"\n"
       "XDG_VIDEOS_DIR=\"$HOME/v2\"\n"}};
  auto lookup = [&](const std::string& k) -> std::optional<std::string> {
    auto it = env.find(k);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  auto read = [&](const std::string& p) -> std::optional<std::string> {
    auto it = files.find(p);
    return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  const std::pair<const char*, const char*> cases[] = {
      {"home", "/home/u"},
      {"config", "/home/u/.config"},
      {"data", "/home/u/.local/share"},  // a relative XDG value is ignored
      {"cache", "/var/cache/u"},
      {"temp", "/scratch"},
      {"appConfig", "/home/u/.config/app.id"},
      {"appCache", "/var/cache/u/app.id"},
      {"appLog", "/home/u/.local/state/app.id/logs"},
      {"document", "/home/u/文書"},
      {"download", "/mnt/dl"},
      {"video", "/home/u/v2"},  // the last assignment wins
      {"desktop", "/home/u/Desktop"},
      {"executable", "/opt/z/bin"},
  };
  for (const auto& [name, want] : cases) {
    auto got = bp::well_known_folder(name, "app.id", "/opt/z/bin", lookup, read);
    // Has to stop the test here, since the next line dereferences the optional.
    ASSERT_TRUE(got.has_value()) << name;
    EXPECT_EQ(*got, want) << name;
  }
  // An unusable or absent entry gives no folder for these names, whereas "desktop" above falls
  // back to $HOME/Desktop.
  for (const char* none : {"picture", "audio", "public", "runtime", "nonsense"})
    EXPECT_FALSE(bp::well_known_folder(none, "app.id", "/opt/z/bin", lookup, read).has_value()) << none;
  EXPECT_EQ(bp::folder_name_of_number(6), "document");
  EXPECT_EQ(bp::folder_name_of_number(21), "home");
  EXPECT_FALSE(bp::folder_name_of_number(0).has_value());
  EXPECT_FALSE(bp::folder_name_of_number(99).has_value());
}
