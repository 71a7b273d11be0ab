// The operand stack: a growable array of PsObject, bottom first, with the
// few vector operations the operators use.
//
// Nearly every execution step pushes or pops, so those two are kept small
// enough to inline where they are used; only growing the array is a call.
// (std::vector's emplace_back is not inlined here by the compiler: it carries
// its reallocation path with it, which cost about a tenth of a name-heavy
// loop's instructions.)
//
// The stack also watches its length for the step check (interp.h): armed
// with a length, the push that takes the stack past it zeroes the trip word
// once, so the next step tests every limit. The watch costs the push
// nothing: `stop_` is where the next push leaves the inline path, the end
// of the storage or the watched length, whichever comes first.
//
// Invariants: data_ <= end_ <= stop_ <= cap_; [data_, end_) are live
// objects, the rest is raw storage. Pointers into the stack are good until
// the next push.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "ps/value.h"

namespace zvx::eps {

class OperandStack {
 public:
  OperandStack() = default;
  OperandStack(const OperandStack&) = delete;
  OperandStack& operator=(const OperandStack&) = delete;
  ~OperandStack() {
    clear();
    ::operator delete(data_);
  }

  size_t size() const { return size_t(end_ - data_); }
  bool empty() const { return end_ == data_; }
  PsObject* begin() { return data_; }
  PsObject* end() { return end_; }
  const PsObject* begin() const { return data_; }
  const PsObject* end() const { return end_; }
  PsObject& operator[](size_t i) { assert(i < size()); return data_[i]; }
  const PsObject& operator[](size_t i) const { assert(i < size()); return data_[i]; }
  PsObject& back() { assert(!empty()); return end_[-1]; }
  const PsObject& back() const { assert(!empty()); return end_[-1]; }

  void push_back(PsObject&& o) {
    if (end_ == stop_) [[unlikely]] make_room();
    ::new (static_cast<void*>(end_)) PsObject(std::move(o));
    ++end_;
  }
  // A copy of an object that does not live in this stack (an element, a
  // dictionary's value), made in place.
  void push_copy(const PsObject& o) {
    if (end_ == stop_) [[unlikely]] make_room();
    ::new (static_cast<void*>(end_)) PsObject(o);
    ++end_;
  }
  // Pushes a copy of the top entry (which growing would move).
  void dup_top() {
    assert(!empty());
    if (end_ == stop_) [[unlikely]] {
      PsObject copy(end_[-1]);
      return push_back(std::move(copy));
    }
    ::new (static_cast<void*>(end_)) PsObject(end_[-1]);
    ++end_;
  }
  // Copies first: `o` may live in this stack, which growing would move.
  void push_back(const PsObject& o) { push_back(PsObject(o)); }
  void pop_back() {
    assert(!empty());
    --end_;
    end_->~PsObject();
  }
  // Pops a top entry that holds no storage (a number, a boolean, ...).
  void drop_plain() {
    assert(!empty() && end_[-1].tag < Tag::ExecName);
    --end_;
  }
  // Takes the top n entries off without releasing anything: each holds
  // nothing, or its reference has been taken over or released already.
  void forget(size_t n) {
    assert(n <= size());
    end_ -= n;
  }
  void clear() { shrink_to(0); }
  // Cuts the stack to n entries, or fills it up to n with nulls.
  void resize(size_t n) {
    if (n <= size()) return shrink_to(n);
    reserve(n);
    while (size() < n) push_back(PsObject());
  }
  void reserve(size_t n) {
    if (n > size_t(cap_ - data_)) grow(n);
  }
  // The word to zero when the stack grows past the armed length.
  void set_trip(uint64_t* trip) { trip_ = trip; }
  // Watches for the stack growing past `length` entries (one trip, then
  // disarmed until armed again). The stack must not be longer already.
  void arm(size_t length) {
    assert(size() <= length);
    watch_ = length;
    set_stop();
  }
  // Removes [first, last), moving what lies above down.
  void erase(PsObject* first, PsObject* last) {
    PsObject* out = first;
    for (PsObject* p = last; p != end_; ++p) *out++ = std::move(*p);
    shrink_to(size_t(out - data_));
  }

 private:
  void shrink_to(size_t n) {
    while (size() > n) pop_back();
  }
  void set_stop() {
    stop_ = watch_ < size_t(cap_ - data_) ? data_ + watch_ : cap_;
  }
  // The push at `stop_`: trips the watch when it is that, grows when full.
  [[gnu::noinline]] void make_room() {
    if (size() >= watch_) {
      watch_ = SIZE_MAX;
      if (trip_) *trip_ = 0;
      set_stop();
    }
    if (end_ == cap_) grow(size() + 1);
  }
  // Moves the objects into a block of at least `need` slots.
  [[gnu::noinline]] void grow(size_t need) {
    size_t cap = size_t(cap_ - data_);
    size_t next = cap < 16 ? 16 : cap * 2;
    if (next < need) next = need;
    auto* fresh = static_cast<PsObject*>(::operator new(next * sizeof(PsObject)));
    size_t n = size();
    for (size_t i = 0; i < n; ++i) {
      ::new (static_cast<void*>(fresh + i)) PsObject(std::move(data_[i]));
      data_[i].~PsObject();
    }
    ::operator delete(data_);
    data_ = fresh;
    end_ = fresh + n;
    cap_ = fresh + next;
    set_stop();
  }

  PsObject* data_ = nullptr;
  PsObject* end_ = nullptr;
  PsObject* stop_ = nullptr;
  PsObject* cap_ = nullptr;
  size_t watch_ = SIZE_MAX;  // SIZE_MAX: not armed
  uint64_t* trip_ = nullptr;
};

}  // namespace zvx::eps
