// The driver's call heap: the room made for a long request is heap that
// the call's next blocks come from, asked for in huge pages; a short
// request makes none.
#include "main/call_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Range {
  std::uintptr_t begin = 0, end = 0;
};

// The mappings of this process that are marked for huge pages ("hg").
std::vector<Range> huge_page_ranges() {
  std::vector<Range> ranges;
  std::ifstream smaps("/proc/self/smaps");
  Range current;
  for (std::string line; std::getline(smaps, line);) {
    if (line.rfind("VmFlags:", 0) == 0) {
      if (line.find(" hg") != std::string::npos) ranges.push_back(current);
      continue;
    }
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    if (dash == std::string::npos || space == std::string::npos || dash > space) continue;
    char* stop = nullptr;
    const auto begin = std::strtoull(line.c_str(), &stop, 16);
    if (stop != line.c_str() + dash) continue;  // a field line, not a mapping's
    current = {static_cast<std::uintptr_t>(begin),
               static_cast<std::uintptr_t>(std::strtoull(line.c_str() + dash + 1, nullptr, 16))};
  }
  return ranges;
}

bool inside(const std::vector<Range>& ranges, const void* p, std::size_t n) {
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  for (const Range& r : ranges)
    if (a >= r.begin && a + n <= r.end) return true;
  return false;
}

TEST(CallHeap, ShortRequestMakesNoRoom) {
  zvx::keep_call_heap();
  const std::size_t before = huge_page_ranges().size();
  zvx::make_room_for_call(4096);
  EXPECT_EQ(huge_page_ranges().size(), before);
}

TEST(CallHeap, LongRequestsBlocksComeFromTheRoom) {
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "a kernel without huge pages";
  zvx::keep_call_heap();
  zvx::make_room_for_call(std::size_t{1} << 20);
  const std::vector<Range> ranges = huge_page_ranges();
  ASSERT_FALSE(ranges.empty()) << "no mapping was marked for huge pages";
  // Blocks of the sizes a call with a 1 MB text makes (its string, a
  // reply, a tree's worth), taken after the room was freed.
  for (std::size_t size : {std::size_t{1} << 20, std::size_t{4} << 20, std::size_t{24} << 20}) {
    void* block = std::malloc(size);
    ASSERT_NE(block, nullptr);
    // The heap's free top began inside a page before the room, so a block
    // may start there; all of it from its next page on is in the room.
    EXPECT_TRUE(inside(ranges, static_cast<char*>(block) + 4096, size - 4096)) << size << " bytes outside the room";
    std::free(block);
  }
}

}  // namespace
