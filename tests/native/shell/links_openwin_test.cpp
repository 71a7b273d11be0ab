// External links, and the open-file registry across processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "../core/test_dir.h"
#include "fake_shell.h"
#include "shell/links.h"
#include "shell/openwin.h"

namespace zvx {
namespace {

// Covers two separate parts. Links go through external_url, which returns the cleaned address or
// nothing, and open_external passes only accepted ones to the shell. The open-file tests fork real
// child processes, since each record is named after the process that wrote it and counts only
// while that process lives; a pipe tells the parent when a child's record is ready.
TEST(ShellLinks, OnlyWebAndMailAddressesOpen) {
  struct Case {
    std::string url;
    const char* opened;  // nullptr: refused
  };
  // Blanks at both ends are trimmed, the no-break space included, and tabs and line breaks inside
  // are removed. Other control characters stay, so a scheme containing one does not match. The
  // scheme is compared without regard to case but the address keeps its spelling, and http needs
  // both slashes.
  const Case cases[] = {
      {"https://example.com/a?b#c", "https://example.com/a?b#c"},
      {"HTTPS://Example.com/", "HTTPS://Example.com/"},
      {"mailto:a@example.com", "mailto:a@example.com"},
      {" \thttp://example.com/ \n", "http://example.com/"},
      {"\xC2\xA0https://example.com/", "https://example.com/"},
      {"ht\ttp://example.com/\r\npath", "http://example.com/path"},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"java\x01script:alert(1)", nullptr},
      {"ht\x01tp://example.com/", nullptr},  // what is checked is what opens
      {"ftp://example.com/", nullptr},
      {"http:/example.com", nullptr},
      {"//example.com", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto r = external_url(c.url);
    if (c.opened) {
      ASSERT_TRUE(r) << c.url;
      EXPECT_EQ(*r, c.opened);
    } else {
      EXPECT_FALSE(r) << c.url;
    }
  }
  const std::string lead = "この形式のリンクは開けません（http / https / mailto のみ）: ";
  EXPECT_EQ(external_url_refusal(""), lead);
  EXPECT_EQ(external_url_refusal("file:///etc/passwd"), lead + "file:///etc/passwd");
  EXPECT_EQ(external_url_refusal("ftp://" + std::string(94, 'x')), lead + "ftp://" + std::string(54, 'x'));
  std::string kana, kana60;
  // Each of these characters takes 3 bytes, so 61 of them are 183 bytes and the expected 60 are
  // 180; a cut by bytes would stop after 20.
  for (int i = 0; i < 61; ++i) kana += "\xE3\x81\x82";
  for (int i = 0; i < 60; ++i) kana60 += "\xE3\x81\x82";
  EXPECT_EQ(external_url_refusal(kana), lead + kana60);  // 60 characters, not bytes

  test::FakeShell shell;
  EXPECT_EQ(open_external(shell, "file:///etc/passwd").error(), lead + "file:///etc/passwd");
  // A refused address must not reach the shell at all.
  EXPECT_TRUE(shell.calls.empty());
  ASSERT_TRUE(open_external(shell, " https://example.com/"));
  EXPECT_EQ(shell.last(), "open https://example.com/");
}

// The part before the extension is read as an unsigned 32-bit number, whatever the extension is. A
// plus sign and leading zeros are accepted; a minus sign, trailing letters, a missing digit or a
// value above 4294967295 give no process id.
TEST(ShellOpenFiles, RecordNamesAndPathKeys) {
  const std::pair<const char*, std::optional<std::uint32_t>> names[] = {
      {"4242.json", 4242u}, {"+7.json", 7u},         {"007.tmp", 7u},      {"123.txt", 123u},
      {"4294967295.json", 4294967295u},               {"4294967296.json", std::nullopt},
      {"abc.json", std::nullopt}, {"readme.txt", std::nullopt}, {"12a.json", std::nullopt},
      {"+.json", std::nullopt},   {"-5.json", std::nullopt},    {"5", 5u}, {"\xFF" "1.json", std::nullopt},
  };
  for (const auto& [name, pid] : names) EXPECT_EQ(record_pid(name), pid) << name;
  // File names here are case-sensitive and may hold a backslash: the key
  // is the path itself, so /a/X.html and /a/x.html are two files.
  for (const char* p : {"/home/u/Doc.HTML", "/home/ÄÖ/Ω.html", "/home/u/a\\b.html", "a/./b/"})
    EXPECT_EQ(normalize_path_key(p), p);
  EXPECT_NE(normalize_path_key("/a/X.html"), normalize_path_key("/a/x.html"));
}

// A child process that records a path and stays until it is killed.
pid_t start_window(const std::string& dir, const std::string& path) {
  // Carries one byte from child to parent, so the parent goes on only after the record was written
  // or refused.
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    // Called in the child, so the record carries the child's process id and not that of the test.
    auto st = mark_open_file(dir, path);
    char c = st ? '1' : '0';
    ssize_t w = ::write(ready[1], &c, 1);
    (void)w;
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  // Blocks until the child reports. The parent has closed its own write end, so a child that dies
  // early gives end of file, and r is 0, instead of a wait without end.
  ssize_t r = ::read(ready[0], &c, 1);
  ::close(ready[0]);
  // -1 stands for any failure, which callers catch with ASSERT_GT(a, 0).
  return r == 1 && c == '1' ? pid : -1;
}

// SIGKILL gives the child no chance to remove its record, which is the case under test. The
// waitpid is needed because an unreaped child still holds its process id.
void end_window(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST(ShellOpenFiles, LivingRecordsAreFoundAndEndedOnesVanish) {
  test::TestDir dir;
  const std::string ow = dir / "openwin";
  pid_t a = start_window(ow, "/x/Doc.html");
  ASSERT_GT(a, 0);
  const std::string a_file = ow + "/" + std::to_string(a) + ".json";
  Json rec = Json::parse(test::file_bytes(a_file));
  EXPECT_EQ(rec["path"], "/x/Doc.html");
  EXPECT_TRUE(rec["at"].is_number_integer());
  EXPECT_EQ(test::file_bytes(a_file).find(' '), std::string::npos);  // compact

  // Foreign entries, and a record left by an ended process.
  test::put_file(ow + "/abc.json", "{}");
  test::put_file(ow + "/readme.txt", "hello");
  // The .txt extension does not exempt this entry: its name reads as process 123, so it is treated
  // as a record.
  test::put_file(ow + "/123.txt", R"({"at":1,"path":"/x/Doc.html"})");

  const Json expected{{"windows", Json::array({Json{{"path", "/x/Doc.html"}, {"pid", a}}})}};
  EXPECT_EQ(find_open_windows(ow, "/x/Doc.html"), expected);
  // The paths differ only in case, so there is no match.
  EXPECT_EQ(find_open_windows(ow, "/x/doc.html"), (Json{{"windows", Json::array()}}));
  // Removed as a leftover record, while the two entries below have no number in their names and
  // are left alone.
  EXPECT_FALSE(std::filesystem::exists(ow + "/123.txt"));
  EXPECT_TRUE(std::filesystem::exists(ow + "/abc.json"));
  EXPECT_TRUE(std::filesystem::exists(ow + "/readme.txt"));

  // Our own record is never part of our reply; an empty path never matches.
  ASSERT_TRUE(mark_open_file(ow, "/x/Doc.html"));
  // This process now records the same path, yet the reply still lists only the child.
  EXPECT_EQ(find_open_windows(ow, "/x/Doc.html"), expected);
  pid_t b = start_window(ow, "");
  ASSERT_GT(b, 0);
  // The child is alive and its recorded path equals the empty search text, but nothing is
  // returned.
  EXPECT_EQ(find_open_windows(ow, ""), (Json{{"windows", Json::array()}}));

  // Others' calls never remove a living record.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(mark_open_file(ow, "other.html"));
  EXPECT_TRUE(std::filesystem::exists(a_file));

  end_window(a);
  // The search drops the ended process from its reply and also deletes its record.
  EXPECT_EQ(find_open_windows(ow, "/x/Doc.html"), (Json{{"windows", Json::array()}}));
  EXPECT_FALSE(std::filesystem::exists(a_file));
  end_window(b);
  // No search runs after the second child ends, so the listing below shows that marking clears old
  // records too. Without a path, this process still keeps a record.
  ASSERT_TRUE(mark_open_file(ow, std::nullopt));
  EXPECT_EQ(test::names_in(ow), (std::set<std::string>{"abc.json", "readme.txt", std::to_string(::getpid()) + ".json"}));
  // The test process lives on, so its record has to be given up before the next test uses another
  // folder.
  release_open_file_record();
}

// All three hostile names read as process ids, so the scan has to consider them and still find the
// one real window.
TEST(ShellOpenFiles, HostileEntriesAreSurvived) {
  test::TestDir dir;
  const std::string ow = dir / "openwin";
  std::filesystem::create_directories(ow + "/55.json");                   // a folder
  std::filesystem::create_symlink("/etc/passwd", ow + "/56.json");        // a link
  // 3 MiB of opening braces, which is not valid JSON.
  test::put_file(ow + "/57.json", std::string(3 << 20, '{'));             // huge and broken
  pid_t a = start_window(ow, "x.html");
  ASSERT_GT(a, 0);
  EXPECT_EQ(find_open_windows(ow, "x.html")["windows"].size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(ow + "/55.json"));
  // symlink_status looks at the link itself; a plain exists would follow it and find /etc/passwd.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(ow + "/56.json")));
  EXPECT_TRUE(std::filesystem::exists("/etc/passwd"));
  EXPECT_FALSE(std::filesystem::exists(ow + "/57.json"));  // nobody held it
  end_window(a);

  // A folder that cannot be made: the error's text.
  test::put_file(dir / "file", "x");
  // A plain file stands where the parent folder should be, so the folder cannot be created under
  // it.
  auto st = mark_open_file(dir / "file/openwin", "a.html");
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().find("(os error "), std::string::npos);
  release_open_file_record();
  // Searching a folder that does not exist gives an empty list, not an error.
  EXPECT_EQ(find_open_windows(dir / "missing", "a"), (Json{{"windows", Json::array()}}));
}

}  // namespace
}  // namespace zvx
