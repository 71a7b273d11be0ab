// PostScript objects (see value.h): storage lifetime, the heap and its cycle
// collector, dictionary keys, type names and equality.
#include "ps/value.h"

#include <cstring>
#include <random>

#include "util/text.h"

namespace zvx::eps {

// ==== heap and release queue =================================================

namespace {

thread_local Heap* t_current_heap = nullptr;

Heap& default_heap() {
  thread_local Heap h;
  return h;
}

// Storage whose count reached zero waits here; `draining` marks that a loop
// further up the native stack is already emptying the queue.
thread_local std::vector<Shared*> t_pending;
thread_local bool t_draining = false;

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
      for (const auto& [k, v] : static_cast<PsDict*>(s)->map) visit(v);
      break;
    case StoreKind::File: visit(static_cast<PsFile*>(s)->source); break;
    case StoreKind::String: break;
  }
}

void clear_contents(Shared* s) {
  switch (s->kind) {
    case StoreKind::Array: {
      std::vector<PsObject> tmp;
      tmp.swap(static_cast<ArrayStore*>(s)->elems);
      break;
    }
    case StoreKind::Dict: {
      std::unordered_map<std::string, PsObject, KeyHash, KeyEq> tmp;
      tmp.swap(static_cast<PsDict*>(s)->map);
      break;
    }
    case StoreKind::File: static_cast<PsFile*>(s)->source = PsObject(); break;
    case StoreKind::String: break;
  }
}

}  // namespace

Heap& current_heap() { return t_current_heap ? *t_current_heap : default_heap(); }

HeapScope::HeapScope(Heap& h) : saved_(t_current_heap) { t_current_heap = &h; }
HeapScope::~HeapScope() { t_current_heap = saved_; }

Heap::Heap() = default;

Heap::~Heap() {
  collect_cycles();
  // What is left is referenced from outside; it outlives the heap unowned.
  for (Shared* s = first; s;) {
    Shared* n = s->next;
    s->heap = nullptr;
    s->prev = s->next = nullptr;
    s = n;
  }
  first = nullptr;
}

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
  for (Shared* g : garbage) release(g);
}

Shared::Shared(StoreKind k) : kind(k) {
  Heap& h = current_heap();
  heap = &h;
  next = h.first;
  if (h.first) h.first->prev = this;
  h.first = this;
}

Shared::~Shared() {
  if (heap) {
    heap->live_bytes -= charged;
    if (prev) prev->next = next; else heap->first = next;
    if (next) next->prev = prev;
  }
}

void Shared::charge(size_t bytes) {
  charged += bytes;
  if (heap) heap->live_bytes += bytes;
}

void Shared::credit(size_t bytes) {
  if (bytes > charged) bytes = charged;
  charged -= bytes;
  if (heap) heap->live_bytes -= bytes;
}

void retain(Shared* s) { ++s->refs; }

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

void PsObject::add_ref() const {
  switch (tag) {
    case Tag::ExecName: case Tag::LitName: ++u.name->refs; break;
    case Tag::String: retain(u.str); break;
    case Tag::Array: case Tag::Procedure: retain(u.arr); break;
    case Tag::Dict: retain(u.dict); break;
    case Tag::File: retain(u.file); break;
    default: break;
  }
}

void PsObject::drop_ref() {
  switch (tag) {
    case Tag::ExecName: case Tag::LitName:
      if (--u.name->refs == 0) delete u.name;
      break;
    case Tag::String: release(u.str); break;
    case Tag::Array: case Tag::Procedure: release(u.arr); break;
    case Tag::Dict: release(u.dict); break;
    case Tag::File: release(u.file); break;
    default: break;
  }
  tag = Tag::Null;
}

PsObject PsObject::name(std::string_view text, bool executable) {
  PsObject o;
  o.tag = executable ? Tag::ExecName : Tag::LitName;
  o.u.name = new NameText{1, std::string(text)};
  return o;
}

const std::string& PsObject::name_text() const {
  assert(is_name());
  return u.name->text;
}

std::string& PsObject::bytes() const {
  assert(tag == Tag::String);
  return u.str->bytes;
}

std::vector<PsObject>& PsObject::elems() const {
  assert(is_array_like());
  return u.arr->elems;
}

StringStore::StringStore(std::string b) : Shared(StoreKind::String), bytes(std::move(b)) {
  charge(sizeof(StringStore) + bytes.size());
}

ArrayStore::ArrayStore(std::vector<PsObject> e) : Shared(StoreKind::Array), elems(std::move(e)) {
  charge(sizeof(ArrayStore) + elems.size() * kElementBytes);
}

PsDict::PsDict() : Shared(StoreKind::Dict) { charge(sizeof(PsDict)); }
PsDict::~PsDict() = default;

bool PsDict::erase(std::string_view key) {
  auto it = map.find(key);
  if (it == map.end()) return false;
  credit(it->first.size() + kDictEntryBytes);
  map.erase(it);
  return true;
}

PsFile::PsFile() : Shared(StoreKind::File) { charge(sizeof(PsFile)); }

size_t KeyHash::operator()(std::string_view s) const noexcept {
  static const uint64_t seed = [] {
    std::random_device rd;
    return (uint64_t(rd()) << 32) ^ rd() ^ 0x9E3779B97F4A7C15ull;
  }();
  // FNV-1a over the bytes, started from the seed and finished with a
  // 64-bit mix so that the seed spreads into every bit.
  uint64_t h = seed ^ 0xcbf29ce484222325ull;
  for (unsigned char c : s) { h ^= c; h *= 0x100000001b3ull; }
  h ^= h >> 33; h *= 0xff51afd7ed558ccdull; h ^= h >> 33;
  return size_t(h);
}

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
  f.source = std::move(source);
  return o;
}

std::vector<PsObject> repeat_object(PsObject o, size_t n) {
  return std::vector<PsObject>(n, o);
}

std::optional<PsObject> dict_insert(PsDict& d, std::string_view key, PsObject value) {
  auto it = d.map.find(key);
  if (it != d.map.end()) {
    // The old key text stays; only the value changes.
    PsObject old = std::move(it->second);
    it->second = std::move(value);
    return old;
  }
  d.charge(key.size() + kDictEntryBytes);
  d.map.emplace(std::string(key), std::move(value));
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

const char* type_name(Tag t) {
  // ORDER TAGS
  static const char* const kNames[] = {
      "nulltype", "marktype", "booleantype", "integertype", "realtype", "nametype", "nametype",
      "stringtype", "arraytype", "arraytype", "dicttype", "operatortype", "filetype", "savetype",
  };
  return kNames[size_t(t)];
}

bool objects_equal(const PsObject& a, const PsObject& b) {
  if (a.is_number() && b.is_number()) return a.as_double() == b.as_double();
  auto text_of = [](const PsObject& o) -> std::string_view {
    return o.tag == Tag::String ? std::string_view(o.bytes()) : std::string_view(o.name_text());
  };
  bool a_text = a.is_name() || a.tag == Tag::String;
  bool b_text = b.is_name() || b.tag == Tag::String;
  if (a_text && b_text) return text_of(a) == text_of(b);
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
  if (needle.empty() || start >= hay.size() || needle.size() > hay.size() - start) return std::nullopt;
  size_t p = hay.find(needle, start);
  if (p == std::string_view::npos) return std::nullopt;
  return p;
}

}  // namespace zvx::eps
