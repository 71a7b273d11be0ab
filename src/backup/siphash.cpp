// SipHash-1-3, keys zero. See siphash.h for where the value is stored.
#include "backup/siphash.h"

#include <cstdio>

namespace zvx::backup {
namespace {

// Hashes a byte stream in 8-byte little-endian blocks. write() gathers bytes across calls and
// hands each full block to compress(), which mixes it into four 64-bit words. finish() works on
// copies of those words, so more bytes may be written after it. siphash13() runs the whole
// sequence for one string, and hex16() turns a value into fixed-width text.
inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void sipround(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}

}  // namespace

// The initial state is the "somepseudorandomlygeneratedbytes" constants
// xor'ed with the keys; with zero keys they are the constants themselves.
SipHasher13::SipHasher13()
    : v0_(0x736f6d6570736575ULL), v1_(0x646f72616e646f6dULL),
      v2_(0x6c7967656e657261ULL), v3_(0x7465646279746573ULL) {}

void SipHasher13::compress(std::uint64_t m) {
  v3_ ^= m;
  sipround(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHasher13::write(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  length_ += n;
  // Fill an unfinished block first.
  while (n > 0 && ntail_ != 0) {
    // With ntail_ at 3 the byte lands in bits 24 to 31. The shift never exceeds 56, because a
    // block that reaches 8 bytes is compressed and emptied at once.
    tail_ |= std::uint64_t(*p++) << (8 * ntail_);
    --n;
    if (++ntail_ == 8) {
      compress(tail_);
      tail_ = 0;
      ntail_ = 0;
    }
  }
  while (n >= 8) {
    std::uint64_t m = 0;
    for (int i = 0; i < 8; ++i) m |= std::uint64_t(p[i]) << (8 * i);
    compress(m);
    p += 8;
    n -= 8;
  }
  while (n > 0) {
    tail_ |= std::uint64_t(*p++) << (8 * ntail_);
    ++ntail_;
    --n;
  }
}

std::uint64_t SipHasher13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // Only the length modulo 256 survives the shift. It fills the top byte, which tail_ leaves free
  // with at most 7 bytes held.
  std::uint64_t b = (length_ << 56) | tail_;
  v3 ^= b;
  sipround(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xff;
  sipround(v0, v1, v2, v3);
  sipround(v0, v1, v2, v3);
  sipround(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::string_view bytes) {
  SipHasher13 h;
  h.write(bytes);
  return h.finish();
}

std::string hex16(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace zvx::backup
