// Reply texts: the quick path for a plain string must write exactly what the
// JSON library writes, and the UTF-8 check must agree with the decoder on
// every kind of byte sequence, wherever it sits in a long ASCII run.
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
