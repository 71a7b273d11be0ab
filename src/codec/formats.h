// Per-format decoders behind decode_image (internal to the codec).
#pragma once
#include <cstdint>
#include <span>

#include "codec/codec.h"

namespace zvx::codec::detail {

using Bytes = std::span<const std::uint8_t>;

// One decoder per format, called by decode_image once sniff_format has named the format; each
// receives the caller's pixel budget.
Result<Image> decode_png(Bytes bytes, std::uint64_t max_pixels);
Result<Image> decode_jpeg(Bytes bytes, std::uint64_t max_pixels);
Result<Image> decode_webp(Bytes bytes, std::uint64_t max_pixels);
Result<Image> decode_gif(Bytes bytes, std::uint64_t max_pixels);
Result<Image> decode_bmp(Bytes bytes, std::uint64_t max_pixels);
Result<Image> decode_tiff(Bytes bytes, std::uint64_t max_pixels);

// The probes take no budget, so a size they return may exceed it; decode_bmp passes its probe's
// size to check_budget before loading pixels.
Result<Size> probe_png(Bytes bytes);
Result<Size> probe_jpeg(Bytes bytes);
Result<Size> probe_webp(Bytes bytes);
Result<Size> probe_gif(Bytes bytes);
Result<Size> probe_bmp(Bytes bytes);
Result<Size> probe_tiff(Bytes bytes);

}  // namespace zvx::codec::detail
