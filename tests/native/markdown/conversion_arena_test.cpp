#include "markdown/conversion_arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "markdown/md_to_html.h"

namespace zvx {
namespace {

bool all_zero(const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

// cmark relies on zeroed calloc blocks and on realloc keeping the contents,
// whether a buffer grows where it lies, moves behind a newer block, or
// outgrows a whole chunk.
TEST(ConversionArena, BlocksAreZeroedAndReallocKeepsTheirBytes) {
  ConversionArena arena;
  cmark_mem* mem = ConversionArena::mem();
  struct Case {
    const char* what;
    std::size_t first, grown;
    bool other_block_between;
  };
  const Case cases[] = {
      {"grows in place", 24, 1000, false},
      {"moves behind a newer block", 24, 1000, true},
      {"grows past a chunk", 4096, std::size_t(3) << 20, false},
      {"starts past a chunk", std::size_t(2) << 20, std::size_t(5) << 20, true},
  };
  for (const Case& c : cases) {
    auto* p = static_cast<char*>(mem->calloc(1, c.first));
    ASSERT_TRUE(p) << c.what;
    EXPECT_TRUE(all_zero(p, c.first)) << c.what;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << c.what;
    std::memset(p, 'x', c.first);
    if (c.other_block_between) std::memset(mem->calloc(3, 8), 'y', 24);
    auto* q = static_cast<char*>(mem->realloc(p, c.grown));
    ASSERT_TRUE(q) << c.what;
    EXPECT_EQ(std::string(q, c.first), std::string(c.first, 'x')) << c.what;
    std::memset(q, 'z', c.grown);  // the whole grown block is writable
    auto* next = static_cast<char*>(mem->calloc(1, 64));
    EXPECT_TRUE(all_zero(next, 64)) << c.what;
    mem->free(q);
  }
  EXPECT_EQ(mem->calloc(SIZE_MAX / 2, 4), nullptr);
}

// Each thread has an arena of its own: conversions running at once give
// what one alone gives.
TEST(ConversionArena, ConversionsOnSeveralThreadsAtOnceKeepTheirOwnMemory) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "| a" + std::to_string(i) + " | *b* |\n|---|---|\n| ~~c~~ | [^n] |\n\n";
  text += "[^n]: note\n";
  const std::string alone = md_to_html(text);
  std::vector<std::string> got(4);
  std::vector<std::thread> threads;
  for (std::string& out : got) threads.emplace_back([&] { for (int k = 0; k < 3; ++k) out = md_to_html(text); });
  for (std::thread& t : threads) t.join();
  for (const std::string& out : got) EXPECT_EQ(out, alone);
}

}  // namespace
}  // namespace zvx
