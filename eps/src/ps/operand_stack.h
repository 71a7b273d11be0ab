// The operand stack: a growable array of PsObject, bottom first, with the
// few vector operations the operators use.
//
// Nearly every execution step pushes or pops, so those two are kept small
// enough to inline where they are used; only growing the array is a call.
// (std::vector's emplace_back is not inlined here by the compiler: it carries
// its reallocation path with it, which cost about a tenth of a name-heavy
// loop's instructions.)
//
// Invariants: data_ <= end_ <= cap_; [data_, end_) are live objects, the
// rest is raw storage. Pointers into the stack are good until the next push.
#pragma once

#include <cassert>
#include <cstddef>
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
    if (end_ == cap_) [[unlikely]] grow(size() + 1);
    ::new (static_cast<void*>(end_)) PsObject(std::move(o));
    ++end_;
  }
  // Copies first: `o` may live in this stack, which growing would move.
  void push_back(const PsObject& o) { push_back(PsObject(o)); }
  void pop_back() {
    assert(!empty());
    --end_;
    end_->~PsObject();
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
  }

  PsObject* data_ = nullptr;
  PsObject* end_ = nullptr;
  PsObject* cap_ = nullptr;
};

}  // namespace zvx::eps
