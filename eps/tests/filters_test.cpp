// Decoders (ASCII85, ASCIIHex, LZW, RunLength, Flate) and the execution of
// filter chains over strings and the current file.
#include <gtest/gtest.h>

#include <zlib.h>

#include <map>

#include "ascii85/ascii85.h"
#include "lzw/lzw.h"
#include "ps_test_util.h"

namespace zvx::eps {
namespace {

std::string hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) { out.push_back(d[c >> 4]); out.push_back(d[c & 15]); }
  return out;
}

// LZW codes packed most significant bit first, with the width rule of the
// decoder (early change as given).
std::string pack_lzw(const std::vector<unsigned>& codes, bool early) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  unsigned width = 9, next = 258;
  bool have_prev = false;  // the decoder adds no entry for the first code
  for (unsigned c : codes) {
    acc = (acc << width) | c;
    bits += int(width);
    while (bits >= 8) { out.push_back(char(acc >> (bits - 8))); bits -= 8; acc &= (1u << bits) - 1; }
    if (c == 256) { width = 9; next = 258; have_prev = false; continue; }
    if (have_prev && next < 4096) ++next;
    have_prev = true;
    if (width < 12 && next + (early ? 1 : 0) >= (1u << width)) ++width;
  }
  if (bits) out.push_back(char(acc << (8 - bits)));
  return out;
}

// Compresses with the classic LZW encoder (for round trips).
std::vector<unsigned> lzw_codes(const std::string& in) {
  std::map<std::string, unsigned> dict;
  for (unsigned c = 0; c < 256; ++c) dict[std::string(1, char(c))] = c;
  std::vector<unsigned> codes{256};
  unsigned next = 258;
  std::string w;
  for (char ch : in) {
    std::string wc = w + ch;
    if (dict.count(wc)) { w = wc; continue; }
    codes.push_back(dict[w]);
    if (next < 4095) dict[wc] = next++;
    else { codes.push_back(256); dict.clear(); for (unsigned c = 0; c < 256; ++c) dict[std::string(1, char(c))] = c; next = 258; }
    w = std::string(1, ch);
  }
  if (!w.empty()) codes.push_back(dict[w]);
  codes.push_back(257);
  return codes;
}

TEST(EpsFilters, Ascii85) {
  auto r = decode_ascii85("  <~FCfN8~>rest");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.data, "test");
  EXPECT_EQ(r.used, 11u);
  EXPECT_EQ(decode_ascii85("FCfL~").data, "tes");
  EXPECT_EQ(decode_ascii85("FCfL~").used, 5u);
  EXPECT_EQ(decode_ascii85("z").data, std::string(4, '\0'));
  EXPECT_EQ(decode_ascii85("F\nC f L").data, "tes");
  EXPECT_EQ(decode_ascii85("Fz").error, "ASCII85 に不正な文字 0x7A（位置 1）");
  EXPECT_EQ(decode_ascii85("F").error, "ASCII85 の末尾グループが 1 文字です");
  EXPECT_EQ(decode_ascii85("ab{").error, "ASCII85 に不正な文字 0x7B（位置 2）");
  // Group values above 2^32 wrap without an error.
  EXPECT_TRUE(decode_ascii85("uuuuu").ok);
}

TEST(EpsFilters, AsciiHex) {
  EXPECT_EQ(decode_ascii_hex("41 4a 4>zz").data, "AJ@");
  EXPECT_EQ(decode_ascii_hex("4").data, "@");
  EXPECT_EQ(decode_ascii_hex("4x").error, "ASCIIHex に不正な文字 0x78");
}

TEST(EpsFilters, Lzw) {
  EXPECT_EQ(decode_lzw(pack_lzw({256, 65, 66, 258, 257}, true), true).data, "ABAB");
  EXPECT_EQ(decode_lzw(pack_lzw({258}, true), true).error, "LZW: 先行コード無しで未定義コード 258");
  EXPECT_EQ(decode_lzw(pack_lzw({300}, true), true).error, "LZW: 不正なコード 300（テーブル長 258・出力 0 バイト時点）");
  EXPECT_EQ(decode_lzw(pack_lzw({65, 258}, true), true).data, "AAA");  // code == table size
  // Round trips long enough to pass every width change and a Clear, with
  // both early-change settings.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += char('a' + (i * 7 + i / 13) % 26);
  for (bool early : {true, false}) {
    auto r = decode_lzw(pack_lzw(lzw_codes(text), early), early);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.data, text) << early;
  }
  // Truncated input returns what it has.
  EXPECT_TRUE(decode_lzw(std::string("\x80"), true).ok);
}

TEST(EpsFilters, ChainsOverStrings) {
  // RunLength: 2 a b c, 254 x, 128.
  EXPECT_EQ(test::run("<02616263FE7880> /RunLengthDecode filter cvx exec"), "! undefined: abcxxx [exec]");
  EXPECT_EQ(test::run("<02313220FF3180> /RunLengthDecode filter cvx exec"), "12 11");
  std::string program = "1 2 add";
  uLongf n = compressBound(uLong(program.size()));
  std::string z(n, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(program.data()), uLong(program.size()));
  z.resize(n);
  EXPECT_EQ(test::run("<" + hex(z) + "> /FlateDecode filter cvx exec"), "3");
  // A raw deflate stream (no zlib wrapper) is accepted too.
  EXPECT_EQ(test::run("<" + hex(z.substr(2, z.size() - 6)) + "> /FlateDecode filter cvx exec"), "3");
  EXPECT_EQ(test::run("(garbage!) /FlateDecode filter cvx exec").rfind("! FlateDecode に失敗しました: ", 0), 0u);
  EXPECT_EQ(test::run("(" + std::string("31203220616464") + ") /ASCIIHexDecode filter cvx exec"), "3");
  // An error anywhere in the chain runs nothing of the program.
  EXPECT_EQ(test::run("(1 2 add) (x) pop /FlateDecode filter cvx exec").rfind("! FlateDecode", 0), 0u);
}

TEST(EpsFilters, ChainsOverTheCurrentFile) {
  EXPECT_EQ(test::run("currentfile /ASCII85Decode filter cvx exec 0d&4o@:Wm~> 4 mul"), "12");
  EXPECT_EQ(test::run("currentfile /ASCII85Decode filter cvx exec 0d&4o@:Wm"), "3");
  auto codes = lzw_codes("1 2 add 10 mul");
  EXPECT_EQ(test::run("currentfile /ASCIIHexDecode filter /LZWDecode filter cvx exec\n" + hex(pack_lzw(codes, true)) +
                      ">\n5"),
            "30 5");
  EXPECT_EQ(test::run("currentfile /ASCIIHexDecode filter << /EarlyChange 0 >> /LZWDecode filter cvx exec " +
                      hex(pack_lzw(codes, false)) + "> 6"),
            "30 6");
  // The decoded program's currentfile is the decoded bytes.
  EXPECT_EQ(test::run("currentfile /ASCIIHexDecode filter cvx exec " + hex("currentfile read pop 7") + "> 8"),
            "32 7 8");
  EXPECT_EQ(test::run("currentfile /ASCII85Decode filter cvx exec 0d&4z~>"),
            "! ASCII85 に不正な文字 0x7A（位置 5） [exec]");
}

// A filter is a literal file: kept under a name as an image's data source,
// it is pushed when the name runs, and read by nothing until cvx makes it
// executable. The data that follows it stays ordinary program text.
TEST(EpsFilters, AFileUnderANameIsLiteral) {
  EXPECT_EQ(test::run("/f currentfile /ASCII85Decode filter def f type f xcheck"), "/filetype false");
  EXPECT_EQ(test::run("/f currentfile /ASCII85Decode filter def << /DataSource f /FlateDecode filter >> "
                      "/DataSource get type 5"),
            "/filetype 5");
  EXPECT_EQ(test::run("/f currentfile /ASCII85Decode filter cvx def f 0d&4o@:Wm~> 4"), "3 4");
  EXPECT_EQ(test::run("currentfile /ASCII85Decode filter cvx xcheck currentfile cvx cvlit xcheck"), "true false");
  // exec runs a file whatever its bit.
  EXPECT_EQ(test::run("currentfile /ASCII85Decode filter exec 0d&4o@:Wm~>"), "3");
  EXPECT_EQ(test::run("/f currentfile /ASCII85Decode filter def << /DataSource f >> image\n Gb\"ZW_!iE~>"),
            "! 未対応: ラスター画像（image / imagemask） [image]");
}

}  // namespace
}  // namespace zvx::eps
