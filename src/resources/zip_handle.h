// An owned libzip archive handle: discarded (never written) unless the owner
// closes it itself.
#pragma once
#include <zip.h>

#include <memory>

namespace zvx::resources {

struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

}  // namespace zvx::resources
