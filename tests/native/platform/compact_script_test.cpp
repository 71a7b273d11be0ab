// The joined page script without comments and indentation: what looks like
// a comment inside a string, a template or a regular expression stays, and
// every line stays where it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "compact_script.h"

namespace zvx::embed {
namespace {

TEST(CompactScript, LeavesOutCommentsAndIndentationLineForLine) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a = 1; // note\nb = 2;\n", "a = 1;\nb = 2;\n"},
      {"  if (x) {\n    y();\n  }\n", "if (x) {\ny();\n}\n"},
      {"/**\n * Doc.\n */\nfunction f() {}\n", "\n\n\nfunction f() {}\n"},
      {"a/* x */b", "a b"},
      {"x = 1;   \t\ny", "x = 1;\ny"},
      // A comment that ends a statement by its line break keeps it.
      {"a = b /*\n*/ c", "a = b\nc"},
      // Comment marks inside strings, templates and regular expressions.
      {"s = '// no /* no */'; t = \"a\\\"//b\";", "s = '// no /* no */'; t = \"a\\\"//b\";"},
      {"r = /\\/\\/[/*]x/g.test(s); // c", "r = /\\/\\/[/*]x/g.test(s);"},
      {"return /\\/\\*/.test(s);", "return /\\/\\*/.test(s);"},
      {"f(/[/]/, '//')", "f(/[/]/, '//')"},
      // A template's later lines keep their indentation; its substitutions
      // are code, nested templates and braces included.
      {"t = `a\n    b // c`;\n  d();", "t = `a\n    b // c`;\nd();"},
      {"t = `${ {a: 1}.a /* c */ }x${ `in${y}//` }`; // z", "t = `${ {a: 1}.a   }x${ `in${y}//` }`;"},
      // Division, where a slash follows an operand.
      {"x = a / b / c; // d", "x = a / b / c;"},
      {"y = f(a) / 2 // c", "y = f(a) / 2"},
      {"z = i++ / 2 // x", "z = i++ / 2"},
      {"w = o.return / 2 // x", "w = o.return / 2"},
      {"v = a[0] / 4 /* q */;", "v = a[0] / 4  ;"},
      // A string continued on the next line keeps that line as it is.
      {"s = 'a\\\n  b'; // c", "s = 'a\\\n  b';"},
  };
  for (const auto& c : cases) {
    const std::string out = compact_script(c.in);
    EXPECT_EQ(out, c.out) << c.in;
    const std::string in = c.in;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(in.begin(), in.end(), '\n')) << c.in;
  }
}

TEST(CompactScript, RefusesWhatNeverEnds) {
  const char* bad[] = {"s = 'abc\nd';", "t = `abc", "/* abc", "x = /abc\n/;", "t = `${ a `"};
  for (const char* text : bad) EXPECT_THROW(compact_script(text), std::runtime_error) << text;
  try {
    compact_script("a\nb\n/* c");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zvx::embed
