// The per-thread symbol table of name atoms (see atom.h).
#include "ps/atom.h"

#include <charconv>
#include <random>
#include <system_error>
#include <unordered_map>

namespace zvx::eps {

thread_local constinit uint64_t t_lookup_epoch = 1;

namespace {

// Keys are views of the atoms' own texts with their hash: the table's
// chains then compare hashes, not texts, and never hash a text twice.
struct SymKey {
  std::string_view text;
  size_t hash;
  explicit SymKey(std::string_view t) : text(t), hash(KeyHash{}(t)) {}
  bool operator==(const SymKey& o) const { return hash == o.hash && text == o.text; }
};
struct SymKeyHash {
  size_t operator()(const SymKey& k) const noexcept { return k.hash; }
};

struct SymbolTable {
  std::unordered_map<SymKey, NameText*, SymKeyHash> atoms;
  SymbolTable() { atoms.reserve(1024); }
  ~SymbolTable() {
    // Atoms still referenced (by objects of other thread-local storage)
    // outlive the table; their last release then only frees them.
    for (auto& [text, atom] : atoms) atom->tabled = false;
  }
};

SymbolTable& table() {
  thread_local SymbolTable t;
  return t;
}

}  // namespace

uint64_t hash_seed() {
  static const uint64_t seed = [] {
    std::random_device rd;
    return (uint64_t(rd()) << 32) ^ rd() ^ 0x9E3779B97F4A7C15ull;
  }();
  return seed;
}

size_t KeyHash::operator()(std::string_view s) const noexcept {
  static const uint64_t seed = hash_seed();
  // FNV-1a over the bytes, started from the seed and finished with a
  // 64-bit mix so that the seed spreads into every bit.
  uint64_t h = seed ^ 0xcbf29ce484222325ull;
  for (unsigned char c : s) { h ^= c; h *= 0x100000001b3ull; }
  h ^= h >> 33; h *= 0xff51afd7ed558ccdull; h ^= h >> 33;
  return size_t(h);
}

NameText* intern_name(std::string_view text) {
  auto& atoms = table().atoms;
  SymKey key(text);
  if (auto it = atoms.find(key); it != atoms.end()) {
    retain_name(it->second);
    return it->second;
  }
  auto* n = new NameText;
  n->refs = 1;
  n->text.assign(text);
  n->is_integer = canonical_integer(text, n->integer);
  key.text = n->text;
  atoms.emplace(key, n);
  return n;
}

bool canonical_integer(std::string_view text, int64_t& out) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (p != end && *p == '-') ++p;
  // One digit at least; a leading zero only in "0" itself (not "-0").
  if (p == end || p + 20 < end) return false;
  if (*p == '0' && (end - p != 1 || p != text.data())) return false;
  for (const char* q = p; q != end; ++q)
    if (*q < '0' || *q > '9') return false;
  auto [last, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && last == end;
}

NameText* find_interned(std::string_view text) {
  auto& atoms = table().atoms;
  auto it = atoms.find(SymKey(text));
  return it == atoms.end() ? nullptr : it->second;
}

void free_name(NameText* n) {
  if (n->tabled) table().atoms.erase(SymKey(n->text));
  delete n;
}

}  // namespace zvx::eps
