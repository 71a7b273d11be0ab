// How a text answer is cut into pieces for the page: together the pieces are
// the text, each is valid UTF-8, long ASCII runs stand alone, short ones stay
// with the text around them, and text that is not UTF-8 has no pieces.
#include "platform/text_pieces.h"

#include <gtest/gtest.h>

#include <string>

#include "core/utf8.h"

namespace zvx {
namespace {

bool all_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The pieces as strings; checks that they cover the text in order.
std::vector<std::string> cut(const std::string& text, std::size_t min_ascii) {
  auto pieces = text_pieces(text, min_ascii);
  EXPECT_TRUE(pieces.has_value());
  std::vector<std::string> out;
  std::size_t at = 0;
  for (const TextPiece& p : pieces.value_or(std::vector<TextPiece>{})) {
    EXPECT_EQ(p.offset, at);
    EXPECT_GT(p.size, 0u);
    out.push_back(text.substr(p.offset, p.size));
    EXPECT_TRUE(is_valid_utf8(out.back()));
    at += p.size;
  }
  EXPECT_EQ(at, text.size());
  return out;
}

TEST(TextPieces, CutsWhereLongAsciiRunsBeginAndEnd) {
  const std::string a4(4, 'a'), a3(3, 'a'), a9(9, 'b');
  struct Case {
    std::string text;
    std::vector<std::string> pieces;  // with runs of 4 or more ASCII bytes standing alone
  } cases[] = {
      {"", {}},
      {"abc", {"abc"}},
      {"abcd", {"abcd"}},
      {"日本", {"日本"}},
      {"日" + a3 + "本", {"日" + a3 + "本"}},
      {"日" + a4 + "本", {"日", a4, "本"}},
      {a9 + "é" + a3 + "😀" + a9, {a9, "é" + a3 + "😀", a9}},
      {"x😀" + a9, {"x😀", a9}},
      {std::string("\0\0\0\0", 4) + "é", {std::string("\0\0\0\0", 4), "é"}},
      {"\xef\xbb\xbf" + a9 + "\xef\xbf\xbd", {"\xef\xbb\xbf", a9, "\xef\xbf\xbd"}},
  };
  for (const Case& c : cases) EXPECT_EQ(cut(c.text, 4), c.pieces) << c.text;
}

TEST(TextPieces, EveryAsciiPieceIsLongAndEveryMixedPieceHoldsOtherText) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::string(static_cast<std::size_t>(i * 37 % 9000), 'x') + "本文";
  for (const std::string& piece : cut(text, kMinAsciiPiece)) {
    if (all_ascii(piece)) EXPECT_GE(piece.size(), kMinAsciiPiece);
    else EXPECT_NE(piece.find("本"), std::string::npos);
  }
}

TEST(TextPieces, TextThatIsNotUtf8HasNoPieces) {
  const std::string run(5000, 'a');
  const std::string bad[] = {
      "\xff",
      run + "\xe3\x81",                // cut short at the end
      run + "\xe3\x81" + run,           // cut short between runs
      "\xc0\xaf",                       // an overlong form
      "\xed\xa0\x80",                   // a surrogate
      "\xf4\x90\x80\x80",               // above U+10FFFF
      run + "\x80" + run,               // a lone continuation byte
  };
  for (const std::string& text : bad) EXPECT_FALSE(text_pieces(text).has_value());
}

}  // namespace
}  // namespace zvx
