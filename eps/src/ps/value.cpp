// PostScript objects (see value.h): storage lifetime, the heap and its cycle
// collector, dictionary keys, type names and equality.
#include "ps/value.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "util/text.h"

namespace zvx::eps {

// ==== heap and release queue =================================================

namespace {

// Null means that no HeapScope is active on this thread, and current_heap then falls back to the
// thread's default heap.
thread_local Heap* t_current_heap = nullptr;

Heap& default_heap() {
  thread_local Heap h;
  return h;
}

// Storage whose count reached zero waits here; `draining` marks that a loop
// further up the native stack is already emptying the queue.
thread_local std::vector<Shared*> t_pending;
thread_local bool t_draining = false;

// Calls fn once per reference, not once per distinct child: an array that holds the same
// dictionary twice reports it twice. collect_cycles depends on this when it subtracts inner
// references from the counts.
void for_each_child(Shared* s, auto&& fn) {
  auto visit = [&](const PsObject& o) {
    switch (o.tag) {
      case Tag::Array: case Tag::Procedure: fn(static_cast<Shared*>(o.u.arr)); break;
      case Tag::Dict: fn(static_cast<Shared*>(o.u.dict)); break;
      case Tag::File: fn(static_cast<Shared*>(o.u.file)); break;
      default: break;  // strings and names hold no objects
    }
  };
  switch (s->kind) {
    case StoreKind::Array:
      for (const auto& e : static_cast<ArrayStore*>(s)->elems) visit(e);
      break;
    case StoreKind::Dict:
      static_cast<PsDict*>(s)->map.for_each_value([&](const PsObject& v) { visit(v); });
      break;
    case StoreKind::File: visit(static_cast<PsFile*>(s)->source); break;
    case StoreKind::String: break;
  }
}

void clear_contents(Shared* s) {
  switch (s->kind) {
    case StoreKind::Array: {
      // The contents move to a local first, so the store is already empty when the element
      // destructors run and release other storage.
      std::vector<PsObject> tmp;
      tmp.swap(static_cast<ArrayStore*>(s)->elems);
      break;
    }
    case StoreKind::Dict: {
      DictTable tmp;
      tmp.swap(static_cast<PsDict*>(s)->map);
      // Runs while `tmp` still holds the old slots. They are freed at the end of this block, after
      // the cached lookups into them have been dropped.
      if (static_cast<PsDict*>(s)->stacked) invalidate_lookups();  // cached values lived in those nodes
      break;
    }
    case StoreKind::File: static_cast<PsFile*>(s)->source = PsObject(); break;
    case StoreKind::String: break;
  }
}

}  // namespace

Heap& current_heap() { return t_current_heap ? *t_current_heap : default_heap(); }

// Scopes nest: each one remembers the heap it replaced and puts it back, so they must end in
// reverse order. Storage records its heap when it is created and stays with it after the scope has
// ended.
HeapScope::HeapScope(Heap& h) : saved_(t_current_heap) { t_current_heap = &h; }
HeapScope::~HeapScope() { t_current_heap = saved_; }

Heap::Heap() = default;

Heap::~Heap() {
  // Cycles have to go first: once the survivors are detached below, the heap's list can no longer
  // find them.
  collect_cycles();
  // What is left is referenced from outside; it outlives the heap unowned.
  for (Shared* s = first; s;) {
    Shared* n = s->next;
    // A null heap makes charge, credit and the Shared destructor skip the accounting and the list.
    // Without this, storage that lives longer would write into a destroyed Heap.
    s->heap = nullptr;
    s->prev = s->next = nullptr;
    s = n;
  }
  first = nullptr;
}

// Finds containers that are kept alive just by each other. Two arrays that hold one another and
// nothing else have one reference each, which drops to 0 and makes them garbage. If a stack also
// holds the first, its count stays at 1, and the marking pass then saves the second through it.
// Strings are not reported as children, so their counts are not reduced; they are freed by
// ordinary counting when their holder is cleared.
void Heap::collect_cycles() {
  std::vector<Shared*> all;
  for (Shared* s = first; s; s = s->next) {
    s->gc_refs = s->refs;
    s->gc_live = false;
    all.push_back(s);
  }
  // Subtract the references that come from inside the heap: what remains
  // positive is held from outside (stacks, the canvas, a caller).
  for (Shared* s : all)
    for_each_child(s, [&](Shared* c) { if (c->heap == this) --c->gc_refs; });
  // Marks everything reachable from the storage held from outside. An explicit work list replaces
  // recursion, so deeply nested data does not use up the native stack.
  std::vector<Shared*> work;
  for (Shared* s : all)
    if (s->gc_refs > 0 && !s->gc_live) { s->gc_live = true; work.push_back(s); }
  while (!work.empty()) {
    Shared* s = work.back();
    work.pop_back();
    for_each_child(s, [&](Shared* c) {
      if (c->heap == this && !c->gc_live) { c->gc_live = true; work.push_back(c); }
    });
  }
  std::vector<Shared*> garbage;
  for (Shared* s : all)
    if (!s->gc_live) garbage.push_back(s);
  // Pin the garbage so that clearing one member cannot free another under us.
  for (Shared* g : garbage) ++g->refs;
  for (Shared* g : garbage) clear_contents(g);
  // Clearing removed the references the garbage held to itself, so the pin is the last one and
  // this release deletes the member.
  for (Shared* g : garbage) release(g);
}

// Joins the list of the heap that is current now, at its head. The base constructor runs before
// the derived bodies, so their charge calls already find `heap` set.
Shared::Shared(StoreKind k) : kind(k) {
  Heap& h = current_heap();
  heap = &h;
  next = h.first;
  if (h.first) h.first->prev = this;
  h.first = this;
}

Shared::~Shared() {
  if (heap) {
    // Takes back the whole of `charged` at once. The heap's total stays right as long as every
    // change of size goes through charge and credit.
    heap->live_bytes -= charged;
    if (prev) prev->next = next; else heap->first = next;
    if (next) next->prev = prev;
  }
}

void Shared::charge(size_t bytes) {
  charged += bytes;
  if (!heap) return;
  heap->live_bytes += bytes;
  // Going over budget does not fail here: the bytes are already counted, and the zero written
  // through `trip` is just a signal for whoever watches that value.
  if (heap->trip && heap->over_budget()) *heap->trip = 0;
}

void Shared::credit(size_t bytes) {
  // Clamped so that the unsigned `charged` cannot wrap, and so that the heap's total falls by the
  // same amount as this storage's share.
  if (bytes > charged) bytes = charged;
  charged -= bytes;
  if (heap) heap->live_bytes -= bytes;
}

// Deleting a container releases its children, which calls this function again. The inner call just
// queues its storage and returns, and the outermost call empties the queue in a loop. An array
// nested 100000 deep is therefore freed without 100000 nested destructor calls.
void release(Shared* s) {
  if (--s->refs != 0) return;
  t_pending.push_back(s);
  if (t_draining) return;
  t_draining = true;
  while (!t_pending.empty()) {
    Shared* victim = t_pending.back();
    t_pending.pop_back();
    delete victim;  // its children only queue themselves here
  }
  t_draining = false;
}

// ==== objects ================================================================

PsObject PsObject::name(std::string_view text, bool executable) {
  PsObject o;
  o.tag = executable ? Tag::ExecName : Tag::LitName;
  o.u.name = intern_name(text);
  return o;
}

PsObject PsObject::name(const Atom& atom, bool executable) {
  PsObject o;
  o.tag = executable ? Tag::ExecName : Tag::LitName;
  o.u.name = atom.get();
  // The atom passed in keeps its own reference, so the object needs one more for itself.
  retain_name(o.u.name);
  return o;
}

const std::string& PsObject::name_text() const {
  assert(is_name());
  return u.name->text;
}

StringStore::StringStore(std::string b) : Shared(StoreKind::String), bytes(std::move(b)) {
  // Measures the member, since the parameter `b` has been moved from by now.
  charge(sizeof(StringStore) + bytes.size());
}

ArrayStore::ArrayStore(std::vector<PsObject> e) : Shared(StoreKind::Array), elems(std::move(e)) {
  // Covers the element slots alone; strings or arrays held in them are charged by their own
  // storage.
  charge(sizeof(ArrayStore) + elems.size() * kElementBytes);
}

PsDict::PsDict() : Shared(StoreKind::Dict) { charge(sizeof(PsDict)); }
PsDict::~PsDict() = default;

const PsObject* PsDict::find(std::string_view key) const {
  int64_t v;
  // Text that reads as a canonical integer is looked up as an integer key, so the name and the
  // number meet in one entry.
  if (canonical_integer(key, v)) return map.find(nullptr, v);
  // Looks the text up without interning it. Keys in the table hold references to their interned
  // names, so text that is not interned cannot be a key, and a failed lookup adds no name.
  const NameText* a = find_interned(key);
  return a ? map.find(a, 0) : nullptr;
}

bool PsDict::erase(const DictKey& key) {
  PsObject old;  // released after the table is consistent again
  if (!map.erase(key, old)) return false;
  // Must mirror the charge in dict_insert: the same key text plus one entry.
  credit(key.text_size() + kDictEntryBytes);
  if (stacked) invalidate_lookups();
  return true;
}

// Open addressing with linear probing. `size_` counts the keys, while `used_` also counts slots
// marked as removed, because those lengthen the probe chains as well.
PsObject& DictTable::find_or_add(const DictKey& k, bool& added) {
  added = false;
  // Keeps at most three quarters of the slots used, so a probe reaches an empty slot and ends.
  // With 8 slots the seventh use triggers a rehash, since 7 * 4 > 8 * 3. If removals filled the
  // table, the capacity stays: with 64 slots, 48 used and 10 keys, 22 is not above 32, and the
  // rehash just sweeps out the removed marks. An empty table starts at 8.
  if ((used_ + 1) * 4 > cap_ * 3) rehash(size_ * 2 + 2 > cap_ / 2 ? std::max<size_t>(8, cap_ * 2) : cap_);
  NameText* want = k.is_integer() ? integer_mark() : k.atom();
  int64_t integer = k.integer_value();
  Slot* reuse = nullptr;
  for (size_t i = slot_hash(k.atom(), integer) & (cap_ - 1);; i = (i + 1) & (cap_ - 1)) {
    Slot& sl = slots_[i];
    if (sl.atom == want && sl.integer == integer) return sl.value;
    if (sl.atom == removed_mark()) {
      // The first removed slot is remembered, but the search goes on to an empty one, because the
      // key may still sit further along the chain.
      if (!reuse) reuse = &sl;
    } else if (sl.atom == nullptr) {
      if (!reuse) {
        reuse = &sl;
        // Counted just when a fresh slot is taken; a reused one was already in `used_`.
        ++used_;
      }
      break;
    }
  }
  // The table holds its own reference to a name key. Integer keys share one marker that is not
  // counted.
  if (!k.is_integer()) retain_name(want);
  reuse->atom = want;
  reuse->integer = integer;
  ++size_;
  added = true;
  return reuse->value;
}

bool DictTable::erase(const DictKey& k, PsObject& value_out) {
  // Without slots the mask `cap_ - 1` would wrap and the loop would read through a null pointer.
  if (cap_ == 0) return false;
  NameText* want = k.is_integer() ? integer_mark() : k.atom();
  for (size_t i = slot_hash(k.atom(), k.integer_value()) & (cap_ - 1);; i = (i + 1) & (cap_ - 1)) {
    Slot& sl = slots_[i];
    if (sl.atom == nullptr) return false;
    if (sl.atom == want && sl.integer == k.integer_value()) {
      value_out = std::move(sl.value);
      // The slot is marked, not emptied: an empty slot would end the probe for keys that had been
      // placed beyond it. For the same reason `used_` is left as it is.
      sl.atom = removed_mark();
      sl.integer = 0;
      --size_;
      if (!k.is_integer()) release_name(want);
      return true;
    }
  }
}

size_t DictTable::capacity_for(size_t entries) {
  // Applies the load limit of find_or_add with one entry to spare: 5 entries fit 8 slots because
  // 24 < 24 is false, while 6 entries give 28 and move on to 16. Doubling from 8 keeps the
  // capacity a power of two, as the probe mask requires.
  size_t cap = 8;
  while (cap * 3 < (entries + 1) * 4) cap *= 2;
  return cap;
}

void DictTable::reserve(size_t entries) {
  size_t cap = capacity_for(entries);
  // Grows but does not shrink: a request below the present capacity changes nothing.
  if (cap > cap_) rehash(cap);
}

void DictTable::free_slots(Slot* slots, size_t cap) {
  // Gives back the references held by name keys before the block goes. Empty and removed slots and
  // the integer marker hold none.
  for (size_t i = 0; i < cap; ++i)
    if (is_key(slots[i].atom) && slots[i].atom != integer_mark()) release_name(slots[i].atom);
  release_slot_block(slots, cap);
}

namespace {

// Tables this large go in huge pages where the system offers them: filling
// a fresh table otherwise takes one page fault per 4 KiB, which costs more
// than the writes themselves.
constexpr size_t kHugePage = size_t(2) << 20;

size_t slot_block_bytes(size_t bytes) {
  // Rounds up to whole huge pages: 3 MiB becomes 4 MiB, and anything below 2 MiB stays as it is.
  return bytes >= kHugePage ? (bytes + kHugePage - 1) / kHugePage * kHugePage : bytes;
}

}  // namespace

DictTable::Slot* DictTable::allocate_slot_block(size_t cap) {
  size_t bytes = cap * sizeof(Slot);
  void* p;
  // release_slot_block repeats this test on the same unrounded size. The two must agree, because
  // memory from the aligned operator new has to go back through the aligned delete.
  if (bytes >= kHugePage) {
    p = ::operator new(slot_block_bytes(bytes), std::align_val_t(kHugePage));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The result is ignored because this is advice: if the system declines, the table works on
    // ordinary pages.
    madvise(p, slot_block_bytes(bytes), MADV_HUGEPAGE);
#endif
  } else {
    p = ::operator new(bytes);
  }
  Slot* slots = static_cast<Slot*>(p);
  // Value construction leaves the atoms null, which is how the probe loops recognize an empty
  // slot.
  std::uninitialized_value_construct_n(slots, cap);
  return slots;
}

void DictTable::release_slot_block(Slot* slots, size_t cap) {
  // A table that has not allocated yet has no block, and its first rehash passes that null here.
  if (!slots) return;
  std::destroy_n(slots, cap);
  if (cap * sizeof(Slot) >= kHugePage) ::operator delete(slots, std::align_val_t(kHugePage));
  else ::operator delete(slots);
}

void DictTable::rehash(size_t cap) {
  Slot* old = slots_;
  size_t old_cap = cap_;
  slots_ = allocate_slot_block(cap);
  cap_ = cap;
  // Removed marks are not carried over, so the used count falls back to the number of keys.
  used_ = size_;
  for (size_t j = 0; j < old_cap; ++j) {
    Slot& from = old[j];
    if (!is_key(from.atom)) continue;
    const NameText* atom = from.atom == integer_mark() ? nullptr : from.atom;
    // No key comparison is needed: keys in the old table are distinct, so the first empty slot on
    // the chain is the right one.
    for (size_t i = slot_hash(atom, from.integer) & (cap - 1);; i = (i + 1) & (cap - 1)) {
      if (slots_[i].atom == nullptr) {
        // The reference to the atom moves with the key.
        slots_[i].atom = from.atom;
        slots_[i].integer = from.integer;
        slots_[i].value = std::move(from.value);
        from.atom = nullptr;
        break;
      }
    }
  }
  // Frees the block without releasing names, unlike free_slots, since the references now belong to
  // the new slots.
  release_slot_block(old, old_cap);
}

// Gives callers a list that stays valid while the table changes; op_copy needs this when a
// dictionary is copied onto itself.
std::vector<std::pair<DictKey, PsObject>> DictTable::entries() const {
  std::vector<std::pair<DictKey, PsObject>> out;
  out.reserve(size_);
  for_each([&](const DictKey& k, const PsObject& v) { out.emplace_back(k, v); });
  return out;
}

PsFile::PsFile() : Shared(StoreKind::File) { charge(sizeof(PsFile)); }

std::string filter_kind_text(const PsFile& f) {
  switch (f.filter) {
    case FilterKind::Ascii85: return "Ascii85";
    case FilterKind::AsciiHex: return "AsciiHex";
    case FilterKind::Lzw: return f.early ? "Lzw { early: true }" : "Lzw { early: false }";
    case FilterKind::RunLength: return "RunLength";
    case FilterKind::Flate: return "Flate";
    case FilterKind::Dct: return "Dct";
    case FilterKind::SubFile: return "SubFile";
    case FilterKind::Other: return "Other(" + quoted_text(f.other_name) + ")";
  }
  return "Other";
}

PsObject new_string_object(std::string bytes) {
  PsObject o;
  o.tag = Tag::String;
  // The storage joins the heap that is current at this call, so the HeapScope in force decides
  // which budget it counts against.
  o.u.str = new StringStore(std::move(bytes));
  return o;
}

PsObject new_array_object(std::vector<PsObject> elems) {
  PsObject o;
  o.tag = Tag::Array;
  o.u.arr = new ArrayStore(std::move(elems));
  return o;
}

PsObject new_procedure_object(std::vector<PsObject> elems) {
  PsObject o = new_array_object(std::move(elems));
  // Arrays and procedures use the same storage type and differ just in the tag of the handle.
  o.tag = Tag::Procedure;
  return o;
}

PsObject new_dict_object() {
  PsObject o;
  o.tag = Tag::Dict;
  o.u.dict = new PsDict();
  return o;
}

PsObject new_current_file_object() {
  PsObject o;
  o.tag = Tag::File;
  o.u.file = new PsFile();
  return o;
}

PsObject new_data_file_object(PsObject string) {
  PsObject o = new_current_file_object();
  o.u.file->file_kind = PsFile::Kind::Data;
  o.u.file->source = std::move(string);
  return o;
}

PsObject new_filtered_file_object(FilterKind kind, bool early, std::string other_name, PsObject source) {
  PsObject o = new_current_file_object();
  PsFile& f = *o.u.file;
  f.file_kind = PsFile::Kind::Filtered;
  f.filter = kind;
  f.early = early;
  f.other_name = std::move(other_name);
  // The source may itself be a file, so filters can be chained. The collector follows this
  // reference, which lets it find cycles that run through files.
  f.source = std::move(source);
  return o;
}

std::vector<PsObject> repeat_object(PsObject o, size_t n) {
  return std::vector<PsObject>(n, o);
}

void dict_reserve(PsDict& d, size_t entries) {
  // Entries already reserved or present count toward the request. This test also keeps the
  // subtraction below from wrapping.
  if (entries <= d.reserved_entries + d.map.size()) return;
  d.map.reserve(entries);
  size_t more = entries - d.reserved_entries - d.map.size();
  // Reserved entries are paid for in advance. After reserving 10 in an empty dictionary, each of
  // the next 10 new keys gives one entry's charge back in dict_insert and pays it again with the
  // key text, so the net cost is the text.
  d.reserved_entries += more;
  d.charge(more * kDictEntryBytes);
}

std::optional<PsObject> dict_insert(PsDict& d, const DictKey& key, PsObject value) {
  bool added;
  PsObject& slot = d.map.find_or_add(key, added);
  if (!added) {
    // The old key stays; only the value changes, in the same slot.
    PsObject old = std::move(slot);
    slot = std::move(value);
    return old;
  }
  slot = std::move(value);
  if (d.reserved_entries > 0) {
    --d.reserved_entries;
    d.credit(kDictEntryBytes);
  }
  d.charge(key.text_size() + kDictEntryBytes);
  if (d.stacked) invalidate_lookups();
  return std::nullopt;
}

std::optional<std::string> key_of_object(const PsObject& o) {
  switch (o.tag) {
    case Tag::ExecName: case Tag::LitName: return o.name_text();
    case Tag::String: return utf8_lossy(o.bytes());
    case Tag::Integer: return std::to_string(o.u.i);
    case Tag::Real: return plain_shortest(o.u.r);
    default: return std::nullopt;
  }
}

std::optional<DictKey> dict_key_of_object(const PsObject& o) {
  switch (o.tag) {
    // A name supplies its interned atom directly, which spares the trip through text that strings
    // and reals take below.
    case Tag::ExecName: case Tag::LitName: return DictKey::of_atom(o.u.name);
    case Tag::Integer: return DictKey::integer(o.u.i);
    // The dereference relies on key_of_object giving text for both of these tags; a tag added here
    // needs a case there too. Going by text is what makes (abc) and /abc the same key.
    case Tag::String: case Tag::Real: return DictKey::of_text(*key_of_object(o));
    default: return std::nullopt;
  }
}

PsObject key_name(const DictKey& k) {
  // An integer key comes back as a literal name of its digits, so 12 gives /12 and not the number.
  if (k.is_integer()) return PsObject::name(std::to_string(k.integer_value()), false);
  return PsObject::name(Atom::of(k.atom()), false);
}

const char* type_name(Tag t) {
  // ORDER TAGS
  static const char* const kNames[] = {
      "nulltype", "marktype", "booleantype", "integertype", "realtype", "nametype", "nametype",
      "stringtype", "arraytype", "arraytype", "dicttype", "operatortype", "filetype", "savetype",
  };
  // Indexed by the tag's numeric value, so a new Tag needs a name at the matching place. Both name
  // tags give nametype, and Array and Procedure both give arraytype.
  return kNames[size_t(t)];
}

bool objects_equal(const PsObject& a, const PsObject& b) {
  // Numbers are compared by value across kinds, so 1 equals 1.0. This has to come before the tag
  // test, which would reject the pair.
  if (a.is_number() && b.is_number()) return a.as_double() == b.as_double();
  auto text_of = [](const PsObject& o) -> std::string_view {
    return o.tag == Tag::String ? std::string_view(o.bytes()) : std::string_view(o.name_text());
  };
  bool a_text = a.is_name() || a.tag == Tag::String;
  bool b_text = b.is_name() || b.tag == Tag::String;
  // Strings and names compare by their text, so (abc) equals /abc.
  if (a_text && b_text) return text_of(a) == text_of(b);
  // Identity, not contents: two separately built [1] arrays differ, while an array and a procedure
  // that share storage are equal.
  if (a.is_array_like() && b.is_array_like()) return a.u.arr == b.u.arr;
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case Tag::Null: case Tag::Mark: return true;
    case Tag::Boolean: return a.flag == b.flag;
    case Tag::Dict: return a.u.dict == b.u.dict;
    case Tag::Operator: return a.u.op == b.u.op;
    case Tag::Save: return a.u.save == b.u.save;
    default: return false;  // files equal nothing, not even themselves
  }
}

std::optional<size_t> find_bytes(std::string_view hay, std::string_view needle, size_t start) {
  // An empty needle counts as not found, whereas string_view::find would report a match. The start
  // test comes before the subtraction so that it cannot wrap.
  if (needle.empty() || start >= hay.size() || needle.size() > hay.size() - start) return std::nullopt;
  size_t p = hay.find(needle, start);
  if (p == std::string_view::npos) return std::nullopt;
  // Counted from the beginning of `hay`, not from `start`: searching bc in abcbc from 2 gives 3.
  return p;
}

}  // namespace zvx::eps
