// Operand-stack operators: pop dup exch copy index roll clear count, the
// mark family ([ ] << >> cleartomark counttomark).
//
// Operands already taken when an operator fails are not put back; the one
// exception is the real count of `copy`, which is restored.
#include <algorithm>

#include "ps/ops.h"

namespace zvx::eps {

namespace {

// Scans from the top down, so with nested marks the innermost one wins: for mark 1 mark 2 the
// result is index 2, not 0. The test `i-- > 0` compares before it decrements, so an empty stack
// ends the loop without wrapping the unsigned index.
std::optional<size_t> find_mark(const Interpreter& in) {
  for (size_t i = in.ostack.size(); i-- > 0;)
    if (in.ostack[i].tag == Tag::Mark) return i;
  return std::nullopt;
}

Flow op_pop(Interpreter& in) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  in.ostack.pop_back();
  return {};
}

Flow op_dup(Interpreter& in) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  // The temporary is built before push_back runs, so a reallocation of the stack cannot disturb
  // the object being read.
  in.ostack.push_back(PsObject(in.ostack.back()));
  return {};
}

Flow op_exch(Interpreter& in) {
  size_t n = in.ostack.size();
  if (n < 2) {
    in.ostack.clear();
    return raise(PsError::stackunderflow);
  }
  in.ostack[n - 1].swap(in.ostack[n - 2]);
  return {};
}

// `dest` has already been popped by op_copy; the source lies beneath it. With equal lengths the
// overwritten destination itself is the result. Otherwise the result is a new string with the
// source's bytes: copying (ab) into a 5-byte string overwrites its first two bytes and pushes a
// separate 2-byte string.
Flow copy_string(Interpreter& in, PsObject dest) {
  PS_TRY(src, pop_string(in));
  std::string snapshot = src.bytes();
  std::string& d = dest.bytes();
  std::copy_n(snapshot.begin(), std::min(snapshot.size(), d.size()), d.begin());
  if (snapshot.size() == d.size()) {
    dest.flag = 0;
    push_object(in, std::move(dest));
  } else {
    push_object(in, new_string_object(std::move(snapshot)));
  }
  return {};
}

Flow copy_array(Interpreter& in, PsObject dest) {
  PS_TRY(src, pop_array(in));
  // The element list is copied out because it has two uses: it fills the destination, and it
  // becomes the storage of the new array when the lengths differ.
  std::vector<PsObject> snapshot = src.elems();
  auto& d = dest.elems();
  for (size_t i = 0; i < std::min(snapshot.size(), d.size()); ++i) d[i] = snapshot[i];
  if (snapshot.size() == d.size()) {
    // A procedure destination comes back as a plain array. The tag of this handle changes; the
    // storage stays the same.
    dest.tag = Tag::Array;
    push_object(in, std::move(dest));
  } else {
    push_object(in, new_array_object(std::move(snapshot)));
  }
  return {};
}

Flow op_copy(Interpreter& in) {
  PS_TRY(top, pop_any(in));
  switch (top.tag) {
    case Tag::Integer: {
      int64_t n = top.as_int();
      // The size is cast to signed so that a negative count compares as negative and reaches the
      // next test, where it copies nothing. The count itself is already off the stack and so is
      // not among the candidates.
      if (n > int64_t(in.ostack.size())) return raise(PsError::stackunderflow);
      if (n <= 0) return {};
      size_t start = in.ostack.size() - size_t(n);
      // The budget is tested before reserve, so a copy that would exceed the limit ends with the
      // memory text instead of allocating first.
      if (!in.fits(size_t(n) * kElementBytes)) return fail(memory_limit_text(in.heap.limit));
      in.ostack.reserve(in.ostack.size() + size_t(n));
      // `start` was fixed before the pushes, so the loop reads the old entries while the stack
      // grows. With 1 2 3 and n = 2, start is 1 and the stack becomes 1 2 3 2 3.
      for (size_t i = 0; i < size_t(n); ++i) in.ostack.push_back(PsObject(in.ostack[start + i]));
      return {};
    }
    case Tag::Real:
      push_object(in, std::move(top));
      return raise(PsError::typecheck, "copy の個数は整数です");
    case Tag::String: return copy_string(in, std::move(top));
    case Tag::Array: case Tag::Procedure: return copy_array(in, std::move(top));
    case Tag::Dict: {
      PS_TRY(src, pop_dict(in));
      // Snapshot first: the source may be the destination itself.
      std::vector<std::pair<DictKey, PsObject>> entries = src.dict().map.entries();
      // This merges: keys found just in the destination stay, and keys present in both take the
      // source's value.
      for (auto& [k, v] : entries) dict_insert(top.dict(), k, std::move(v));
      push_object(in, std::move(top));
      return {};
    }
    default:
      return raise(PsError::typecheck, std::string("copy（") + type_name(top) + "）");
  }
}

Flow op_index(Interpreter& in) {
  PS_TRY(n, pop_int(in));
  if (n < 0 || uint64_t(n) >= in.ostack.size()) return raise(PsError::rangecheck, "index");
  // n has been popped, so 0 names the entry that is now on top. With a b c and n = 1 the position
  // is 3 - 1 - 1 = 1, which pushes b.
  in.ostack.push_back(PsObject(in.ostack[in.ostack.size() - 1 - size_t(n)]));
  return {};
}

Flow op_roll(Interpreter& in) {
  PS_TRY(j, pop_int(in));
  PS_TRY(n, pop_int(in));
  if (n < 0 || uint64_t(n) > in.ostack.size()) return raise(PsError::rangecheck, "roll");
  // Must come before the remainder below, which would divide by zero.
  if (n == 0) return {};
  // The C++ remainder takes the sign of j, so a negative roll is shifted into 0..n-1: for n = 3
  // and j = -1, r is -1 and then 2. For a b c with n = 3 and j = 1, r is 1 and the rotation left
  // by 2 gives c a b.
  int64_t r = j % n;
  if (r < 0) r += n;
  auto first = in.ostack.end() - n;
  // Moving each entry r places up equals rotating left by n - r.
  std::rotate(first, first + (n - r), in.ostack.end());
  return {};
}

Flow op_clear(Interpreter& in) {
  in.ostack.clear();
  return {};
}

Flow op_count(Interpreter& in) {
  push_object(in, PsObject::integer(int64_t(in.ostack.size())));
  return {};
}

Flow op_mark(Interpreter& in) {
  push_object(in, PsObject::mark());
  return {};
}

Flow op_array_end(Interpreter& in) {
  auto m = find_mark(in);
  if (!m) return raise(PsError::unmatchedmark);
  std::vector<PsObject> elems(std::make_move_iterator(in.ostack.begin() + ptrdiff_t(*m) + 1),
                              std::make_move_iterator(in.ostack.end()));
  // Cuts off the mark together with the moved-from entries above it. As this precedes the budget
  // test, a failure there leaves just what lay below the mark.
  in.ostack.resize(*m);
  if (!in.fits(elems.size() * kElementBytes)) return fail(memory_limit_text(in.heap.limit));
  push_object(in, new_array_object(std::move(elems)));
  return {};
}

Flow op_dict_end(Interpreter& in) {
  auto m = find_mark(in);
  if (!m) return raise(PsError::unmatchedmark);
  std::vector<PsObject> items(std::make_move_iterator(in.ostack.begin() + ptrdiff_t(*m) + 1),
                              std::make_move_iterator(in.ostack.end()));
  in.ostack.resize(*m);
  if (items.size() % 2 != 0) return raise(PsError::rangecheck, "<< >> の要素数が奇数です");
  PsObject d = new_dict_object();
  // Pairs go in from bottom to top, so a repeated key keeps its last value: << /a 1 /a 2 >> stores
  // 2. A bad key returns early, and the partly filled dictionary is dropped with `d`.
  for (size_t i = 0; i < items.size(); i += 2) {
    auto key = dict_key_of_object(items[i]);
    if (!key) return raise(PsError::typecheck, "辞書のキー");
    dict_insert(d.dict(), *key, std::move(items[i + 1]));
  }
  push_object(in, std::move(d));
  return {};
}

Flow op_cleartomark(Interpreter& in) {
  auto m = find_mark(in);
  if (!m) return raise(PsError::unmatchedmark);
  in.ostack.resize(*m);
  return {};
}

Flow op_counttomark(Interpreter& in) {
  auto m = find_mark(in);
  if (!m) return raise(PsError::unmatchedmark);
  // The mark stays in place and is not counted. For mark a b the size is 3 and the mark is at 0,
  // so the result is 3 - 0 - 1 = 2.
  push_object(in, PsObject::integer(int64_t(in.ostack.size() - *m - 1)));
  return {};
}

// `mark`, `[` and `<<` push the same kind of mark, so `]`, `>>`, cleartomark and counttomark work
// with whichever of them was pushed last.
constexpr OperatorEntry kRows[] = {
    {"pop", op_pop}, {"dup", op_dup}, {"exch", op_exch}, {"copy", op_copy}, {"index", op_index},
    {"roll", op_roll}, {"clear", op_clear}, {"count", op_count}, {"mark", op_mark}, {"[", op_mark},
    {"]", op_array_end}, {"<<", op_mark}, {">>", op_dict_end}, {"cleartomark", op_cleartomark},
    {"counttomark", op_counttomark},
};

}  // namespace

std::span<const OperatorEntry> ops_stack() { return kRows; }

}  // namespace zvx::eps
