// Resampling with the triangle (linear) filter.
//
// Colour is averaged weighted by alpha, so fully transparent pixels (whose
// colour is often black or garbage) do not bleed into their opaque
// neighbours. When shrinking, the filter widens with the scale so every
// source pixel contributes: no aliasing from skipped pixels.
#pragma once
#include <cstdint>

#include "codec/image.h"
#include "core/result.h"

namespace zvx::codec {

/// The image resampled to exactly width x height (each at least 1).
Result<Image> resize(const Image& src, std::uint32_t width, std::uint32_t height,
                     std::uint64_t max_pixels = kDefaultMaxPixels);

/// The size that fits inside a max_side x max_side square keeping the aspect
/// ratio: ratio = min(max_side / w, max_side / h) in double precision, each
/// side rounded and at least 1. Sizes that already fit are returned as they
/// are (never enlarged); max_side 0 means no limit.
Size fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side);

/// The image shrunk with fit_size, or returned unchanged when it fits.
Image fit_within(Image src, std::uint32_t max_side);

}  // namespace zvx::codec
