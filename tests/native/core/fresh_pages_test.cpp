#include "core/fresh_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zvx {
namespace {

// Faulting in is a hint only: what the block already holds stays, whatever
// the block's alignment and length, and empty or tiny ranges are no error.
TEST(FreshPages, ContentsStayForAnyRange) {
  std::vector<std::uint8_t> block(std::size_t{9} << 20);  // past the size asked for in huge pages
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const struct {
    std::size_t offset, bytes;
  } ranges[] = {{0, block.size()}, {1, block.size() - 3}, {4095, 70000}, {12345, 0}, {5, 1}};
  for (const auto& r : ranges) fault_in_pages(block.data() + r.offset, r.bytes);
  fault_in_pages(nullptr, 0);
  for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block[i], static_cast<std::uint8_t>(i * 131 + 7)) << i;
}

}  // namespace
}  // namespace zvx
