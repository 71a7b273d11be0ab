// The threaded UTF-8 check of long texts gives is_valid_utf8's answer
// wherever the cuts between its parts fall: in the middle of a character,
// before a broken one, in a run of stray continuation bytes.
#include "core/long_utf8_check.h"

#include <gtest/gtest.h>

#include <string>

#include "core/utf8.h"

namespace zvx {
namespace {

TEST(LongUtf8Check, AgreesWithTheCheckWhereverThePartsAreCut) {
  const std::string samples[] = {
      "",
      "a",
      "plain ASCII text of a document",
      "<p>日本語の本文です。</p>",
      "emoji \xF0\x9F\x98\x80 and \xF0\x9F\x98\x80\xF0\x9F\x98\x80",
      "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
      "cut short at the end \xE6\x97",
      "cut short inside \xE6\x97 here",
      "stray continuations \x80\x80\x80\x80\x80\x80 here",
      "\x80 starts with one",
      "overlong \xC0\xAF slash",
      "surrogate \xED\xA0\x80 half",
      "above the last \xF4\x90\x80\x80 code point",
      "lead byte \xFF never",
      std::string(40, 'x') + "\xE3\x81\x82" + std::string(40, 'y') + "\xE3\x81",
  };
  for (const std::string& s : samples) {
    const bool expected = is_valid_utf8(s);
    for (unsigned parts = 1; parts <= 9; parts++) {
      // Every cut position a character can straddle is reached by some
      // prefix: the same text grown a byte at a time moves the cuts.
      for (std::size_t pad = 0; pad < 4; pad++) {
        const std::string text = std::string(pad, '-') + s;
        EXPECT_EQ(is_valid_utf8_in_parts(text, parts), is_valid_utf8(text)) << "parts " << parts << " pad " << pad
                                                                             << " of \"" << s << "\"";
      }
    }
    EXPECT_EQ(is_valid_long_utf8(s), expected) << s;
  }
}

TEST(LongUtf8Check, ALongTextIsCheckedInPartsToTheSameAnswer) {
  // Long enough for several threads; one broken character near the end of
  // the last part, and one right at the first cut.
  std::string text(std::size_t(40) << 20, 'A');
  EXPECT_TRUE(is_valid_long_utf8(text));
  text[text.size() - 10] = '\xE6';
  EXPECT_FALSE(is_valid_long_utf8(text));
  text[text.size() - 10] = 'A';
  text.replace(text.size() / 4 - 1, 3, "\xE6\x97\xA5");
  EXPECT_TRUE(is_valid_long_utf8(text));
  text[text.size() / 4 + 1] = 'A';
  EXPECT_FALSE(is_valid_long_utf8(text));
}

}  // namespace
}  // namespace zvx
