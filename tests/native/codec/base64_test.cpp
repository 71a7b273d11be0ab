#include <gtest/gtest.h>

#include "codec/base64.h"

namespace zvx::codec {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(CodecBase64, RoundTripsEveryLengthAndByte) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  for (std::size_t n = 0; n <= all.size(); n += 1) {
    std::vector<std::uint8_t> part(all.begin(), all.begin() + n);
    std::string text = base64_encode(part);
    EXPECT_EQ(text.size() % 4, 0u);
    auto back = base64_decode(text);
    ASSERT_TRUE(back) << n << ": " << back.error();
    EXPECT_EQ(*back, part);
  }
}

TEST(CodecBase64, KnownVectors) {
  // RFC 4648, section 10.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, coded] : cases) {
    EXPECT_EQ(base64_encode(bytes(plain)), coded);
    auto d = base64_decode(coded);
    ASSERT_TRUE(d) << coded;
    EXPECT_EQ(*d, bytes(plain));
  }
}

TEST(CodecBase64, RejectsNonCanonicalText) {
  const char* bad[] = {
      "Zg",         // padding missing
      "Zm8",        // padding missing
      "Zg=",        // padding short
      "Zm9v\n",     // line break
      "Zm 9v",      // blank
      "Zm9v====",   // a whole group of padding
      "Zg==Zg==",   // data after padding
      "Z===",       // three pads
      "Zh==",       // unused bits set (not canonical)
      "Zm9=",       // unused bits set
      "Zm-v",       // URL-safe alphabet is not standard
      "Zm9v\xff",   // not ASCII
  };
  for (const char* b : bad) {
    auto r = base64_decode(b);
    EXPECT_FALSE(r) << b;
    if (!r) {
      EXPECT_FALSE(r.error().empty());
    }
  }
}

TEST(CodecBase64, PayloadDropsEverythingUpToTheFirstComma) {
  struct Case {
    const char* text;
    bool ok;
    const char* plain;
  } cases[] = {
      {"Zm9v", true, "foo"},                          // bare Base64
      {"data:image/png;base64,Zm9v", true, "foo"},    // data URL
      {"anything at all,Zm9v", true, "foo"},          // the header is not inspected
      {"a,b,Zm9v", false, ""},                        // only the first comma counts
      {"data:image/png;base64,Zm9", false, ""},       // padding still required
      {"data:image/png;base64,", true, ""},           // empty payload decodes to nothing
  };
  for (const Case& c : cases) {
    auto r = decode_base64_payload(c.text);
    EXPECT_EQ(bool(r), c.ok) << c.text;
    if (r && c.ok) {
      EXPECT_EQ(*r, bytes(c.plain)) << c.text;
    }
  }
}

TEST(CodecBase64, DataUrl) {
  EXPECT_EQ(data_url("image/png", bytes("foo")), "data:image/png;base64,Zm9v");
}

}  // namespace
}  // namespace zvx::codec
