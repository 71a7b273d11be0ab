// Stack results against Ghostscript on programs where this interpreter
// follows PostScript. Skips itself when gs is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <vector>

#include "ps_test_util.h"

namespace zvx::eps {
namespace {

bool have_gs() { return std::system("gs --version >/dev/null 2>&1") == 0; }

// Inside single quotes the shell leaves every character alone except the quote itself, so that one
// closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}

// Runs every program in one gs process: each leaves its stack as one array
// printed with ==, one line per program.
std::vector<std::string> gs_stacks(const std::vector<std::string>& programs) {
  std::string all;
  // clear drops what the previous program left, and count array astore packs the whole stack into
  // one array: after 1 2 the count is 2 and the line reads [1 2]. Names defined by one program
  // stay defined for those after it.
  for (const auto& p : programs) all += "clear " + p + "\ncount array astore ==\n";
  // The program goes through a file: gs limits the length of -c text.
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkstemp writes over the six X in place, so path then holds
  // the real name.
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zvx-eps-gs-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) return {};
  // A short write counts as a failure: gs is not started, the file is still removed and the result
  // is empty.
  bool written = write(fd, all.data(), all.size()) == ssize_t(all.size());
  close(fd);
  std::string cmd = "gs -q -dNODISPLAY -dBATCH -dNOPAUSE " + shell_quote(path) + " 2>&1";
  FILE* p = written ? popen(cmd.c_str(), "r") : nullptr;
  std::string out;
  if (p) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
  }
  // gs opens the file by name, so it may go only after pclose has waited for gs to end.
  unlink(path.c_str());
  std::vector<std::string> lines;
  std::istringstream ss(out);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

TEST(EpsGhostscript, StackResultsAgree) {
  if (!have_gs()) GTEST_SKIP() << "gs is not installed";
  const char* programs[] = {
      "1 2 3 3 1 roll 16#1E5 -0 +5",
      "1 2 3 3 -1 roll 1 2 3 3 copy 4 2 index",
      "mark 1 2 counttomark 3 1 roll cleartomark count",
      "1 2 add 7 3 sub 6 7 mul 1 2 div 4 2 div 7 2 idiv -7 2 idiv -7 2 mod 7 -2 mod",
      "3 neg -3 abs 2.5 neg 4 sqrt 2 10 exp 100 log",
      "2.5 round -2.5 round 3 round -3.7 truncate -3.2 floor 3.2 ceiling",
      "(42) cvi (3.9) cvi 3.9 cvi -3.9 cvi 3 cvr",
      "1 1.0 eq (abc) /abc eq [1] [1] eq 1 (1) eq (abc) (abd) lt (ab) (abc) lt 2 1.5 gt",
      "true false and 12 10 and 12 10 or 12 10 xor true not 0 not 1 3 bitshift 8 -2 bitshift -8 -1 bitshift",
      "1 1 3 {} for 3 -1 1 {} for 1 0.5 2 {} for 3 {7} repeat {1 exit} loop",
      "1 1 100 {dup 5 eq {exit} if} for",
      "[1 2 3] {} forall (AB) {} forall {stop} stopped {} stopped",
      "/a 1 def /a load /a where exch pop /nosuch where",
      "[10 20 30] 1 get (AB) 1 get << /a 1 /b 2 >> /b get << /a 1 >> length",
      "/abc length (abc) length {1 2} length 10 dict length",
      "3 array 2 string 1 2 3 3 array astore [1 2] aload",
      "(abcdef) 1 3 getinterval (abcdef) dup 2 (XY) putinterval",
      "(abcabc) (ca) search (abc) (x) search (abc) (ab) anchorsearch",
      "123 10 string cvs 3.0 5 string cvs 0.1 5 string cvs true 5 string cvs /abc 5 string cvs",
      "255 16 10 string cvrs 255 2 10 string cvrs (abc) cvn [1] cvx xcheck {1} cvlit xcheck",
      "5 type /integertype eq {1} type /arraytype eq (s) type /stringtype eq 1.5 type /realtype eq",
      "(a(b)c) (\\101\\60\\1234) <41 42 4> <~FCfN8~>",
      "16#FF 36#Z 2#1010 1.5 .5 -.5 5. 1e3",
      "/x 1 def 5 dict begin /x 2 store x end x",
      "(1 2 add) cvx exec {1 2} exec 5 exec",
      "0 1 1 4 {add} for 1 2 3 4 5 4 {pop} repeat",
  };
  std::vector<std::string> list(std::begin(programs), std::end(programs));
  std::vector<std::string> expected = gs_stacks(list);
  // An error in a program can add or remove lines and shift those after it, so the count must
  // match before lines are compared by index. The messages of gs share the output, so the first
  // line may name the cause.
  ASSERT_EQ(expected.size(), list.size()) << (expected.empty() ? "" : expected[0]);
  // The interpreter's stack text has no brackets; they are added to match the array printed by gs.
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ("[" + test::run(list[i]) + "]", expected[i]) << list[i];
}

}  // namespace
}  // namespace zvx::eps
