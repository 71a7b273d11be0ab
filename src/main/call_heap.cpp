// The heap of one zvx-invoke call (see call_heap.h).
#include "main/call_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace zvx {
namespace {

// Blocks below this come from the heap; the room stays below it so that it
// is heap as well.
constexpr std::size_t kMmapThreshold = std::size_t{256} << 20;
// The heap is given back to the system only when this much is free at its
// top, so the room survives being freed.
constexpr std::size_t kTrimThreshold = std::size_t{512} << 20;
// The most room made: below both thresholds.
constexpr std::size_t kMostRoom = std::size_t{192} << 20;
// A call's work takes up to some forty-five times its request (a Markdown
// conversion's tree); room beyond what is used costs no page.
constexpr std::size_t kRoomPerRequestByte = 64;
// Less room than a few huge pages is not worth the calls.
constexpr std::size_t kLeastRoom = std::size_t{8} << 20;

}  // namespace

void keep_call_heap() {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimThreshold));
}

void make_room_for_call(std::size_t request_bytes) {
  const std::size_t room =
      request_bytes > kMostRoom / kRoomPerRequestByte ? kMostRoom : request_bytes * kRoomPerRequestByte;
  if (room < kLeastRoom) return;
  // One block of the whole room moves the heap's end that far; freed, it
  // is the free top of the heap that the call's blocks are carved from.
  void* block = std::malloc(room);
  if (!block) return;
#if defined(MADV_HUGEPAGE)
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + room) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
  std::free(block);
}

}  // namespace zvx
