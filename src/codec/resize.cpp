// Separable triangle-filter resampling.
//
// Each axis gets a table of (first source index, weights) per output index;
// the horizontal pass writes alpha-premultiplied floats, the vertical pass
// turns them back into straight 8-bit RGBA.
#include "codec/resize.h"

#include <algorithm>
#include <cmath>

#include "codec/codec.h"

namespace zvx::codec {
namespace {

struct Taps {
  std::vector<std::uint32_t> first;   // first source index per output index
  std::vector<std::uint32_t> count;   // number of weights per output index
  std::vector<std::size_t> offset;    // start of the weights in `w`
  std::vector<float> w;               // normalised weights
};

Taps make_taps(std::uint32_t src, std::uint32_t dst) {
  Taps t;
  t.first.resize(dst);
  t.count.resize(dst);
  t.offset.resize(dst);
  double scale = static_cast<double>(src) / dst;
  double support = std::max(1.0, scale);  // widen the tent when shrinking
  for (std::uint32_t i = 0; i < dst; ++i) {
    double centre = (i + 0.5) * scale;
    auto lo = static_cast<std::int64_t>(std::floor(centre - support));
    auto hi = static_cast<std::int64_t>(std::ceil(centre + support));
    lo = std::clamp<std::int64_t>(lo, 0, src - 1);
    hi = std::clamp<std::int64_t>(hi, lo + 1, src);
    t.first[i] = static_cast<std::uint32_t>(lo);
    t.offset[i] = t.w.size();
    double sum = 0;
    std::size_t start = t.w.size();
    for (std::int64_t s = lo; s < hi; ++s) {
      double d = std::abs((s + 0.5) - centre) / support;
      double wt = std::max(0.0, 1.0 - d);
      t.w.push_back(static_cast<float>(wt));
      sum += wt;
    }
    if (sum <= 0) {  // cannot happen for src >= 1, but never divide by zero
      t.w.resize(start);
      t.w.push_back(1.0f);
      t.first[i] = static_cast<std::uint32_t>(std::min<double>(src - 1, std::floor(centre)));
      sum = 1;
    }
    for (std::size_t k = start; k < t.w.size(); ++k) t.w[k] = static_cast<float>(t.w[k] / sum);
    t.count[i] = static_cast<std::uint32_t>(t.w.size() - start);
  }
  return t;
}

std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

Result<Image> resize(const Image& src, std::uint32_t width, std::uint32_t height,
                     std::uint64_t max_pixels) {
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  if (src.width == 0 || src.height == 0) return fail("空の画像は拡大縮小できません");
  auto made = make_image(width, height, max_pixels);
  if (!made) return made;
  Image out = std::move(made).value();
  if (width == src.width && height == src.height) {
    out.rgba = src.rgba;
    return out;
  }
  if (auto st = check_budget(width, src.height, max_pixels); !st) return st.failure();

  Taps tx = make_taps(src.width, width);
  Taps ty = make_taps(src.height, height);

  // Horizontal pass: premultiplied RGB and alpha, as floats in 0..255.
  std::vector<float> mid(std::size_t{width} * src.height * 4);
  for (std::uint32_t y = 0; y < src.height; ++y) {
    const std::uint8_t* row = src.px(0, y);
    float* o = mid.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x, o += 4) {
      float r = 0, g = 0, b = 0, a = 0;
      const float* w = tx.w.data() + tx.offset[x];
      const std::uint8_t* p = row + std::size_t{tx.first[x]} * 4;
      for (std::uint32_t k = 0; k < tx.count[x]; ++k, p += 4) {
        float wa = w[k] * p[3];
        r += wa * p[0];
        g += wa * p[1];
        b += wa * p[2];
        a += wa;
      }
      o[0] = r / 255.0f;
      o[1] = g / 255.0f;
      o[2] = b / 255.0f;
      o[3] = a;
    }
  }

  // Vertical pass, then un-premultiply.
  for (std::uint32_t y = 0; y < height; ++y) {
    const float* w = ty.w.data() + ty.offset[y];
    std::uint8_t* o = out.px(0, y);
    for (std::uint32_t x = 0; x < width; ++x, o += 4) {
      float r = 0, g = 0, b = 0, a = 0;
      const float* p = mid.data() + (std::size_t{ty.first[y]} * width + x) * 4;
      for (std::uint32_t k = 0; k < ty.count[y]; ++k, p += std::size_t{width} * 4) {
        r += w[k] * p[0];
        g += w[k] * p[1];
        b += w[k] * p[2];
        a += w[k] * p[3];
      }
      if (a > 0.0f) {
        float inv = 255.0f / a;
        o[0] = to_byte(r * inv);
        o[1] = to_byte(g * inv);
        o[2] = to_byte(b * inv);
      } else {
        o[0] = o[1] = o[2] = 0;
      }
      o[3] = to_byte(a);
    }
  }
  return out;
}

Size fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side) {
  if (max_side == 0 || (width <= max_side && height <= max_side) || width == 0 || height == 0) {
    return {width, height};
  }
  double ratio = std::min(static_cast<double>(max_side) / width, static_cast<double>(max_side) / height);
  auto side = [&](std::uint32_t v) {
    return static_cast<std::uint32_t>(std::max(1.0, std::round(v * ratio)));
  };
  return {side(width), side(height)};
}

Image fit_within(Image src, std::uint32_t max_side) {
  Size s = fit_size(src.width, src.height, max_side);
  if (s.width == src.width && s.height == src.height) return src;
  // Shrinking never exceeds the source's own budget, so this cannot fail.
  auto r = resize(src, s.width, s.height, ~std::uint64_t{0});
  return r ? std::move(r).value() : src;
}

}  // namespace zvx::codec
