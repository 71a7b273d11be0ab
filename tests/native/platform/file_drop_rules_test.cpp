// Which drags the main window's drop target takes, and the paths of a
// text/uri-list.
#include "platform/gtk/file_drop_rules.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "core/path_text.h"

namespace zvx {
namespace {

// Covers the two steps that decide on a drag. The first look goes only by where the drag began and
// which target names it offers: a foreign drag with text/uri-list is probed, while the page's own
// drags stay with the page even when they offer one. The second step reads the list itself,
// returning local paths in order and whether the list held nothing but local files.
TEST(FileDropRules, FirstLook) {
  struct Case {
    const char* what;
    bool ours;
    std::vector<std::string> targets;
    DragClaim want;
  };
  const std::vector<Case> cases = {
      {"file manager", false, {"x-special/gnome-icon-list", "text/uri-list", "UTF8_STRING"}, DragClaim::Probe},
      {"only a URI list", false, {"text/uri-list"}, DragClaim::Probe},
      {"text from an editor", false, {"UTF8_STRING", "text/plain", "text/plain;charset=utf-8"}, DragClaim::Page},
      {"HTML from a browser", false, {"text/html", "text/plain"}, DragClaim::Page},
      {"the page's own drag", true, {"text/html", "text/uri-list", "_NETSCAPE_URL"}, DragClaim::Page},
      {"nothing offered", false, {}, DragClaim::Page},
  };
  for (const auto& c : cases) EXPECT_EQ(first_look(c.ours, c.targets), c.want) << c.what;
}

TEST(FileDropRules, PathsOfUriList) {
  // Read at run time because a file URI that names this machine counts as local, while one naming
  // another host gives no path.
  std::string host = g_get_host_name();
  struct Case {
    std::string what, list;
    std::vector<std::string> paths;
    bool only_files;
  };
  // Paths and the flag are independent: a file among links still yields its path, but only_files
  // turns false. Comments and blank lines don't affect the flag, yet a list without a single file
  // reports false as well.
  const std::vector<Case> cases = {
      {"one file, CRLF", "file:///home/u/dropped.html\r\n", {"/home/u/dropped.html"}, true},
      {"three files in order, LF, no last newline", "file:///a/1.html\nfile:///a/2.png\nfile:///a/3%20x.md",
       {"/a/1.html", "/a/2.png", "/a/3 x.md"}, true},
      {"escaped Japanese name", "file:///d/%E6%A1%88%E5%86%85.md\r\n", {"/d/案内.md"}, true},
      {"comments and blank lines", "# from a file manager\r\n\r\nfile:///x/a.png\r\n", {"/x/a.png"}, true},
      {"localhost and this host", "file://localhost/p/a.md\r\nfile://" + host + "/p/b.md\r\n", {"/p/a.md", "/p/b.md"}, true},
      {"a link from a browser", "https://example.com/page.html\r\n", {}, false},
      {"a file among links", "file:///a/1.html\r\nhttps://example.com/\r\n", {"/a/1.html"}, false},
      {"a file on another machine", "file://fileserver.example/share/a.html\r\n", {}, false},
      {"nothing", "", {}, false},
      {"only comments", "# nothing\r\n", {}, false},
  };
  for (const auto& c : cases) {
    UriListPaths got = paths_of_uri_list(c.list);
    EXPECT_EQ(got.paths, c.paths) << c.what;
    EXPECT_EQ(got.only_files, c.only_files) << c.what;
  }
}

TEST(FileDropRules, NameThatIsNotUtf8TravelsInThePageForm) {
  // A Latin-1 "café.html": the page gets the reversible form, which comes
  // back as the file's own bytes.
  UriListPaths got = paths_of_uri_list("file:///d/caf%E9.html\r\n");
  // Must end the test on failure, because the lines below index the first path.
  ASSERT_EQ(got.paths.size(), 1u);
  EXPECT_TRUE(got.only_files);
  EXPECT_TRUE(has_path_escapes(got.paths[0]));
  // The lone byte E9 is not valid UTF-8, so the round trip has to restore that byte rather than a
  // replacement character.
  EXPECT_EQ(path_from_page(got.paths[0]), "/d/caf\xE9.html");
}

}  // namespace
}  // namespace zvx
