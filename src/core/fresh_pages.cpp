#include "core/fresh_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zvx {
namespace {
constexpr std::size_t kHugeBlock = std::size_t{4} << 20;
}  // namespace

void fault_in_pages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // Smaller blocks come from the heap, mostly on pages already present.
  if (bytes < (std::size_t{64} << 10)) return;
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  auto begin = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t end = begin + bytes;
  begin = (begin + page - 1) & ~(page - 1);
  end &= ~(page - 1);
  if (end <= begin) return;
  // A block of several megabytes is asked for in huge pages where the
  // system gives them on request: a few hundred of those are filled in far
  // less time than tens of thousands of small pages (tens of milliseconds
  // for a 50 MB file under virtualisation).
  if (end - begin >= kHugeBlock) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  // Kernels before 5.14 answer EINVAL; the pages then come one fault at a time.
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace zvx
