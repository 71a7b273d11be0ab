// The content hash and the owner id: both are stored (index lines, owner
// records) and compared across versions and machines, so their values are
// pinned against an independent SipHash-1-3 (keys zero).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "backup/siphash.h"
#include "backup/sys.h"
#include "core/utf8.h"
#include "backup/store.h"
#include "backup/writer.h"

namespace zvx::backup {
namespace {

std::string bytes_up_to(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

TEST(BackupHash, SipHash13MatchesReferenceValues) {
  struct Case {
    std::string in;
    const char* hex;
  } cases[] = {
      {"a", "407448d2b89b1813"},
      {"abc", "c03bc3a0042630f2"},
      {"hello world", "b1b1f2e707e4ac8a"},
      {bytes_up_to(15), "f30eb725bb91c9ea"},  // one block and a 7-byte tail
      {bytes_up_to(16), "8972188433a5c5b7"},  // two whole blocks
  };
  for (const auto& c : cases) EXPECT_EQ(hex16(siphash13(c.in)), c.hex) << c.in.size();
}

TEST(BackupHash, IncrementalWritesEqualOneWrite) {
  const std::string s = bytes_up_to(64);
  for (std::size_t cut = 0; cut <= s.size(); ++cut) {
    SipHasher13 h;
    h.write(s.substr(0, cut));
    h.write(s.substr(cut));
    EXPECT_EQ(h.finish(), siphash13(s)) << cut;
  }
}

TEST(BackupHash, ContentHashIsOverLengthAndNormalisedBytes) {
  EXPECT_EQ(content_hash(""), "bd60acb658c79e45");
  EXPECT_EQ(content_hash("abc"), "4aa3e4b34416e6c9");
  // The first savedAt value is emptied before hashing.
  EXPECT_EQ(content_hash("<x>\"savedAt\":\"2024-01-01T00:00:00\"</x>"), "6a5be59b45411958");
  EXPECT_EQ(content_hash("<x>\"savedAt\":\"\"</x>"), "6a5be59b45411958");
}

TEST(BackupHash, SavedAtNormalisationEdges) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      // Only the save time differs: same.
      {R"(<!--{"savedAt":"2024-01-01","v":1}-->)", R"(<!--{"savedAt":"2025-12-31T10:00","v":1}-->)", true},
      // A second savedAt is not normalised.
      {R"("savedAt":"1" "savedAt":"a")", R"("savedAt":"2" "savedAt":"b")", false},
      // Blanks inside the key sequence: not the sequence at all.
      {R"("savedAt": "1")", R"("savedAt": "2")", false},
      // Unterminated value: hashed whole.
      {R"(x"savedAt":"1)", R"(x"savedAt":"2)", false},
      // Shorter than the sequence: hashed whole.
      {"short", "short", true},
      {"short", "shorT", false},
  };
  for (const auto& c : cases) EXPECT_EQ(content_hash(c.a) == content_hash(c.b), c.same) << c.a << " / " << c.b;
}

// A file is hashed a step at a time while it is copied: wherever the steps
// cut the content (inside the savedAt sequence, inside its value, before
// its quote), the hash is the one of the whole.
TEST(BackupHash, ContentHashInPiecesEqualsTheWhole) {
  const std::string cases[] = {
      "",
      "no save time at all, only text",
      R"(<!--{"savedAt":"2024-01-01T00:00:00","v":1}--><p>body</p>)",
      R"(head "savedAt":"unterminated value)",
      R"("savedAt":"")",
      R"(x"savedAt":"1" "savedAt":"2")",
  };
  const std::string pinned = "<x>\"savedAt\":\"2024-01-01T00:00:00\"</x>";
  for (const std::string& text : cases) {
    for (std::size_t step = 1; step <= text.size() + 1; ++step) {
      ContentHasher h(text.size());
      for (std::size_t at = 0; at < text.size(); at += step) h.feed(std::string_view(text).substr(at, step));
      EXPECT_EQ(h.finish(), content_hash(text)) << text << " in steps of " << step;
    }
  }
  for (std::size_t cut = 0; cut <= pinned.size(); ++cut) {
    ContentHasher h(pinned.size());
    h.feed(pinned.substr(0, cut));
    h.feed(pinned.substr(cut));
    EXPECT_EQ(h.finish(), "6a5be59b45411958") << cut;
  }
  // Pieces that do not add up to the length told: no hash.
  ContentHasher shorter(10);
  shorter.feed("123456789");
  EXPECT_EQ(shorter.finish(), std::nullopt);
  ContentHasher longer(3);
  longer.feed(R"("savedAt":"1")");
  EXPECT_EQ(longer.finish(), std::nullopt);
}

TEST(BackupHash, OwnerIdIsTwoHashesOfTheIdentityText) {
  EXPECT_EQ(make_owner_id("PC1", "staff1", 1700000000000000000LL, 4242), "cdcae90220230dcfaf8c32cb085cea34");
}

}  // namespace
}  // namespace zvx::backup

namespace zvx::backup {
namespace {

// The fast line-wise check must agree with the full decoder on any text.
TEST(BackupIndexText, LineWiseUtf8CheckAgreesWithTheDecoder) {
  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  std::mt19937 rng(seed);
  const char* pieces[] = {"a", "\n", "{\"x\":1}", "\xE3\x81\x82", "\xE3\x81", "\x81", "\xF0\x9F\x98\x80",
                          "\xED\xA0\x80", "\xC0\xAF", "\xFF", "        ", "\r\n"};
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
    EXPECT_EQ(valid_utf8_lines(s), is_valid_utf8(s)) << "seed " << seed << " text " << ::testing::PrintToString(s);
  }
}

}  // namespace
}  // namespace zvx::backup
