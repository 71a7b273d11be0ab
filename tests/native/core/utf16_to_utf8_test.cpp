// UTF-8 from the page's UTF-16 strings: every kind of character, lone
// surrogates as U+FFFD, and a character that is not ASCII at each place of
// the eight- and sixteen-unit steps, where the fast paths hand over to the
// slow one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utf8.h"

namespace zvx {
namespace {

std::string convert(std::u16string_view text) {
  std::vector<char> out(utf8_capacity(text.size()));
  return std::string(out.data(), utf16_to_utf8(text, out.data()));
}

TEST(Utf16ToUtf8, EveryKindOfCharacter) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {u"", ""},
      {u"<p class=\"a\">abc</p>", "<p class=\"a\">abc</p>"},
      {u"caf\u00e9 \u00a0", "caf\xc3\xa9 \xc2\xa0"},
      {u"\u898b\u51fa\u3057\u3068\u30ab\u30ca", "\xe8\xa6\x8b\xe5\x87\xba\xe3\x81\x97\xe3\x81\xa8\xe3\x82\xab\xe3\x83\x8a"},
      {u"\U0001F600!", "\xf0\x9f\x98\x80!"},
      {u"\uffff", "\xef\xbf\xbf"},
      {std::u16string(1, u'\0') + u"x", std::string(1, '\0') + "x"},
      // Lone surrogates: at the end, before ASCII, a trail alone, two leads.
      {std::u16string(u"a") + char16_t(0xD83D), "a\xef\xbf\xbd"},
      {std::u16string(1, char16_t(0xD83D)) + u"abcdefgh", "\xef\xbf\xbd" "abcdefgh"},
      {std::u16string(1, char16_t(0xDE00)) + u"a", "\xef\xbf\xbd" "a"},
      {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, "\xef\xbf\xbd\xf0\x9f\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.in), c.out) << c.out;
}

TEST(Utf16ToUtf8, NonAsciiAtEveryPlaceOfTheSteps) {
  struct Mark {
    std::u16string utf16;
    std::string utf8;
  };
  // Latin-1 too: one byte wide in the engine, but not ASCII.
  const std::vector<Mark> marks = {
      {u"\u3042", "\xe3\x81\x82"}, {u"\U0001F600", "\xf0\x9f\x98\x80"}, {u"\u00e9", "\xc3\xa9"}, {u"\u0080", "\xc2\x80"}};
  // Past the eight-unit step and two sixteen-unit steps after it, and a
  // second mark after a long run, where the steps start again.
  for (std::size_t at = 0; at < 48; at++) {
    for (const Mark& m : marks) {
      std::u16string in = std::u16string(at, u'x') + m.utf16 + std::u16string(40, u'y') + m.utf16 + u"z";
      EXPECT_EQ(convert(in), std::string(at, 'x') + m.utf8 + std::string(40, 'y') + m.utf8 + "z") << at;
    }
  }
}

TEST(Utf16ToUtf8, TheCapacityHoldsTheWorstCase) {
  const std::u16string kana(1000, u'\u3042');
  EXPECT_EQ(convert(kana).size(), utf8_capacity(kana.size()));
}

}  // namespace
}  // namespace zvx
