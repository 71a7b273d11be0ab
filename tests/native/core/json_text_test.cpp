// JSON in and out: texts from outside read to the same values, kinds and
// verdicts as the JSON library's own parser gives; the quick path for a
// plain string reply writes exactly what the library writes; and the UTF-8
// check agrees with the decoder on every kind of byte sequence, wherever it
// sits in a long ASCII run.
#include <gtest/gtest.h>

#include <string>

#include "core/json_text.h"
#include "core/utf8.h"

namespace zvx {
namespace {

std::string library_dump(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

TEST(JsonText, StringRepliesMatchTheLibrary) {
  const std::string cases[] = {
      "",
      "plain ascii",
      "quote \" backslash \\ slash /",
      std::string("controls \b\f\n\r\t \x01 \x1f end"),
      std::string("nul \0 inside", 12),
      "DEL \x7f stays",
      "日本語の本文と絵文字 😀",
      "data:image/png;base64," + std::string(100000, 'A') + "\n",
      "bad \xC3 byte",     // not UTF-8: the library's replacement
      "cut \xE6\x97",      // a sequence cut short
      "\xED\xA0\x80",      // a surrogate
  };
  for (const auto& text : cases) EXPECT_EQ(json_text(Json(text)), library_dump(Json(text))) << text.substr(0, 40);
  // Each character that needs escaping at every place of an eight-byte word.
  for (const char c : std::string("\"\\\n\x01\x1f", 5)) {
    for (std::size_t pad = 0; pad < 17; ++pad) {
      const std::string text = std::string(pad, 'a') + c + "日本" + std::string(pad, 'b');
      EXPECT_EQ(json_text(Json(text)), library_dump(Json(text))) << int(c) << " after " << pad;
    }
  }
}

// What the library alone makes of a text: the nesting check, then its parser.
std::string library_reading(std::string_view text) {
  if (json_nests_deeper(text)) return "deep";
  Json v = Json::parse(text, nullptr, false);
  return v.is_discarded() ? "unreadable" : library_dump(v) + " " + v.type_name();
}

std::string reading(std::string_view text) {
  Result<Json> r = parse_json_text(text);
  if (!r) return r.error().starts_with("JSON が深すぎます") ? "deep" : r.error() == "JSON として読めません" ? "unreadable" : r.error();
  return library_dump(*r) + " " + r->type_name();
}

// The kind of every number, so that unsigned, signed and float stay apart.
std::string kinds(const Json& v) {
  if (v.is_structured()) {
    std::string out = "(";
    for (const auto& item : v) out += kinds(item) + " ";
    return out + ")";
  }
  return v.is_number_unsigned() ? "u" : v.is_number_integer() ? "i" : v.is_number_float() ? "f" : v.type_name();
}

TEST(JsonText, RequestsReadAsTheLibraryReadsThem) {
  const std::string nested = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
  const std::string cases[] = {
      "{}", " {\"a\" : [1, -2, 3.5, true, false, null]} ", "\"text\"", "0", "-0", "[-0]", "{\"n\":-0}", "-0.0", "-0e0",
      "5", "-5", "1e2", "1E+2", "2.5e-3", "1e-400", "18446744073709551615", "18446744073709551616",
      "-9223372036854775808", "-9223372036854775809", "123456789012345678901234567890", "1e400",
      "{\"a\":1,\"a\":2}", "{\"a\":[1],\"b\":{},\"a\":{\"c\":null}}", "\"\\ud83d\\ude00 \\u00e9 \\u0000\"",
      "\"\\ud800\"", "\"\\udc00x\"", "\"a\xff\"", "\"\xed\xa0\x80\"", std::string("\"\x01\"", 3),
      "\xef\xbb\xbf{\"bom\":1}", "", "  ", "nul", "[1,]", "{\"a\":1} x", "{\"a\" 1}", "[01]", "\"x-0\"",
      "{\"text\":\"margin:-0.5em; 2024-05-01\"}", "\"日本語\"", nested, "[" + nested + "]", "[" + nested,
      std::string(2000, '[') + std::string(2000, ']'),
  };
  for (const auto& text : cases) {
    EXPECT_EQ(reading(text), library_reading(text)) << text.substr(0, 60);
    Result<Json> ours = parse_json_text(text);
    if (ours) EXPECT_EQ(kinds(*ours), kinds(Json::parse(text))) << text.substr(0, 60);
  }
}

TEST(JsonText, OtherValuesUseTheLibrary) {
  Json v = {{"path", "/tmp/a\"b"}, {"n", 3}, {"list", {"x\ny", nullptr}}};
  EXPECT_EQ(json_text(v), library_dump(v));
}

TEST(Utf8, ValidityDoesNotDependOnWherePlainRunsEnd) {
  const std::string bad[] = {"\x80", "\xC3", "\xE6\x97", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\xC0\xAF"};
  const std::string good[] = {"é", "日", "😀"};
  for (std::size_t pad = 0; pad < 17; ++pad) {
    const std::string run(pad, 'a');
    for (const auto& b : bad) {
      EXPECT_FALSE(is_valid_utf8(run + b)) << pad;
      EXPECT_FALSE(is_valid_utf8(run + b + run)) << pad;
    }
    for (const auto& g : good) EXPECT_TRUE(is_valid_utf8(run + g + run)) << pad;
  }
}

}  // namespace
}  // namespace zvx
