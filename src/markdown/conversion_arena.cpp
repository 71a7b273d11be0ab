// The memory of one Markdown conversion (see conversion_arena.h).
#include "markdown/conversion_arena.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace zvx {
namespace {

constexpr std::size_t kAlign = 16;
constexpr std::size_t kChunk = std::size_t(1) << 20;

// Every block starts with its size, so that realloc knows what to copy.
struct Header {
  std::size_t size;
  std::size_t unused;  // keeps the block itself 16-aligned
};
static_assert(sizeof(Header) == kAlign);

std::size_t rounded(std::size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

struct Arena {
  std::vector<void*> chunks;
  char* next = nullptr;  // where the next block's header goes
  char* end = nullptr;
  Header* last = nullptr;  // the block bumped most recently

  // A block of `size` bytes, zeroed: the chunks come zeroed from calloc
  // and no byte is handed out twice.
  void* take(std::size_t size) {
    if (size > SIZE_MAX - 2 * kAlign) throw std::bad_alloc();
    const std::size_t need = sizeof(Header) + rounded(size);
    if (!next || static_cast<std::size_t>(end - next) < need) {
      const std::size_t chunk = need > kChunk ? need : kChunk;
      void* fresh = std::calloc(1, chunk);
      if (!fresh) throw std::bad_alloc();
      chunks.push_back(fresh);
      next = static_cast<char*>(fresh);
      end = next + chunk;
    }
    last = reinterpret_cast<Header*>(next);
    last->size = size;
    next += need;
    return last + 1;
  }

  // Grows the most recent block where it lies when its chunk has room (a
  // buffer appended to while nothing else is allocated), else moves it.
  void* resize(void* block, std::size_t size) {
    if (!block) return take(size);
    Header* h = static_cast<Header*>(block) - 1;
    if (size <= h->size) return block;
    if (h == last && size <= SIZE_MAX - 2 * kAlign &&
        static_cast<std::size_t>(end - reinterpret_cast<char*>(block)) >= rounded(size)) {
      h->size = size;
      next = static_cast<char*>(block) + rounded(size);
      return block;
    }
    void* moved = take(size);
    std::memcpy(moved, block, h->size);
    return moved;
  }

  ~Arena() {
    for (void* c : chunks) std::free(c);
  }
};

thread_local Arena* current = nullptr;

// cmark aborts the process itself when its allocator returns null.
void* arena_calloc(std::size_t count, std::size_t size) {
  if (size && count > SIZE_MAX / size) return nullptr;
  try {
    return current->take(count * size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* arena_realloc(void* block, std::size_t size) {
  try {
    return current->resize(block, size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void arena_free(void*) {}

cmark_mem arena_mem = {arena_calloc, arena_realloc, arena_free};

}  // namespace

ConversionArena::ConversionArena() { current = new Arena; }

ConversionArena::~ConversionArena() {
  delete current;
  current = nullptr;
}

cmark_mem* ConversionArena::mem() { return &arena_mem; }

}  // namespace zvx
