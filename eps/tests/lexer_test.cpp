// Scanner: the number grammar and integer/real split, names, strings, hex
// and ASCII85 strings, procedures and the scanner's error texts.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "ps/lexer.h"
#include "ps_test_util.h"

namespace zvx::eps {
namespace {

using test::Case;

// Renders the first token of `text` as one line the tables can compare; whatever follows that
// token is ignored. Braces come back as tokens of their own, so "{" alone is no error here, while
// an unclosed procedure fails under test::run.
std::string scan_one(const std::string& text) {
  size_t pos = 0;
  Token t = next_token(reinterpret_cast<const uint8_t*>(text.data()), text.size(), pos);
  switch (t.kind) {
    // The type has to be part of the text: 9000000000000000 is shown without a point although it
    // is a real.
    case TokenKind::Object: return std::string(type_name(t.object)) + " " + show_object(t.object);
    case TokenKind::OpenBrace: return "{";
    case TokenKind::CloseBrace: return "}";
    case TokenKind::End: return "end";
    case TokenKind::Error: return "! " + t.error;
  }
  return "?";
}

// Integers end below 9000000000000000; from there on the value is a real. In radix form 16#1E5 is
// 1*256 + 14*16 + 5 = 485, the E being a digit, and a value that does not fit a signed 64-bit
// integer leaves the whole token a name. Text that misses the number grammar is likewise a name,
// never an error.
TEST(EpsLexer, NumbersAndNames) {
  const Case cases[] = {
      {"123", "integertype 123"},
      {"-0", "integertype 0"},
      {"+5", "integertype 5"},
      {"9000000000000000", "realtype 9000000000000000"},
      {"8999999999999999", "integertype 8999999999999999"},
      {"1.5", "realtype 1.5"},
      {".5", "realtype 0.5"},
      {"-.5", "realtype -0.5"},
      {"5.", "realtype 5.0"},
      {"1e3", "realtype 1000.0"},
      {"1E3", "realtype 1000.0"},
      {"+.5e-3", "realtype 0.0005"},
      {"1e999", "realtype inf"},
      {"1e-999", "realtype 0.0"},
      {"16#FF", "integertype 255"},
      {"16#1E5", "integertype 485"},
      {"8#-17", "integertype -15"},
      {"+2#1", "integertype 1"},
      {"36#z", "integertype 35"},
      {"16#7FFFFFFFFFFFFFFF", "realtype 9223372036854776000"},
      {"16#8000000000000000", "nametype 16#8000000000000000"},
      {"16#-8000000000000000", "realtype -9223372036854776000"},
      {"2#102", "nametype 2#102"},
      {"37#1", "nametype 37#1"},
      {"1#0", "nametype 1#0"},
      {"16#", "nametype 16#"},
      {"#10", "nametype #10"},
      {"16#FF#1", "nametype 16#FF#1"},
      {"99999999999#1", "nametype 99999999999#1"},
      {"+", "nametype +"},
      {"-", "nametype -"},
      {".", "nametype ."},
      {"1.2.3", "nametype 1.2.3"},
      {"1e", "nametype 1e"},
      {"0x10", "nametype 0x10"},
      {"1-2", "nametype 1-2"},
      {"abc", "nametype abc"},
      {"//moveto", "nametype moveto"},
      {"/moveto", "nametype /moveto"},
      {"/", "nametype /"},
      {"[", "nametype ["},
      {"<<", "nametype <<"},
      {">>", "nametype >>"},
      {"{", "{"},
      {"}", "}"},
      {"% only a comment", "end"},
      {"  \t\r\n ", "end"},
      {"\xff\xfe", "nametype \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_one(c.program), c.expected) << c.program;
}

TEST(EpsLexer, ExecutabilityOfNames) {
  EXPECT_EQ(test::run("/a xcheck {//add} 0 get xcheck {a} 0 get xcheck"), "false true true");
  // A slash followed by white space is a complete token, the empty name, hence length 0.
  EXPECT_EQ(test::run("/ length"), "0");
}

// //name stands for the value the name has when it is read: inside a
// procedure the value is stored in its place (a procedure there is pushed
// when the outer one runs); in the program text a procedure is pushed and
// anything else runs as it would have in the name's place.
TEST(EpsLexer, ImmediatelyEvaluatedNames) {
  // These rows depend on scanning and running taking turns: a def has already run when a later
  // //name is read. In the /v row, n keeps the 5 stored while its body was scanned, although v is
  // 9 by the time n runs. An unknown name therefore fails even in a procedure that is never
  // executed.
  const std::pair<const char*, const char*> cases[] = {
      {"/a 5 def {//a} 0 get /a 6 def {//a a} exec", "5 6 6"},
      {"/p {1 2} def {//p} exec length", "2"},
      {"/p {1 2} def //p length /p 3 def", "2"},
      {"1 2 //add {//exch} 0 get type", "3 /operatortype"},
      {"/d << /k 7 >> def //d /k get", "7"},
      {"/v 5 def /n {//v} def /v 9 def n", "5"},
      {"{//nosuch}", "! undefined: nosuch"},
      {"//nosuch", "! undefined: nosuch"},
  };
  for (auto [program, expected] : cases) EXPECT_EQ(test::run(program), expected) << program;
}

// Octal escapes take at most three digits, so \1234 is \123 (S) followed by the character 4, and
// \777 keeps its low eight bits, \377. A backslash drops a whole CR LF pair, while an unescaped
// pair stays as two bytes. An odd hex digit is padded with 0: the final 4 becomes 0x40, @. ASCII85
// text may end without its ~>, unlike the other two string forms.
TEST(EpsLexer, Strings) {
  const Case cases[] = {
      {"(a(b)c)", "stringtype (a\\(b\\)c)"},
      {"(\\101\\60\\1234)", "stringtype (A0S4)"},
      {"(\\777)", "stringtype (\\377)"},
      {"(a\\nb\\tc\\\\d\\e)", "stringtype (a\\012b\\011c\\\\de)"},
      {"(ab\\\ncd)", "stringtype (abcd)"},
      {"(ab\\\r\ncd)", "stringtype (abcd)"},
      {"(a\r\nb)", "stringtype (a\\015\\012b)"},
      {"(a\\)", "! 文字列 ( ) が閉じていません"},
      {"(abc\\", "! 文字列 ( ) が閉じていません"},
      {"((x)", "! 文字列 ( ) が閉じていません"},
      {"<41 42 4>", "stringtype (AB@)"},
      {"<>", "stringtype ()"},
      {"<4G>", "! 16進文字列に不正な文字 'G'"},
      {"<41'>", "! 16進文字列に不正な文字 '\\''"},
      {"<41\x01>", "! 16進文字列に不正な文字 '\\u{1}'"},
      {"<414", "! 16進文字列 < > が閉じていません"},
      {"<~FCfN8~>", "stringtype (test)"},
      {"<~FCfL~>", "stringtype (tes)"},
      {"<~z~>", "stringtype (\\000\\000\\000\\000)"},
      {"<~FCfN8", "stringtype (test)"},
      {"<~Fz~>", "! ASCII85 に不正な文字 0x7A（位置 1）"},
      {"<~F~>", "! ASCII85 の末尾グループが 1 文字です"},
      {")", "! 対応しない ) です"},
      {">", "! 単独の > です"},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_one(c.program), c.expected) << c.program;
}

TEST(EpsLexer, PositionAfterTokens) {
  // A name stops at the delimiter, a string ends past its bracket.
  std::string text = "abc(def)/g<41>x";
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t pos = 0;
  std::vector<std::string> got;
  while (true) {
    // next_token moves `pos` past what it read, which is all that carries the scan forward. Any
    // token that is not an object ends the loop, and an early end shows up as a shorter list.
    Token t = next_token(p, text.size(), pos);
    if (t.kind != TokenKind::Object) break;
    got.push_back(show_object(t.object) + "@" + std::to_string(pos));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"abc@3", "(def)@8", "/g@10", "(A)@14", "x@15"}));
}

TEST(EpsLexer, Procedures) {
  EXPECT_EQ(test::run("{1 {2 /x} (s)} {}"), "{1 {2 /x} (s)} {}");
  EXPECT_EQ(test::run("{1 2"), "! 手続き { } が閉じていません");
  // The brace belongs to the string once ( is open, so the string is what is reported as unclosed.
  EXPECT_EQ(test::run("{1 (2}"), "! 文字列 ( ) が閉じていません");
  EXPECT_EQ(test::run("1 }"), "! 対応しない } です");
  // Scanning a procedure counts no steps.
  EXPECT_EQ(test::run("{1 2 3 4 5 6 7 8}", 1), "{1 2 3 4 5 6 7 8}");
}

TEST(EpsLexer, DeepNestingIsRefused) {
  std::string open(100000, '{');
  EXPECT_EQ(test::run(open), "! " + nesting_limit_text());
  // Closing the braces changes nothing, as the limit is hit while they are still being opened.
  EXPECT_EQ(test::run(open + std::string(100000, '}')), "! " + nesting_limit_text());
  // Exactly kMaxNesting levels must still be accepted.
  std::string ok(kMaxNesting, '{');
  EXPECT_EQ(test::run(ok + std::string(kMaxNesting, '}') + " pop 1"), "1");
}

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so it reads as the even neighbour
// ending in 992.
TEST(EpsLexer, PlainNumberTokens) {
  // Signs, leading zeros, bare points, the 15-digit edge of the direct
  // integer reading and what only looks like a number.
  EXPECT_EQ(test::run("1 -0 +5 007 .5 -.5 5. 123456789012345 1234567890123456 -999999999999999 0.1 1e3 "
                      "9007199254740993 /1.2.3 cvx /- cvx /+ cvx /. cvx"),
            "1 0 5 7 0.5 -0.5 5.0 123456789012345 1234567890123456 -999999999999999 0.1 1000.0 9007199254740992 "
            "1.2.3 - + .");
  // 99e1 is a real despite its whole value: an exponent or a point decides the type, not the
  // number.
  EXPECT_EQ(test::run("[1 -0 +5 .5 5. 123456789012345 1234567890123456 99e1] {type} forall"),
            "/integertype /integertype /integertype /realtype /realtype /integertype /integertype /realtype");
  // Unrun, the malformed number is just a stored name, so no undefined error arises.
  EXPECT_EQ(test::run("{1.2.3}"), "{1.2.3}");
}

TEST(EpsLexer, ParseNumber) {
  EXPECT_EQ(parse_number("42"), 42.0);
  EXPECT_EQ(parse_number("16#ff"), 255.0);
  // The whole text has to be a number; leading blanks and trailing bytes give an empty result.
  // Overflow is no failure and yields an infinity.
  EXPECT_FALSE(parse_number(" 42"));
  EXPECT_FALSE(parse_number(""));
  EXPECT_FALSE(parse_number("4\xff"));
  EXPECT_TRUE(std::isinf(*parse_number("-1e400")));
  // Decimal texts read as the C library reads them, to the last bit, the
  // signs, bare points, subnormals and the ends of the range included.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  // The explicit C locale keeps the decimal point a point whatever locale the process has set.
  auto strtod_c = [](const std::string& t) { return strtod_l(t.c_str(), nullptr, c_locale); };
  // The range ends come in pairs: 4.9e-324 is the smallest subnormal and 2e-324 rounds to zero;
  // the 1.79...57e308 text is the largest finite double and the one ending in 59 rounds to
  // infinity.
  const char* texts[] = {"+.5", "5.", ".5e1", "-0", "+0.0", "1e-310", "4.9e-324", "2e-324", "1e-400", "+1e400",
                         "1.7976931348623157e308", "1.7976931348623159e308", "0.1000000000000000055511151231257827",
                         "9007199254740993", "123456789012345678901234567890", "-.000001E+06", "1E0"};
  for (const char* t : texts) {
    const std::optional<double> v = parse_number(t);
    ASSERT_TRUE(v) << t;
    // Comparing bits tells -0 from 0, which == on doubles would not.
    EXPECT_EQ(std::bit_cast<uint64_t>(*v), std::bit_cast<uint64_t>(strtod_c(t))) << t;
  }
  // A fixed seed makes each run test the same texts. It must not be zero, since xorshift would
  // then yield only zeros.
  uint64_t seed = 2463534242ull;
  auto next = [&] { return seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17; };
  for (int i = 0; i < 100000; ++i) {
    std::string t = next() % 4 == 0 ? "-" : "";
    for (uint64_t n = next() % 20; n > 0; --n) t += char('0' + next() % 10);
    t += '.';
    // At least one digit follows the point, so a text with no digits before it is still a number.
    for (uint64_t n = next() % 20 + 1; n > 0; --n) t += char('0' + next() % 10);
    // Exponents run from -330 to 309, far enough to reach underflow and overflow.
    if (next() % 3 == 0) t += "e" + std::to_string(int(next() % 640) - 330);
    const std::optional<double> v = parse_number(t);
    ASSERT_TRUE(v) << t;
    ASSERT_EQ(std::bit_cast<uint64_t>(*v), std::bit_cast<uint64_t>(strtod_c(t))) << t;
  }
}

}  // namespace
}  // namespace zvx::eps
