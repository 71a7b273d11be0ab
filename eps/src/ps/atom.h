// Name atoms: every distinct name text exists once per thread.
//
// The lexer, `cvn`, `forall` and every dictionary key go through the symbol
// table, so two names with the same text share one NameText and a name is
// compared and hashed by its address. Executing a name therefore hashes no
// text: dictionaries are keyed by atom (dict_key.h), and each atom carries
// a cache of what it last resolved to through the dictionary stack.
//
// Keys of the other kinds (strings, integers, reals) become the atom of
// their key text, so the key rule of PsDict (the name 1, the string 1, the
// integer 1 and the real 1.0 are one key) holds unchanged. The symbol table
// hashes text with the per-process seeded KeyHash, so crafted colliding key
// sets cannot be prepared ahead of time.
//
// Invariants:
// - An atom lives while something refers to it (name objects, dictionary
//   keys); the last release removes it from the table. Counts are plain
//   integers: atoms, like every object, never cross threads.
// - `lookup_epoch()` changes whenever what a name can resolve to may change
//   (a key added to or removed from a dictionary that is on a dictionary
//   stack, the dictionary stack changed); a cached look-up is valid only
//   while the atom's epoch equals it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zvx::eps {

class PsObject;

struct NameText {
  uint32_t refs = 0;
  bool tabled = true;              // false once the table is gone
  // The last look-up through a dictionary stack: valid while `epoch`
  // equals lookup_epoch() and the stack is `owner`'s.
  uint64_t epoch = 0;
  const void* owner = nullptr;
  const PsObject* cached = nullptr;  // null: defined nowhere
  // The text is the decimal form of this integer (dict_key.h).
  bool is_integer = false;
  int64_t integer = 0;
  std::string text;
};

// The integer whose decimal form (as std::to_string writes it) is `text`.
bool canonical_integer(std::string_view text, int64_t& out);

// Seeded per process, so that crafted colliding keys cannot be prepared
// ahead of time; iteration order follows the hash and may change per run.
// Drawn once per process from the system's random source.
uint64_t hash_seed();

struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept;
};
struct KeyEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// The atom of `text`, made when it is new; the caller owns one reference.
NameText* intern_name(std::string_view text);
// The atom of `text` if one exists (no reference taken), else null: a text
// without an atom is the key of no dictionary.
NameText* find_interned(std::string_view text);

inline void retain_name(NameText* n) { ++n->refs; }
void free_name(NameText* n);  // the last reference's release
inline void release_name(NameText* n) {
  if (--n->refs == 0) free_name(n);
}

extern thread_local constinit uint64_t t_lookup_epoch;
inline uint64_t lookup_epoch() { return t_lookup_epoch; }
inline void invalidate_lookups() { ++t_lookup_epoch; }

// An owning reference to an atom: the key of a dictionary entry.
class Atom {
 public:
  Atom() = default;
  explicit Atom(std::string_view text) : p_(intern_name(text)) {}
  // Takes a new reference to an existing atom.
  static Atom of(NameText* n) { retain_name(n); return Atom(n, 0); }
  Atom(const Atom& o) : p_(o.p_) { if (p_) retain_name(p_); }
  Atom(Atom&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Atom& operator=(Atom o) noexcept { std::swap(p_, o.p_); return *this; }
  ~Atom() { if (p_) release_name(p_); }

  NameText* get() const { return p_; }
  const std::string& text() const { return p_->text; }
  bool operator==(const Atom& o) const { return p_ == o.p_; }

 private:
  Atom(NameText* n, int) : p_(n) {}
  NameText* p_ = nullptr;
};

}  // namespace zvx::eps
