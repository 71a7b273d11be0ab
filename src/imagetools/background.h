// Background removal: the border's dominant colour, flood-filled from the
// border, becomes transparent.
//
// Only alpha changes; R, G and B of every pixel stay as they were. The fill
// is 4-connected (diagonal steps never join) and uses an explicit stack, so
// large areas need no recursion; each pixel is marked before it is pushed,
// so none enters the stack twice and the work is linear in the pixel count.
#pragma once
#include <cstdint>
#include <unordered_map>

#include "codec/image.h"

namespace zvx::imagetools {

/// Sums of the pixels whose colour falls into one 5-bit-per-channel bucket.
struct ColorBucket {
  std::uint64_t r = 0, g = 0, b = 0;
  std::uint32_t count = 0;
};
/// Key: (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3).
using ColorBuckets = std::unordered_map<std::uint32_t, ColorBucket>;

/// Adds one pixel (its first three bytes are R, G, B) to its bucket.
void add_to_color_bucket(ColorBuckets& buckets, const std::uint8_t* px);

/// Makes the background of the image transparent in place. With `feather`
/// and a tolerance above 0, pixels next to the removed area whose distance
/// lies below twice the tolerance are faded in proportion to it.
void remove_background(codec::Image& img, std::uint8_t tolerance, bool feather);

/// y = (0.587 G + 0.299 R) + 0.114 B in single precision, rounded half away
/// from zero; R, G and B become y, alpha is kept.
void to_grayscale(codec::Image& img);

}  // namespace zvx::imagetools
