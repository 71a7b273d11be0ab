// PostScript objects: the tagged value, its shared storage and PsDict.
//
// A PsObject is one tag byte, one flag byte and one payload word:
//
//   tag  kind             payload                     copy shares
//   0    null             -                           -
//   1    mark             -                           -
//   2    boolean          flag byte (0/1)             -
//   3    integer          int64_t                     -
//   4    real             double                      -
//   5    executable name  NameText*  (an atom)        the atom
//   6    literal name     NameText*  (an atom)        the atom
//   7    string           StringStore*; flag = exec   the bytes (bit is per object)
//   8    array            ArrayStore*                 the elements
//   9    procedure        ArrayStore*                 the elements
//   10   dictionary       PsDict*                     the dictionary
//   11   operator         const OperatorEntry* row    - (rows are static)
//   12   file             PsFile*; flag = exec        the file (bit is per object)
//   13   save             uint64_t count              -
//
// ORDER TAGS: the numbers above are used by tables in value.cpp.
//
// Invariants:
// - Copying a PsObject (clone_object, the copy constructor) never copies
//   storage, it adds a reference; destroying one (drop_object) removes it.
//   Counts are plain integers: one interpreter, one thread.
// - Freeing never recurses: storage whose last reference goes is queued and
//   the queue is drained in a loop, so a chain of a million nested arrays is
//   released in constant native stack.
// - Every string, array, dictionary and file belongs to the Heap that was
//   current when it was made; the heap counts their bytes (the per-conversion
//   memory budget) and, when it is discarded, frees the cycles among them
//   that nothing outside refers to.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ps/atom.h"
#include "ps/dict_key.h"

namespace zvx::eps {

enum class Tag : uint8_t {
  Null = 0, Mark = 1, Boolean = 2, Integer = 3, Real = 4, ExecName = 5, LitName = 6,
  String = 7, Array = 8, Procedure = 9, Dict = 10, Operator = 11, File = 12, Save = 13,
};

struct OperatorEntry;
struct StringStore;
struct ArrayStore;
struct PsDict;
struct PsFile;
struct Heap;

// ---- shared storage header ------------------------------------------------

enum class StoreKind : uint8_t { String, Array, Dict, File };

struct Shared {
  uint32_t refs = 1;
  StoreKind kind;
  bool gc_live = false;     // scratch for the cycle collector
  int64_t gc_refs = 0;      // scratch for the cycle collector
  Heap* heap = nullptr;     // owner; null once the heap is gone
  Shared* prev = nullptr;   // heap list
  Shared* next = nullptr;
  size_t charged = 0;       // bytes counted against the heap

  explicit Shared(StoreKind k);  // links into current_heap()
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  virtual ~Shared();
  void charge(size_t bytes);
  void credit(size_t bytes);
};

inline void retain(Shared* s) { ++s->refs; }
void release(Shared* s);

// One allocation domain: usually one interpreter. Objects are made in the
// heap that is current on this thread (see HeapScope).
struct Heap {
  Shared* first = nullptr;  // every live container of this heap
  size_t live_bytes = 0;
  size_t limit = SIZE_MAX;
  // Zeroed when a charge takes the heap over its limit (the step check's
  // trip word, interp.h); null: nobody is told.
  uint64_t* trip = nullptr;
  Heap();
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;
  // Frees every cycle of containers that no reference from outside the heap
  // keeps alive. Containers still referenced from outside are left as they are.
  void collect_cycles();
  bool over_budget() const { return live_bytes > limit; }
  // Would `bytes` more still fit the budget?
  bool fits(size_t bytes) const { return bytes <= limit && live_bytes <= limit - bytes; }
};

Heap& current_heap();

// Makes a heap current for its lifetime (restores the previous one).
class HeapScope {
 public:
  explicit HeapScope(Heap& h);
  ~HeapScope();
  HeapScope(const HeapScope&) = delete;
  HeapScope& operator=(const HeapScope&) = delete;
 private:
  Heap* saved_;
};

// ---- the object -------------------------------------------------------------

class PsObject {
 public:
  Tag tag = Tag::Null;
  uint8_t flag = 0;  // boolean value, or the executable bit of a string or file
  union Payload {
    int64_t i;
    double r;
    NameText* name;
    StringStore* str;
    ArrayStore* arr;
    PsDict* dict;
    const OperatorEntry* op;
    PsFile* file;
    uint64_t save;
  } u{0};

  PsObject() = default;
  PsObject(const PsObject& o) : tag(o.tag), flag(o.flag), u(o.u) {
    if (tag >= Tag::ExecName) add_ref();  // the kinds below hold no storage
  }
  PsObject(PsObject&& o) noexcept : tag(o.tag), flag(o.flag), u(o.u) { o.tag = Tag::Null; o.u.i = 0; }
  PsObject& operator=(const PsObject& o) {
    if (this != &o) { PsObject tmp(o); swap(tmp); }
    return *this;
  }
  PsObject& operator=(PsObject&& o) noexcept {
    if (this != &o) { PsObject tmp(std::move(o)); swap(tmp); }
    return *this;
  }
  ~PsObject() { if (tag >= Tag::ExecName) drop_ref(); }
  void swap(PsObject& o) noexcept {
    std::swap(tag, o.tag); std::swap(flag, o.flag); std::swap(u, o.u);
  }

  // Constructors of the value kinds.
  static PsObject null() { return {}; }
  static PsObject mark() { PsObject o; o.tag = Tag::Mark; return o; }
  static PsObject boolean(bool b) { PsObject o; o.tag = Tag::Boolean; o.flag = b; return o; }
  static PsObject integer(int64_t v) { PsObject o; o.tag = Tag::Integer; o.u.i = v; return o; }
  static PsObject real(double v) { PsObject o; o.tag = Tag::Real; o.u.r = v; return o; }
  static PsObject op(const OperatorEntry* row) { PsObject o; o.tag = Tag::Operator; o.u.op = row; return o; }
  static PsObject save_count(uint64_t n) { PsObject o; o.tag = Tag::Save; o.u.save = n; return o; }
  static PsObject name(std::string_view text, bool executable);
  static PsObject name(const Atom& atom, bool executable);

  // Kind tests.
  bool is_number() const { return tag == Tag::Integer || tag == Tag::Real; }
  bool is_name() const { return tag == Tag::ExecName || tag == Tag::LitName; }
  bool is_array_like() const { return tag == Tag::Array || tag == Tag::Procedure; }
  bool is_exec_string() const { return tag == Tag::String && flag; }

  // Accessors; each asserts the tag.
  bool as_bool() const { assert(tag == Tag::Boolean); return flag != 0; }
  int64_t as_int() const { assert(tag == Tag::Integer); return u.i; }
  double as_real() const { assert(tag == Tag::Real); return u.r; }
  double as_double() const { assert(is_number()); return tag == Tag::Integer ? double(u.i) : u.r; }
  const std::string& name_text() const;
  NameText* name_atom() const { assert(is_name()); return u.name; }
  inline std::string& bytes() const;            // strings
  inline std::vector<PsObject>& elems() const;  // arrays and procedures
  PsDict& dict() const { assert(tag == Tag::Dict); return *u.dict; }
  const OperatorEntry& op() const { assert(tag == Tag::Operator); return *u.op; }
  PsFile& file() const { assert(tag == Tag::File); return *u.file; }

  // Identity of the shared part (arrays, procedures, dictionaries, files).
  const void* storage() const { return u.name; }

 private:
  // Inline (below): copies and drops happen on nearly every step.
  inline void add_ref() const;
  inline void drop_ref();
  // The counted header of a string, array, dictionary or file; null otherwise.
  inline Shared* shared_storage() const;
};

static_assert(sizeof(PsObject) == 16);

// ---- shared storage kinds -----------------------------------------------------

struct StringStore final : Shared {
  std::string bytes;
  explicit StringStore(std::string b);
};

// An array's length is fixed when it is made: nothing resizes or replaces
// `elems` while the array lives (only the heap's teardown empties the
// arrays of unreachable cycles), so the elements stay where they are and a
// running procedure reads them in place (interp.cpp).
struct ArrayStore final : Shared {
  std::vector<PsObject> elems;
  explicit ArrayStore(std::vector<PsObject> e);
};

// Inline: string and array operators reach their storage on every use.
inline std::string& PsObject::bytes() const {
  assert(tag == Tag::String);
  return u.str->bytes;
}

inline std::vector<PsObject>& PsObject::elems() const {
  assert(is_array_like());
  return u.arr->elems;
}

// The map of a dictionary: linear probing over a power-of-two array of
// slots, at most three quarters full counting removed slots. Hashes mix the
// per-process seed in, so colliding key sets cannot be prepared ahead of
// time. Values move when the table grows, so a pointer to one is good until
// the next new key is added (the names' look-up cache relies on that: a new
// key in a stacked dictionary invalidates it, atom.h).
//
// A slot is 32 bytes: the key's atom word doubles as the slot's state (null:
// empty; the removed or integer mark; else the atom, one reference owned by
// the slot), so a large table is a fifth smaller than one with a state byte.
class DictTable {
 public:
  DictTable() = default;
  DictTable(const DictTable&) = delete;
  DictTable& operator=(const DictTable&) = delete;
  ~DictTable() { free_slots(slots_, cap_); }

  size_t size() const { return size_; }
  // By key parts: `atom` null for an integer key (dict_key.h).
  PsObject* find(const NameText* atom, int64_t integer) const {
    if (cap_ == 0) return nullptr;
    const NameText* want = atom ? atom : integer_mark();
    for (size_t i = slot_hash(atom, integer) & (cap_ - 1);; i = (i + 1) & (cap_ - 1)) {
      Slot& sl = slots_[i];
      if (sl.atom == nullptr) return nullptr;
      if (sl.atom == want && sl.integer == integer) return &sl.value;
    }
  }
  PsObject* find(const DictKey& k) const { return find(k.atom(), k.integer_value()); }
  // The value slot of k; a new key gets a null value and sets `added`.
  PsObject& find_or_add(const DictKey& k, bool& added);
  // Removes k; its value is handed back (null when k was absent).
  bool erase(const DictKey& k, PsObject& value_out);
  // Room for `entries` keys without growing (never shrinks).
  void reserve(size_t entries);
  // Slots a table holding `entries` keys without growing has.
  static size_t capacity_for(size_t entries);
  void swap(DictTable& o) noexcept {
    std::swap(slots_, o.slots_), std::swap(cap_, o.cap_), std::swap(size_, o.size_), std::swap(used_, o.used_);
  }

  template <class Fn>
  void for_each(Fn&& fn) const {
    for (size_t i = 0; i < cap_; ++i)
      if (is_key(slots_[i].atom)) fn(key_of(slots_[i]), slots_[i].value);
  }
  template <class Fn>
  void for_each_value(Fn&& fn) const {
    for (size_t i = 0; i < cap_; ++i)
      if (is_key(slots_[i].atom)) fn(slots_[i].value);
  }
  std::vector<std::pair<DictKey, PsObject>> entries() const;

 private:
  struct Slot {
    NameText* atom = nullptr;  // see above
    int64_t integer = 0;       // an integer key's value, else 0
    PsObject value;
  };
  // Addresses that are no atom's: the marks of removed slots and integer keys.
  static inline const unsigned char marks_[2] = {};
  static NameText* removed_mark() { return const_cast<NameText*>(reinterpret_cast<const NameText*>(&marks_[0])); }
  static NameText* integer_mark() { return const_cast<NameText*>(reinterpret_cast<const NameText*>(&marks_[1])); }
  static bool is_key(const NameText* a) { return a != nullptr && a != removed_mark(); }
  static DictKey key_of(const Slot& sl) {
    return sl.atom == integer_mark() ? DictKey::integer(sl.integer) : DictKey::of_atom(sl.atom);
  }
  // Integer keys hash in runs of kIntegerRun: consecutive integers share
  // one seeded home block and lie side by side in it, so filling or reading
  // an integer-keyed table in order touches each cache line once instead of
  // once per key. A run holds at most kIntegerRun keys, so crafted keys can
  // still only collide by chance.
  static constexpr unsigned kIntegerRunBits = 3;
  static constexpr uint64_t kIntegerRun = uint64_t(1) << kIntegerRunBits;
  static uint64_t mix(uint64_t x) {
    x ^= hash_seed_cached();
    x *= 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    return x ^ (x >> 32);
  }
  static size_t slot_hash(const NameText* atom, int64_t integer) {
    if (atom) return size_t(mix((uint64_t(reinterpret_cast<uintptr_t>(atom)) >> 4) ^ 0xA5A5A5A5A5A5A5A5ull));
    uint64_t u = uint64_t(integer);
    return size_t((mix(u >> kIntegerRunBits) << kIntegerRunBits) | (u & (kIntegerRun - 1)));
  }
  static uint64_t hash_seed_cached() {
    static const uint64_t seed = hash_seed();
    return seed;
  }
  static void free_slots(Slot* slots, size_t cap);
  static Slot* allocate_slot_block(size_t cap);
  static void release_slot_block(Slot* slots, size_t cap);
  void rehash(size_t cap);

  Slot* slots_ = nullptr;
  size_t cap_ = 0;   // 0 or a power of two
  size_t size_ = 0;  // full slots
  size_t used_ = 0;  // full and removed slots
};

// Keys follow the key rule above, in the forms of dict_key.h.
struct PsDict final : Shared {
  DictTable map;
  // Entries reserved by a capacity hint and charged to the heap ahead of
  // use; each new key takes one over instead of being charged again.
  size_t reserved_entries = 0;
  // How many dictionary-stack entries refer to it (kept by DictStack). Only
  // a change of the keys of a stacked dictionary can change what a name
  // resolves to.
  uint32_t stacked = 0;
  PsDict();
  ~PsDict() override;
  const PsObject* find(const DictKey& key) const { return map.find(key); }
  // The key of a name's atom.
  const PsObject* find(const NameText* name) const {
    return name->is_integer ? map.find(nullptr, name->integer) : map.find(name, 0);
  }
  // By text: a text that is no integer and has no atom is nobody's key.
  const PsObject* find(std::string_view key) const;
  bool erase(const DictKey& key);
};

enum class FilterKind : uint8_t { Ascii85, AsciiHex, Lzw, RunLength, Flate, Dct, SubFile, Other };

struct PsFile final : Shared {
  enum class Kind : uint8_t { CurrentFile, Data, Filtered };
  Kind file_kind = Kind::CurrentFile;
  FilterKind filter = FilterKind::Other;
  bool early = true;         // LZW EarlyChange
  std::string other_name;    // name of an unknown filter
  PsObject source;           // Data: the string; Filtered: the source file
  PsFile();
};

inline Shared* PsObject::shared_storage() const {
  switch (tag) {
    case Tag::String: return u.str;
    case Tag::Array: case Tag::Procedure: return u.arr;
    case Tag::Dict: return u.dict;
    case Tag::File: return u.file;
    default: return nullptr;
  }
}

inline void PsObject::add_ref() const {
  if (tag == Tag::ExecName || tag == Tag::LitName) retain_name(u.name);
  else if (Shared* s = shared_storage()) retain(s);
}

inline void PsObject::drop_ref() {
  if (tag == Tag::ExecName || tag == Tag::LitName) {
    release_name(u.name);
  } else if (Shared* s = shared_storage()) {
    // Only the last reference takes the call that frees.
    if (s->refs > 1) --s->refs;
    else release(s);
  }
  tag = Tag::Null;
}

// The kind's text in messages: "Ascii85", "Lzw { early: true }", "Other(\"X\")".
std::string filter_kind_text(const PsFile& f);

// ---- construction and lifetime ---------------------------------------------------

inline PsObject clone_object(const PsObject& o) { return o; }
inline void drop_object(PsObject& o) { o = PsObject(); }

PsObject new_string_object(std::string bytes);
PsObject new_array_object(std::vector<PsObject> elems);
PsObject new_procedure_object(std::vector<PsObject> elems);
PsObject new_dict_object();
PsObject new_current_file_object();
PsObject new_data_file_object(PsObject string);
PsObject new_filtered_file_object(FilterKind kind, bool early, std::string other_name, PsObject source);
std::vector<PsObject> repeat_object(PsObject o, size_t n);

// Makes room for `entries` keys in d and charges them to its heap at once.
void dict_reserve(PsDict& d, size_t entries);

// Returns the previous value under the key, if any (the caller drops it).
std::optional<PsObject> dict_insert(PsDict& d, const DictKey& key, PsObject value);
inline std::optional<PsObject> dict_insert(PsDict& d, std::string_view key, PsObject value) {
  return dict_insert(d, DictKey::of_text(key), std::move(value));
}

// Key text of names, strings, integers and reals; nothing for other kinds.
std::optional<std::string> key_of_object(const PsObject& o);
// The same key in its dictionary form.
std::optional<DictKey> dict_key_of_object(const PsObject& o);
// A key as the literal name `forall` pushes.
PsObject key_name(const DictKey& k);

// "nulltype", "integertype", ...
const char* type_name(Tag t);
inline const char* type_name(const PsObject& o) { return type_name(o.tag); }

bool objects_equal(const PsObject& a, const PsObject& b);

// First index at or after start where needle occurs in haystack.
std::optional<size_t> find_bytes(std::string_view haystack, std::string_view needle, size_t start);

// Byte size charged for one array element and for one dictionary entry
// (besides its key text); rough, but proportional to real use.
inline constexpr size_t kElementBytes = sizeof(PsObject);
inline constexpr size_t kDictEntryBytes = 64;

}  // namespace zvx::eps
