// The CommonMark examples through md_to_html and through the cmark-gfm
// command line with the same extensions: the adapter over the library's
// output must not cost a single example.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "markdown/md_to_html.h"
#include "test_dir.h"

namespace zvx {
namespace {

struct Example {
  int number;
  std::string markdown;
  std::string html;
};

// The examples file marks tabs with "→".
std::string with_tabs(std::string s) {
  for (std::size_t at; (at = s.find("\u2192")) != std::string::npos;) s.replace(at, 3, "\t");
  return s;
}

// Each example is a fence of 32 backticks and " example", the Markdown, a
// line ".", the HTML, and a closing fence of 32 backticks.
std::vector<Example> read_examples(const std::string& path) {
  std::ifstream in(path);
  const std::string fence(32, '`');
  std::vector<Example> out;
  std::string line;
  int state = 0;   // 0 outside, 1 Markdown, 2 HTML
  Example cur;
  while (std::getline(in, line)) {
    if (state == 0 && line == fence + " example") {
      cur = {static_cast<int>(out.size()) + 1, "", ""};
      state = 1;
    } else if (state == 1 && line == ".") {
      state = 2;
    } else if (state == 2 && line == fence) {
      cur.markdown = with_tabs(cur.markdown);
      cur.html = with_tabs(cur.html);
      out.push_back(cur);
      state = 0;
    } else if (state == 1) {
      cur.markdown += line + "\n";
    } else if (state == 2) {
      cur.html += line + "\n";
    }
  }
  return out;
}

// The command line's HTML for every example, in one shell loop (a shell per
// example would cost more than the examples). This build of the command
// line has no footnote switch; footnotes change no CommonMark example.
std::vector<std::string> peer_html(const std::vector<Example>& examples, const test::TestDir& d) {
  for (const Example& e : examples) test::put_file(d / (std::to_string(e.number) + ".md"), e.markdown);
  std::string cmd = "cd '" + d.path() +
                    "' && for f in *.md; do cmark-gfm --unsafe -e table -e strikethrough -e tasklist \"$f\" > \"$f.html\" "
                    "2>/dev/null; done";
  if (::system(cmd.c_str()) != 0) return {};
  std::vector<std::string> out;
  for (const Example& e : examples) out.push_back(test::file_bytes(d / (std::to_string(e.number) + ".md.html")));
  return out;
}

TEST(CommonMarkExamples, PassAtLeastAsOftenAsTheCmarkGfmCommandLine) {
  std::vector<Example> examples = read_examples(ZVX_COMMONMARK_EXAMPLES);
  ASSERT_GT(examples.size(), 600u) << "examples file: " << ZVX_COMMONMARK_EXAMPLES << " (run scripts/setup)";
  ASSERT_EQ(::system("cmark-gfm --version >/dev/null 2>&1"), 0) << "cmark-gfm missing (run scripts/setup)";

  test::TestDir d;
  std::vector<std::string> theirs = peer_html(examples, d);
  ASSERT_EQ(theirs.size(), examples.size()) << "the command line did not run";
  int ours = 0, peer = 0;
  std::vector<int> only_peer;
  for (std::size_t i = 0; i < examples.size(); ++i) {
    const Example& e = examples[i];
    bool ours_ok = md_to_html(e.markdown) == e.html;
    bool peer_ok = theirs[i] == e.html;
    ours += ours_ok;
    peer += peer_ok;
    if (peer_ok && !ours_ok) only_peer.push_back(e.number);
  }
  std::cout << "examples " << examples.size() << ": md_to_html passes " << ours << ", cmark-gfm " << peer << "\n";
  EXPECT_GE(ours, peer);
  std::ostringstream lost;
  for (int n : only_peer) lost << n << " ";
  EXPECT_TRUE(only_peer.empty()) << "passed by cmark-gfm only: " << lost.str();
}

}  // namespace
}  // namespace zvx
