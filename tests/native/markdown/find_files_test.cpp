/*
 * Builds small folder trees in temporary directories, has find_files walk them and checks the JSON
 * reply: a files array with name, path and size, and a truncated flag. Most tests go through run,
 * which reports an error result as a failure, and many then reduce the reply to its file names in
 * reply order. Tests of refused or unreadable folders call find_files directly, because there the
 * error text is what counts. Each test makes its own folder, so none depends on another's files.
 */
#include "markdown/find_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <string>
#include <vector>

#include "core/os_error.h"
#include "core/path_text.h"
#include "test_dir.h"

namespace zvx {
namespace {

using test::put_file;
using test::TestDir;

// The expectation does not stop the test, so an error gives an empty Json here instead of reading
// a value that is not there. Leaving out exts or limit passes nullopt, which is not the same as an
// empty list or 0.
Json run(const std::string& dir, bool recursive = false, std::optional<std::vector<std::string>> exts = std::nullopt,
         std::optional<std::uint64_t> limit = std::nullopt) {
  Result<Json> r = find_files({dir, recursive, std::move(exts), limit});
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? *r : Json();
}

std::vector<std::string> names(const Json& reply) {
  std::vector<std::string> out;
  for (const Json& f : reply.at("files")) out.push_back(f.at("name").get<std::string>());
  return out;
}

// "..HTML" is reduced to "html" before comparing. Only the last extension counts, so d.html.bak is
// out, and the bare name .html is treated as having none.
TEST(FindFiles, ExtensionsLoseLeadingDotsAndCase) {
  TestDir d;
  for (const char* n : {"a.html", "b.HTM", "c.Html", "d.html.bak", ".html", "e", "f.txt"}) put_file(d / n, "x");
  Json r = run(d.path(), false, std::vector<std::string>{"..HTML", "htm"});
  EXPECT_EQ(names(r), (std::vector<std::string>{"a.html", "b.HTM", "c.Html"}));
  EXPECT_FALSE(r.at("truncated").get<bool>());
}

TEST(FindFiles, DefaultsToHtmlAndHtmAndAnEmptyListMatchesNothing) {
  TestDir d;
  for (const char* n : {"a.html", "b.htm", "c.md"}) put_file(d / n, "x");
  EXPECT_EQ(names(run(d.path())), (std::vector<std::string>{"a.html", "b.htm"}));
  EXPECT_TRUE(run(d.path(), false, std::vector<std::string>{}).at("files").empty());
}

// By bytes "B" (0x42) would come before "a" (0x61); comparing lower-cased paths puts a.html first
// while the reply keeps the spelling on disk.
TEST(FindFiles, ReplyHasPathNameSizeSortedByLowerCasedPath) {
  TestDir d;
  put_file(d / "B.html", "12345");
  put_file(d / "a.html", "");
  Json r = run(d.path());
  EXPECT_EQ(r.dump(), Json({{"files",
                             {{{"name", "a.html"}, {"path", d / "a.html"}, {"size", 0}},
                              {{"name", "B.html"}, {"path", d / "B.html"}, {"size", 5}}}},
                            {"truncated", false}})
                          .dump());
  EXPECT_EQ(r.dump().find("\"files\""), 1u) << "keys in alphabetical order";
}

TEST(FindFiles, RecursiveOnlyWhenAsked) {
  TestDir d;
  put_file(d / "top.html", "x");
  put_file(d / "sub/inner.html", "x");
  put_file(d / "sub/deeper/z.html", "x");
  EXPECT_EQ(names(run(d.path())), (std::vector<std::string>{"top.html"}));
  // Sorting goes by the whole path, not by name or depth: "sub/deeper" is before "sub/inner", and
  // both are before "top".
  Json r = run(d.path(), true);
  ASSERT_EQ(r.at("files").size(), 3u);
  EXPECT_EQ(r.at("files")[0].at("path"), d / "sub/deeper/z.html");
  EXPECT_EQ(r.at("files")[1].at("path"), d / "sub/inner.html");
  EXPECT_EQ(r.at("files")[2].at("path"), d / "top.html");
}

// A limit of 0 is raised to 1. Reaching the limit is not yet truncation: the flag is set only once
// a further match, here b.html, has to be left out.
TEST(FindFiles, LimitZeroCountsAsOneAndMarksTruncation) {
  TestDir d;
  put_file(d / "a.html", "x");
  Json one = run(d.path(), false, std::nullopt, 0);
  EXPECT_EQ(one.at("files").size(), 1u);
  EXPECT_FALSE(one.at("truncated").get<bool>()) << "nothing was left out";
  put_file(d / "b.html", "x");
  Json two = run(d.path(), false, std::nullopt, 0);
  EXPECT_EQ(two.at("files").size(), 1u);
  EXPECT_TRUE(two.at("truncated").get<bool>());
}

TEST(FindFiles, TruncationKeepsTheWalkOrder) {
  // The folder's own files come first, then subfolders in ascending order.
  TestDir d;
  put_file(d / "z.html", "x");
  put_file(d / "B/b.html", "x");
  put_file(d / "a/a.html", "x");
  // The walk takes z.html and then a/a.html, and the limit of 2 is reached before B. Only what was
  // kept is sorted, which puts a.html first. Sorting before the cut would have kept a/a.html and
  // B/b.html and lost z.html.
  Json r = run(d.path(), true, std::nullopt, 2);
  EXPECT_EQ(names(r), (std::vector<std::string>{"a.html", "z.html"}));
  EXPECT_TRUE(r.at("truncated").get<bool>());
}

TEST(FindFiles, SearchesSixteenLevelsDownAndNoFurther) {
  TestDir d;
  std::string p = d.path();
  // p grows by one folder each turn, so atN.html lies N folders below the start, and p ends as the
  // folder of level 17.
  for (int level = 1; level <= 17; ++level) {
    p += "/l" + std::to_string(level);
    put_file(p + "/at" + std::to_string(level) + ".html", "x");
  }
  Json r = run(d.path(), true);
  std::vector<std::string> got = names(r);
  EXPECT_EQ(got.size(), 16u);
  EXPECT_NE(std::find(got.begin(), got.end(), "at16.html"), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), "at17.html"), got.end());
  // No limit was given, so the flag comes from the depth alone: a folder left unsearched also
  // counts as truncation.
  EXPECT_TRUE(r.at("truncated").get<bool>());

  std::filesystem::remove_all(p);   // level 17 gone: nothing is cut any more
  EXPECT_FALSE(run(d.path(), true).at("truncated").get<bool>());
}

TEST(FindFiles, RejectsWhatIsNotAFolder) {
  TestDir d;
  put_file(d / "file.html", "x");
  for (const std::string& dir : {d / "file.html", d / "missing"}) {
    Result<Json> r = find_files({dir});
    ASSERT_FALSE(r.ok()) << dir;
    EXPECT_EQ(r.error(), "フォルダではありません: " + dir);
  }
  // No folder at all is no absolute path either.
  Result<Json> r = find_files({std::string()});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), std::string(": ") + kNotAbsolutePath);
}

// Without noticing that a link leads back to a folder already walked, ten links at each of sixteen
// levels would mean about 10^16 paths. A link skipped for this reason does not count as
// truncation.
TEST(FindFiles, FolderWithTenLinksToItselfIsWalkedOnce) {
  TestDir d;
  put_file(d / "doc.html", "x");
  for (int i = 0; i < 10; ++i) ASSERT_EQ(::symlink(".", (d / ("self" + std::to_string(i))).c_str()), 0);
  Json r = run(d.path(), true);
  EXPECT_EQ(names(r), (std::vector<std::string>{"doc.html"}));
  EXPECT_FALSE(r.at("truncated").get<bool>());
}

// Paths are given as reached through the link, not as the target's own path, so one file on disk
// appears twice here. The size is that of the target, the 3 bytes of "abc", not of the link.
TEST(FindFiles, LinkedFolderOutsideIsFollowedAndLinkedFilesCount) {
  TestDir d, outside;
  put_file(outside / "far.html", "abc");
  ASSERT_EQ(::symlink(outside.path().c_str(), (d / "link").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "far.html").c_str(), (d / "near.html").c_str()), 0);
  Json r = run(d.path(), true);
  ASSERT_EQ(r.at("files").size(), 2u);
  EXPECT_EQ(r.at("files")[0].at("path"), d / "link/far.html");
  EXPECT_EQ(r.at("files")[1].at("path"), d / "near.html");
  EXPECT_EQ(r.at("files")[1].at("size"), 3);
}

// A folder that cannot be read gives its error, not an empty reply.
TEST(FindFiles, AnUnreadableFolderGivesItsError) {
  TestDir d;
  put_file(d / "locked/a.html", "x");
  ::chmod(d.path().c_str(), 0755);
  ::chmod((d / "locked").c_str(), 0300);
  // Mode 0300 allows entering the folder but not listing it. Root would pass that check, so the
  // search runs without root; 1 means it succeeded after all, 2 that it gave another error text.
  const int rc = test::without_root([&] {
    Result<Json> r = find_files({d / "locked", false, std::nullopt, std::nullopt});
    if (r.ok()) return 1;
    return r.error() == d / "locked" + ": " + os_error_text(EACCES) ? 0 : 2;
  });
  ::chmod((d / "locked").c_str(), 0755);
  EXPECT_EQ(rc, 0);
}

TEST(FindFiles, NamesThatAreNotUtf8) {
  TestDir d;
  put_file(d / "bad\xff.html", "x");
  put_file(d / "x.\xffhtml", "x");
  // The second extension is U+FFFD followed by "html", which is what x.\xffhtml would show if its
  // bad byte were replaced. That file must not match, so only the bad\xff.html entry remains.
  Json r = run(d.path(), false, std::vector<std::string>{"html", "\xef\xbf\xbdhtml"});
  ASSERT_EQ(r.at("files").size(), 1u);
  // In the page's reversible form: the page can open the file by it.
  EXPECT_EQ(path_from_page(r.at("files")[0].at("name").get<std::string>()), "bad\xff.html");
  EXPECT_EQ(path_from_page(r.at("files")[0].at("path").get<std::string>()), d / "bad\xff.html");
}

}  // namespace
}  // namespace zvx
