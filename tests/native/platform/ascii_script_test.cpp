// The joined page script in ASCII: every other character becomes the escape
// that means the same character wherever the script holds it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ascii_script.h"

namespace zvx::embed {
namespace {

TEST(AsciiScript, WritesEveryOtherCharacterAsItsEscape) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"var a = 'x';\n", "var a = 'x';\n"},
      {"'編集'", "'\\u7de8\\u96c6'"},
      {"/[ぁ-ん]/.test(s)", "/[\\u3041-\\u3093]/.test(s)"},
      {"// 日本語\nf();", "// \\u65e5\\u672c\\u8a9e\nf();"},
      {"'\xc3\xa9\xe3\x80\x80'", "'\\u00e9\\u3000'"},
      // Beyond U+FFFF: the surrogate pair.
      {"'📁'", "'\\ud83d\\udcc1'"},
      // An identity escape keeps its backslash; an escaped backslash stays one.
      {"'\\あ'", "'\\u3042'"},
      {"'\\\\あ'", "'\\\\\\u3042'"},
      {"'\\\\\\📁'", "'\\\\\\ud83d\\udcc1'"},
      {"'\\u3042'", "'\\u3042'"},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii_script(c.in), c.out) << c.in;
}

TEST(AsciiScript, RefusesWhatAnEscapeWouldChange) {
  const char* bad[] = {
      "// a\xe2\x80\xa8 f();",   // U+2028 ends a line comment as code sees it
      "'\xe2\x80\xa9'",          // U+2029 likewise
      "'\xff'",                  // not UTF-8
      "'\xe3\x81'",              // cut short
      "'\xc0\xaf'",              // overlong
      "'\xed\xa0\x80'",          // a surrogate
  };
  for (const char* text : bad) EXPECT_THROW(ascii_script(text), std::runtime_error) << text;
  try {
    ascii_script("a\nb\n'\xe2\x80\xa8'");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zvx::embed
