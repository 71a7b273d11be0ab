// Tracer stage 1: pixels to regions.
//
// Pixels are grouped into 4-connected runs of one quantised colour (colour
// mode) or one class (binary mode: red below 128 is ink). The regions are
// then merged, smallest first, into their most similar 4-neighbour while
// they are smaller than the speckle area or differ from it by less than the
// layer difference (somewhat less between two large regions); merged
// regions carry the mean colour of all their pixels while they merge, and
// large ones are painted with their median (paint_with_medians). Regions
// stay 4-connected throughout, so each has exactly one outline
// (tracer_contour.cpp relies on that).
//
// Key colour: when enough of the image is fully transparent, those pixels
// form key regions that never merge and are never drawn, so a removed
// background yields no shapes.
#include <algorithm>
#include <bitset>
#include <cmath>
#include <memory>
#include <numeric>
#include <queue>
#include <tuple>

#include "core/fresh_pages.h"
#include "imagetools/tracer_internal.h"

namespace zvx::imagetools::tracer {
namespace {

constexpr std::uint32_t kKeyClass = 0xffffffffu;

// Enough transparency to key: alpha-0 pixels counted on the first row, the
// rows at 1/4, 1/2 and 3/4 of the height and the last row, at least
// floor(2 * width * 0.2) of them.
bool wants_key(const codec::Image& img) {
  const std::uint32_t W = img.width, H = img.height;
  const std::uint32_t rows[] = {0, H / 4, H / 2, H * 3 / 4, H - 1};
  std::uint64_t n = 0;
  for (std::uint32_t y : rows) {
    for (std::uint32_t x = 0; x < W; ++x) n += img.px(x, y)[3] == 0;
  }
  auto threshold = static_cast<std::uint64_t>(std::floor(2.0 * W * 0.2));
  return n >= threshold;
}

// The colour that stands for transparency must not occur among the visible
// pixels, as in the library this tracer replaces; it never reaches the
// output, but its absence is part of the contract (and of the error).
Status find_key_colour(const codec::Image& img) {
  auto used = std::make_unique<std::bitset<1u << 24>>();
  for (std::size_t i = 0; i < img.pixel_count(); ++i) {
    const std::uint8_t* p = img.rgba.data() + i * 4;
    if (p[3] != 0) used->set(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
  }
  const std::uint32_t fixed[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff, 0xff00ff};
  for (std::uint32_t c : fixed) {
    if (!used->test(c)) return ok_status();
  }
  std::uint32_t seed = 0x9e3779b9u;  // fixed: the same image always traces the same
  for (int i = 0; i < 6; ++i) {
    seed = seed * 1664525u + 1013904223u;
    if (!used->test(seed >> 8)) return ok_status();
  }
  return fail("unable to find unused color in image to use as key");
}

std::uint32_t find_root(std::vector<std::uint32_t>& parent, std::uint32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// 24 bytes: millions of these exist for a noisy photo, and first touching
// memory is a large part of the cost. 32-bit sums suffice: at most
// kMaxTracePixels (2^24) pixels of at most 255 each.
struct Region {
  std::uint32_t sum[3] = {0, 0, 0};
  std::uint32_t area = 0;
  std::uint32_t settled_area = 0;  // area when last found stable; 0: never
  bool key = false;
  bool ink = false;  // binary mode: the class of the larger part
  bool dropped = false;
  float mean(int c) const { return static_cast<float>(sum[c]) / static_cast<float>(area); }
};

// Two regions of at least kLayerArea pixels each are layers of their own,
// and join only when their means differ by less than kLayerJoin times the
// layer difference. A merged layer's mean hides the spread of its pixels,
// which in a gradient or a shaded surface is already close to the layer
// difference, so joining two layers a whole step apart would make one shape
// span nearly two steps, and every pixel at its ends far from its colour
// (the photo-like and gradient benchmark images lost about a tenth of their
// fidelity to that, for a handful fewer paths). Specks and small regions
// still join under the full difference.
constexpr std::uint32_t kLayerArea = 256;
constexpr float kLayerJoin = 0.85f;

// From this many pixels a shape is painted with the median of its pixels,
// channel by channel, instead of their mean: a large merged region spans a
// range of colours, often unevenly (a gradient's band, a photo's shaded
// surface), and the median is the colour closest to all of them in summed
// channel difference. Smaller shapes keep the mean; they are nearly
// uniform, and one histogram each would cost more than they gain. The
// floor also bounds the memory: at most pixels / kMedianArea histograms.
constexpr std::uint32_t kMedianArea = 2048;

void paint_with_medians(const codec::Image& img, const std::vector<std::uint32_t>& label, std::vector<Shape>& shapes) {
  std::vector<std::uint32_t> hist_of(shapes.size(), kNoShape);
  std::uint32_t n = 0;
  for (std::size_t s = 0; s < shapes.size(); ++s)
    if (shapes[s].area >= kMedianArea) hist_of[s] = n++;
  if (n == 0) return;
  std::vector<std::uint32_t> hist(std::size_t{n} * 3 * 256, 0);
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == kNoShape || hist_of[label[i]] == kNoShape) continue;
    std::uint32_t* h = hist.data() + std::size_t{hist_of[label[i]]} * 768;
    const std::uint8_t* p = img.rgba.data() + i * 4;
    ++h[p[0]];
    ++h[256 + p[1]];
    ++h[512 + p[2]];
  }
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    if (hist_of[s] == kNoShape) continue;
    const std::uint32_t* h = hist.data() + std::size_t{hist_of[s]} * 768;
    std::uint8_t* channel[3] = {&shapes[s].r, &shapes[s].g, &shapes[s].b};
    for (int c = 0; c < 3; ++c) {
      // The lower median: the first value with at least half the pixels at or below it.
      std::uint64_t seen = 0, half = (std::uint64_t{shapes[s].area} + 1) / 2;
      int v = 0;
      while (v < 255 && (seen += h[c * 256 + v]) < half) ++v;
      *channel[c] = static_cast<std::uint8_t>(v);
    }
  }
}

}  // namespace

Result<Clustering> cluster_image(const codec::Image& img, const Config& cfg) {
  const std::uint32_t W = img.width, H = img.height;
  const std::size_t N = img.pixel_count();
  const bool binary = cfg.color_mode == ColorMode::Binary;
  const int loss = std::clamp(cfg.precision_loss, 0, 7);
  const bool keyed = !binary && wants_key(img);
  if (keyed) {
    if (auto st = find_key_colour(img); !st) return st.failure();
  }

  // The class of a pixel is computed where it is compared rather than
  // stored: a per-pixel array is one more image-sized block of fresh
  // memory, and first touching memory costs more than the few operations.
  const std::uint8_t* px = img.rgba.data();
  const std::uint32_t channel_mask = (0xffu >> loss << loss) * 0x010101u;
  auto class_of = [&](std::size_t i) -> std::uint32_t {
    const std::uint8_t* p = px + i * 4;
    if (binary) return p[0] < 128;
    if (keyed && p[3] == 0) return kKeyClass;
    return (std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]) & channel_mask;
  };

  // 4-connected runs of one class; the root of a set is its first pixel in
  // raster order, so every parent link points back in raster order.
  std::vector<std::uint32_t> label;
  label.reserve(N);
  fault_in_pages(label.data(), N * sizeof(std::uint32_t));
  label.resize(N);
  std::iota(label.begin(), label.end(), 0u);
  auto unite = [&](std::uint32_t a, std::uint32_t b) {
    a = find_root(label, a);
    b = find_root(label, b);
    if (a < b) label[b] = a;
    else if (b < a) label[a] = b;
  };
  for (std::uint32_t y = 0; y < H; ++y) {
    std::uint32_t left = 0;
    for (std::uint32_t x = 0; x < W; ++x) {
      std::uint32_t i = y * W + x;
      std::uint32_t here = class_of(i);
      if (x > 0 && left == here) unite(i, i - 1);
      if (y > 0 && class_of(i - W) == here) unite(i, i - W);
      left = here;
    }
  }
  std::vector<Region> regions;
  {
    std::size_t roots = 0;
    for (std::uint32_t i = 0; i < N; ++i) roots += label[i] == i;
    regions.reserve(roots);
  }
  // The parent links become region numbers in place: a pixel's parent comes
  // before it and holds its region number by the time the pixel is reached.
  for (std::uint32_t i = 0; i < N; ++i) {
    if (label[i] == i) {
      std::uint32_t c = class_of(i);
      label[i] = static_cast<std::uint32_t>(regions.size());
      regions.emplace_back();
      regions.back().key = c == kKeyClass;
      regions.back().ink = binary && c == 1;
    } else {
      label[i] = label[label[i]];
    }
    Region& r = regions[label[i]];
    const std::uint8_t* p = px + std::size_t{i} * 4;
    r.sum[0] += p[0];
    r.sum[1] += p[1];
    r.sum[2] += p[2];
    r.area += 1;
  }
  const std::uint32_t R = static_cast<std::uint32_t>(regions.size());

  // Region adjacency of the initial regions (with repeats), as one array.
  // A merged region is the chain of its initial regions (head, next), and
  // its neighbours are theirs; entries are rewritten to the root they
  // resolve to, so later scans take shorter paths.
  std::vector<std::uint32_t> adj_start(R + 1, 0);
  auto for_each_edge = [&](auto&& fn) {
    for (std::uint32_t y = 0; y < H; ++y) {
      for (std::uint32_t x = 0; x < W; ++x) {
        std::uint32_t i = y * W + x, a = label[i];
        if (x + 1 < W && label[i + 1] != a) fn(a, label[i + 1]);
        if (y + 1 < H && label[i + W] != a) fn(a, label[i + W]);
      }
    }
  };
  for_each_edge([&](std::uint32_t a, std::uint32_t b) {
    ++adj_start[a + 1];
    ++adj_start[b + 1];
  });
  for (std::uint32_t r = 0; r < R; ++r) adj_start[r + 1] += adj_start[r];
  std::vector<std::uint32_t> adj(adj_start[R]);
  {
    std::vector<std::uint32_t> fill(adj_start.begin(), adj_start.end() - 1);
    for_each_edge([&](std::uint32_t a, std::uint32_t b) {
      adj[fill[a]++] = b;
      adj[fill[b]++] = a;
    });
  }
  std::vector<std::uint32_t> rparent(R), next(R, kNoShape), tail(R);
  std::iota(rparent.begin(), rparent.end(), 0u);
  std::iota(tail.begin(), tail.end(), 0u);

  // Walking the chain costs the region's whole area, interior included. A
  // region from kListArea pixels up keeps its own list of neighbour roots
  // instead, compacted when it is examined and extended when it absorbs.
  constexpr std::uint32_t kListArea = 16;
  std::vector<std::uint32_t> list_of(R, kNoShape);
  std::vector<std::vector<std::uint32_t>> lists;
  std::vector<std::uint32_t> free_lists;
  auto chain_neighbours = [&](std::uint32_t r, std::vector<std::uint32_t>& out) {
    for (std::uint32_t m = r; m != kNoShape; m = next[m]) {
      for (std::uint32_t k = adj_start[m]; k < adj_start[m + 1]; ++k) {
        std::uint32_t n = find_root(rparent, adj[k]);
        adj[k] = n;
        if (n != r) out.push_back(n);
      }
    }
  };
  auto new_list = [&]() -> std::uint32_t {
    if (!free_lists.empty()) {
      std::uint32_t id = free_lists.back();
      free_lists.pop_back();
      return id;
    }
    lists.emplace_back();
    return static_cast<std::uint32_t>(lists.size() - 1);
  };
  auto release_list = [&](std::uint32_t r) {
    if (list_of[r] == kNoShape) return;
    std::vector<std::uint32_t>().swap(lists[list_of[r]]);
    free_lists.push_back(list_of[r]);
    list_of[r] = kNoShape;
  };
  std::vector<std::uint32_t> scratch;
  // The neighbour roots of root r (repeats possible without a list).
  auto neighbours = [&](std::uint32_t r) -> const std::vector<std::uint32_t>& {
    if (list_of[r] == kNoShape) {
      scratch.clear();
      chain_neighbours(r, scratch);
      if (regions[r].area < kListArea) return scratch;
      list_of[r] = new_list();
      lists[list_of[r]] = scratch;
    }
    std::vector<std::uint32_t>& g = lists[list_of[r]];
    for (auto& n : g) n = find_root(rparent, n);
    std::sort(g.begin(), g.end());
    g.erase(std::unique(g.begin(), g.end()), g.end());
    g.erase(std::remove(g.begin(), g.end(), r), g.end());
    return g;
  };

  // Regions are visited by ascending area. Merging only ever makes a region
  // larger, so a bucket per small area serves as a monotone queue (a binary
  // heap over millions of one-pixel regions spends its time in cache
  // misses); the few large regions go through a heap.
  constexpr std::uint32_t kBuckets = 4096;
  std::vector<std::vector<std::uint32_t>> bucket(kBuckets);
  using Item = std::pair<std::uint32_t, std::uint32_t>;  // area, region
  std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
  auto push = [&](std::uint32_t area, std::uint32_t r) {
    if (area < kBuckets) bucket[area].push_back(r);
    else heap.push({area, r});
  };
  for (std::uint32_t r = 0; r < R; ++r) {
    if (!regions[r].key) push(regions[r].area, r);
  }
  const std::uint64_t speckle = cfg.speckle_area;
  const float layer = static_cast<float>(cfg.layer_difference);
  std::uint32_t current = 0;
  for (;;) {
    while (current < kBuckets && bucket[current].empty()) {
      std::vector<std::uint32_t>().swap(bucket[current]);
      ++current;
    }
    std::uint32_t area, r;
    if (current < kBuckets) {
      area = current;
      r = bucket[current].back();
      bucket[current].pop_back();
    } else if (!heap.empty()) {
      std::tie(area, r) = heap.top();
      heap.pop();
    } else {
      break;
    }
    if (rparent[r] != r || regions[r].area != area) continue;  // stale entry
    std::uint32_t best = kNoShape;
    float best_diff = 0;
    const std::vector<std::uint32_t>& nb = neighbours(r);
    const bool has_neighbour = !nb.empty();
    const float mean[3] = {regions[r].mean(0), regions[r].mean(1), regions[r].mean(2)};
    for (std::uint32_t n : nb) {
      const Region& g = regions[n];
      if (g.key) continue;
      float d = std::abs(mean[0] - g.mean(0)) + std::abs(mean[1] - g.mean(1)) + std::abs(mean[2] - g.mean(2));
      if (best == kNoShape || d < best_diff || (d == best_diff && regions[n].area > regions[best].area)) {
        best = n;
        best_diff = d;
      }
    }
    bool small = area < speckle;
    if (best == kNoShape) {
      // A speck among key pixels goes; a region with no neighbour at all is
      // the whole image and stays, however small.
      if (small && has_neighbour) regions[r].dropped = true;
      continue;
    }
    const bool two_layers = area >= kLayerArea && regions[best].area >= kLayerArea;
    bool similar = best_diff == 0.0f || (!binary && best_diff < (two_layers ? layer * kLayerJoin : layer));
    if (!small && !similar) {
      regions[r].settled_area = area;
      continue;
    }

    // The larger region keeps its id, so the long chains stay put.
    std::uint32_t into = best, from = r;
    if (regions[from].area > regions[into].area) std::swap(into, from);
    // From kListArea pixels up a region always has its list once it has
    // merged, so a list is never dropped and rebuilt from a long chain.
    if (list_of[into] == kNoShape && regions[into].area + regions[from].area >= kListArea) {
      list_of[into] = new_list();
      chain_neighbours(into, lists[list_of[into]]);
    }
    if (list_of[into] != kNoShape) {
      std::vector<std::uint32_t>& dst = lists[list_of[into]];
      if (list_of[from] != kNoShape) {
        const std::vector<std::uint32_t>& src = lists[list_of[from]];
        dst.insert(dst.end(), src.begin(), src.end());
      } else {
        chain_neighbours(from, dst);
      }
    }
    release_list(from);
    next[tail[into]] = from;
    tail[into] = tail[from];
    Region& a = regions[into];
    const Region& b = regions[from];
    for (int c = 0; c < 3; ++c) a.sum[c] += b.sum[c];
    if (b.area > a.area) a.ink = b.ink;
    a.area += b.area;
    rparent[from] = into;
    // A region found stable is looked at again only once it has grown by
    // half: its mean barely moves before that, and re-examining a large
    // region after every speck it swallows would cost its whole neighbour
    // chain each time.
    if (a.settled_area == 0 || a.area >= a.settled_area + a.settled_area / 2) push(a.area, into);
  }
  std::vector<std::vector<std::uint32_t>>().swap(lists);
  std::vector<std::uint32_t>().swap(adj);
  std::vector<std::uint32_t>().swap(next);
  std::vector<std::uint32_t>().swap(tail);

  // Compact the drawn regions into shapes and relabel the pixels.
  Clustering out;
  out.width = W;
  out.height = H;
  std::vector<std::uint32_t> shape_of(R, kNoShape);
  for (std::uint32_t r = 0; r < R; ++r) {
    if (rparent[r] != r) continue;
    const Region& g = regions[r];
    if (g.key || g.dropped) continue;
    Shape s;
    auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    s.r = byte(static_cast<double>(g.sum[0]) / g.area);
    s.g = byte(static_cast<double>(g.sum[1]) / g.area);
    s.b = byte(static_cast<double>(g.sum[2]) / g.area);
    s.area = g.area;
    if (binary) {
      if (!g.ink) continue;  // the paper, not the ink
      s.r = s.g = s.b = 0;
    }
    shape_of[r] = static_cast<std::uint32_t>(out.shapes.size());
    out.shapes.push_back(s);
  }
  for (std::size_t i = 0; i < N; ++i) label[i] = shape_of[find_root(rparent, label[i])];
  if (!binary) paint_with_medians(img, label, out.shapes);
  out.label = std::move(label);
  return out;
}

}  // namespace zvx::imagetools::tracer
