// Background removal and grey conversion.
#include "imagetools/background.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace zvx::imagetools {
namespace {

struct Pos {
  std::uint32_t x, y;
};

// The largest difference over the three channels, not their sum: (250, 240, 255) against white
// gives 15. Alpha plays no part.
int distance(const std::uint8_t* p, const int bg[3]) {
  return std::max({std::abs(p[0] - bg[0]), std::abs(p[1] - bg[1]), std::abs(p[2] - bg[2])});
}

}  // namespace

void add_to_color_bucket(ColorBuckets& buckets, const std::uint8_t* px) {
  // Drops the low three bits of each channel and packs the rest into 15 bits, so near shades share
  // a bucket: (200, 100, 50) gives 25, 12 and 6, key 25990. The sums keep the full values, so the
  // bucket's mean is finer than its key.
  std::uint32_t key = (std::uint32_t{px[0]} >> 3) << 10 | (std::uint32_t{px[1]} >> 3) << 5 | (px[2] >> 3);
  ColorBucket& b = buckets[key];
  b.count += 1;
  b.r += px[0];
  b.g += px[1];
  b.b += px[2];
}

void remove_background(codec::Image& img, std::uint8_t tolerance, bool feather) {
  const std::uint32_t W = img.width, H = img.height;
  if (W == 0 || H == 0) return;

  // 1. Border colour: every border visit counts, corners twice.
  ColorBuckets buckets;
  for (std::uint32_t x = 0; x < W; ++x) {
    add_to_color_bucket(buckets, img.px(x, 0));
    add_to_color_bucket(buckets, img.px(x, H - 1));
  }
  for (std::uint32_t y = 0; y < H; ++y) {
    add_to_color_bucket(buckets, img.px(0, y));
    add_to_color_bucket(buckets, img.px(W - 1, y));
  }
  int bg[3] = {255, 255, 255};
  const ColorBucket* best = nullptr;
  for (const auto& [key, b] : buckets) {
    // The comparison is strict, so on equal counts the bucket met first in iteration order stays
    // the best.
    if (!best || b.count > best->count) best = &b;
  }
  if (best && best->count > 0) {
    bg[0] = static_cast<int>(best->r / best->count);
    bg[1] = static_cast<int>(best->g / best->count);
    bg[2] = static_cast<int>(best->b / best->count);
  }

  const int t = tolerance;
  std::vector<std::uint8_t> mask(img.pixel_count(), 0);
  std::vector<Pos> stack;
  auto idx = [W](std::uint32_t x, std::uint32_t y) { return std::size_t{y} * W + x; };
  auto try_seed = [&](std::uint32_t x, std::uint32_t y) {
    std::size_t i = idx(x, y);
    if (!mask[i] && distance(img.px(x, y), bg) <= t) {
      // Marking a pixel when it is pushed, not when it is popped, puts each one on the stack at
      // most once.
      mask[i] = 1;
      stack.push_back({x, y});
    }
  };

  // 2. Seeds: the close corners; if none is close, every close border pixel.
  try_seed(0, 0);
  try_seed(W - 1, 0);
  try_seed(0, H - 1);
  try_seed(W - 1, H - 1);
  if (stack.empty()) {
    for (std::uint32_t x = 0; x < W; ++x) {
      try_seed(x, 0);
      try_seed(x, H - 1);
    }
    for (std::uint32_t y = 0; y < H; ++y) {
      try_seed(0, y);
      try_seed(W - 1, y);
    }
  }

  // 3. 4-connected fill over close pixels.
  while (!stack.empty()) {
    Pos p = stack.back();
    stack.pop_back();
    // The bounds are tested before the call because the coordinates are unsigned: 0 - 1 would wrap
    // to a huge index.
    if (p.x > 0) try_seed(p.x - 1, p.y);
    if (p.x + 1 < W) try_seed(p.x + 1, p.y);
    if (p.y > 0) try_seed(p.x, p.y - 1);
    if (p.y + 1 < H) try_seed(p.x, p.y + 1);
  }

  // 4. Alpha.
  for (std::size_t i = 0; i < mask.size(); ++i) {
    // Only alpha is cleared; the colour bytes stay, so the feathering below can still measure
    // distances.
    if (mask[i]) img.rgba[i * 4 + 3] = 0;
  }

  // 5. Feathering: the mask alone decides which pixels fade, so the visiting
  // order cannot change the result.
  if (!feather || t == 0) return;
  // The upper distance for fading is twice the tolerance, capped at 255. The fill has already
  // taken every neighbour within t, so the edge pixels left lie above t, and those from J on stay
  // unchanged.
  const int J = 2 * t < 255 ? 2 * t : 255;
  for (std::uint32_t y = 0; y < H; ++y) {
    for (std::uint32_t x = 0; x < W; ++x) {
      if (mask[idx(x, y)]) continue;
      bool edge = (x > 0 && mask[idx(x - 1, y)]) || (x + 1 < W && mask[idx(x + 1, y)]) ||
                  (y > 0 && mask[idx(x, y - 1)]) || (y + 1 < H && mask[idx(x, y + 1)]);
      if (!edge) continue;
      std::uint8_t* px = img.px(x, y);
      int d = distance(px, bg);
      if (d >= J) continue;
      // With t = 20, J is 40, and a distance of 30 gives 191.25, cut to 191. An opaque pixel then
      // gets alpha 191, and one already translucent is scaled down from its own alpha.
      auto q = static_cast<std::uint32_t>(static_cast<float>(d) / static_cast<float>(J) * 255.0f);
      px[3] = static_cast<std::uint8_t>(q * px[3] / 255);
    }
  }
}

void to_grayscale(codec::Image& img) {
  for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
    std::uint8_t* p = img.rgba.data() + i;
    // The weights add up to 1, so greys keep their value: (200, 100, 50) gives 58.7 + 59.8 + 5.7 =
    // 124.2, stored as 124. Alpha is left alone.
    float y = (0.587f * p[1] + 0.299f * p[0]) + 0.114f * p[2];
    float r = std::round(y);  // half away from zero
    auto v = static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
    p[0] = p[1] = p[2] = v;
  }
}

}  // namespace zvx::imagetools
