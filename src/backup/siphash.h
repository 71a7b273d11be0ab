// SipHash-1-3 with both keys zero.
//
// One compression round per 8-byte block and three finalisation rounds.
// Backups use it twice: the content hash that recognises an unchanged file
// (over the 8-byte little-endian length followed by the bytes) and the owner
// id of an installation (over a text followed by one 0xFF byte). Both forms
// are fixed by the stored index and owner records, so the hash must never
// change.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zvx::backup {

/// Incremental SipHash-1-3 (k0 = k1 = 0): feed bytes in any chunks, the
/// value depends only on the concatenated stream.
class SipHasher13 {
 public:
  SipHasher13();
  void write(const void* data, std::size_t n);
  void write(std::string_view s) { write(s.data(), s.size()); }
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m);
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;    // pending bytes of an unfinished block, little-endian
  std::size_t ntail_ = 0;     // how many bytes tail_ holds (0..7)
  std::uint64_t length_ = 0;  // total bytes written
};

/// SipHash-1-3 of one byte string.
std::uint64_t siphash13(std::string_view bytes);

/// 16 lowercase hexadecimal digits, zero-padded.
std::string hex16(std::uint64_t v);

}  // namespace zvx::backup
