// Faulting in the pages of a large, freshly allocated block in one call.
//
// A block of a few hundred kilobytes or more comes straight from the
// kernel, and the first write to each of its pages is a page fault of its
// own. Under virtualisation each fault costs several microseconds, which
// for an image-sized array is more than the work done on it; asking the
// kernel for all pages at once costs a fraction of that.
#pragma once
#include <cstddef>

namespace zvx {

/// Makes the whole pages inside [data, data + bytes) present and writable.
/// Only a hint: nothing happens where the system cannot do it.
void fault_in_pages(void* data, std::size_t bytes);

}  // namespace zvx
