// Array, string and conversion operators.
//
// Pieces cut out of strings and arrays (getinterval, search, anchorsearch)
// and the texts of cvs/cvrs are new storage; astore, aload, cvx, cvlit and
// failed searches share the operand's storage. No access attributes exist:
// readonly and its kin change nothing.
#include <algorithm>
#include <cmath>

#include "ps/ops.h"
#include "util/text.h"

namespace zvx::eps {

namespace {

// Each handler pops its operands from the top of the stack down, checks them, and pushes its
// results, so operands come out in reverse of the order a program writes them. Size and range
// tests run before an allocation or copy, and an error returns before the handler pushes a result
// or writes into a destination. Strings and arrays are handles to storage, while the tag and flag
// that mark an object executable sit in the object itself. That is why cvx and cvlit can work on
// the stack slot alone. cvs and cvrs build their text first and share deliver_text for the buffer
// rules.
constexpr int64_t kMaxArrayLength = 1'000'000;
constexpr int64_t kMaxStringLength = 100'000'000;

Flow memory_failure(Interpreter& in) { return fail(memory_limit_text(in.heap.limit)); }

Flow op_array(Interpreter& in) {
  PS_TRY(n, pop_int(in));
  if (n < 0 || n > kMaxArrayLength) return raise(PsError::rangecheck, "array");
  // The range test has to come first: a negative n cast to size_t would become a huge count. The
  // memory test then fails with the heap limit text before the vector is allocated.
  if (!in.fits(size_t(n) * kElementBytes)) return memory_failure(in);
  push_object(in, new_array_object(std::vector<PsObject>(size_t(n))));
  return {};
}

Flow op_string(Interpreter& in) {
  PS_TRY(n, pop_int(in));
  if (n < 0 || n > kMaxStringLength) return raise(PsError::rangecheck, "string");
  if (!in.fits(size_t(n))) return memory_failure(in);
  push_object(in, new_string_object(std::string(size_t(n), '\0')));
  return {};
}

// Fills the array from the n objects below it, keeping their order: 1 2 3 and an array of length 3
// give element 0 = 1 and element 2 = 3. The depth is tested after the array itself has been
// popped, so it counts only the values.
Flow op_astore(Interpreter& in) {
  PS_TRY(a, pop_array(in));
  auto& elems = a.elems();
  size_t n = elems.size();
  if (in.ostack.size() < n) return raise(PsError::stackunderflow, "astore");
  auto first = in.ostack.end() - ptrdiff_t(n);
  std::move(first, in.ostack.end(), elems.begin());
  // The slots hold moved-from objects by now and must go before the array is pushed.
  in.ostack.erase(first, in.ostack.end());
  // The result is tagged Array whatever tag the popped object had.
  a.tag = Tag::Array;
  push_object(in, std::move(a));
  return {};
}

Flow op_aload(Interpreter& in) {
  PS_TRY(a, pop_any(in));
  if (!a.is_array_like()) return raise(PsError::typecheck, std::string("aload（") + type_name(a) + "）");
  // The elements are copied so that the moves below empty the copy and not the array, which is
  // pushed last on top of them.
  std::vector<PsObject> snapshot = a.elems();
  for (auto& e : snapshot) push_object(in, std::move(e));
  push_object(in, std::move(a));
  return {};
}

Flow op_getinterval(Interpreter& in) {
  PS_TRY(count, pop_int(in));
  PS_TRY(index, pop_int(in));
  PS_TRY(c, pop_any(in));
  if (index < 0 || count < 0) return raise(PsError::rangecheck, "getinterval");
  // The subtraction is made only once index <= len holds, so it cannot wrap, and no index + count
  // sum can overflow. With len 5, index 3 and count 3 fail (3 > 2), while index 5 and count 0 pass
  // and give an empty piece.
  auto fits = [&](size_t len) { return uint64_t(index) <= len && uint64_t(count) <= len - uint64_t(index); };
  if (c.tag == Tag::String) {
    const std::string& s = c.bytes();
    if (!fits(s.size())) return raise(PsError::rangecheck, "getinterval");
    PsObject r = new_string_object(s.substr(size_t(index), size_t(count)));
    // The piece has new storage but keeps the executable flag of its source; for arrays the tag
    // does the same, so part of a procedure is a procedure.
    r.flag = c.flag;
    push_object(in, std::move(r));
    return {};
  }
  if (c.is_array_like()) {
    const auto& e = c.elems();
    if (!fits(e.size())) return raise(PsError::rangecheck, "getinterval");
    PsObject r = new_array_object(std::vector<PsObject>(e.begin() + index, e.begin() + index + count));
    r.tag = c.tag;
    push_object(in, std::move(r));
    return {};
  }
  return raise(PsError::typecheck, std::string("getinterval（") + type_name(c) + "）");
}

Flow op_putinterval(Interpreter& in) {
  PS_TRY(src, pop_any(in));
  PS_TRY(index, pop_int(in));
  PS_TRY(dest, pop_any(in));
  uint64_t at = index < 0 ? 0 : uint64_t(index);
  auto fits = [&](size_t dest_len, size_t src_len) { return at <= dest_len && src_len <= dest_len - at; };
  if (dest.tag == Tag::String && src.tag == Tag::String) {
    // Source and destination may be the same string, and std::copy does not allow its output to
    // start inside the range it reads. The copy avoids that.
    std::string snapshot = src.bytes();
    std::string& d = dest.bytes();
    if (!fits(d.size(), snapshot.size())) return raise(PsError::rangecheck, "putinterval");
    std::copy(snapshot.begin(), snapshot.end(), d.begin() + ptrdiff_t(at));
    return {};
  }
  if (dest.is_array_like() && src.is_array_like()) {
    // Copying here also lets the move below take elements without emptying the source array.
    std::vector<PsObject> snapshot = src.elems();
    auto& d = dest.elems();
    if (!fits(d.size(), snapshot.size())) return raise(PsError::rangecheck, "putinterval");
    std::move(snapshot.begin(), snapshot.end(), d.begin() + ptrdiff_t(at));
    return {};
  }
  return raise(PsError::typecheck, "putinterval");
}

Flow op_search(Interpreter& in) {
  PS_TRY(seek, pop_string(in));
  PS_TRY(s, pop_string(in));
  const std::string& hay = s.bytes();
  const std::string& needle = seek.bytes();
  if (auto p = find_bytes(hay, needle, 0)) {
    // The pushes go remainder, match, part before, then true on top: searching (abbc) for (bb)
    // leaves (c) (bb) (a) true.
    push_object(in, new_string_object(hay.substr(*p + needle.size())));
    push_object(in, new_string_object(needle));
    push_object(in, new_string_object(hay.substr(0, *p)));
    push_object(in, PsObject::boolean(true));
  } else {
    // The returned string is literal even if the operand was executable.
    s.flag = 0;
    push_object(in, std::move(s));
    push_object(in, PsObject::boolean(false));
  }
  return {};
}

Flow op_anchorsearch(Interpreter& in) {
  PS_TRY(seek, pop_string(in));
  PS_TRY(s, pop_string(in));
  const std::string& hay = s.bytes();
  const std::string& needle = seek.bytes();
  // compare cuts its count to the length of hay, so a longer needle does not compare equal. An
  // empty needle matches, leaving the whole string as the remainder and an empty match.
  if (hay.compare(0, needle.size(), needle) == 0 && needle.size() <= hay.size()) {
    push_object(in, new_string_object(hay.substr(needle.size())));
    push_object(in, new_string_object(needle));
    push_object(in, PsObject::boolean(true));
  } else {
    s.flag = 0;
    push_object(in, std::move(s));
    push_object(in, PsObject::boolean(false));
  }
  return {};
}

}  // namespace

// A real as cvs writes it: integral values below 1e15 with one decimal
// place (3.0, -0.0), others in shortest plain form (0.1, 1000000000000000).
std::string real_text(double v) {
  // The ".0" keeps an integral real apart from an integer: the real 3 gives "3.0", the integer 3
  // gives "3".
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) return plain_shortest(v) + ".0";
  return plain_shortest(v);
}

namespace {

// The text cvs makes of an object.
std::string cvs_text(const PsObject& o) {
  switch (o.tag) {
    case Tag::Boolean: return o.as_bool() ? "true" : "false";
    case Tag::Integer: return std::to_string(o.as_int());
    case Tag::Real: return real_text(o.as_real());
    case Tag::ExecName: case Tag::LitName: return o.name_text();
    case Tag::String: return o.bytes();
    case Tag::Operator: return o.op().name;
    default: return "--nostringval--";
  }
}

// Writes the text into the buffer and pushes a new string holding it.
Flow deliver_text(Interpreter& in, PsObject& buffer, std::string text, const char* range_text) {
  std::string& b = buffer.bytes();
  // Tested before writing, so a buffer that is too short stays unchanged; an exact fit is
  // accepted.
  if (b.size() < text.size()) return raise(PsError::rangecheck, range_text);
  // Only the first text.size() bytes change. "42" written to a 10-byte buffer leaves the other 8
  // bytes as they were, and the pushed result is a separate 2-byte string.
  std::copy(text.begin(), text.end(), b.begin());
  push_object(in, new_string_object(std::move(text)));
  return {};
}

Flow op_cvs(Interpreter& in) {
  PS_TRY(buffer, pop_string(in));
  PS_TRY(o, pop_any(in));
  // cvs_text returns its own copy, so the operand may be the same string as the buffer.
  return deliver_text(in, buffer, cvs_text(o), "cvs の文字列が短すぎます");
}

Flow op_cvrs(Interpreter& in) {
  PS_TRY(buffer, pop_string(in));
  PS_TRY(radix, pop_int(in));
  PS_TRY(num, pop_any(in));
  std::string text;
  if (radix == 10) {
    if (num.is_number()) text = cvs_text(num);
  } else {
    auto v = integer_like(num);
    if (!v) return raise(PsError::typecheck, "cvrs");
    // Base 1 would never bring u down to 0 and base 0 would divide by zero, so the radix is
    // clamped: 1 counts as 2, and 40 as 36.
    uint64_t base = uint64_t(std::clamp<int64_t>(radix, 2, 36));
    // Negative values are written as their 64-bit two's complement pattern: -1 in radix 16 gives
    // sixteen F digits.
    uint64_t u = uint64_t(*v);
    // Digits come out lowest first and are reversed afterwards: 26 in radix 16 yields A, then 1,
    // and ends as "1A". Testing at the end of the loop makes 0 give "0" and not an empty text.
    do {
      text.push_back("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[u % base]);
      u /= base;
    } while (u != 0);
    std::reverse(text.begin(), text.end());
  }
  return deliver_text(in, buffer, std::move(text), "cvrs");
}

Flow op_cvn(Interpreter& in) {
  PS_TRY(o, pop_any(in));
  if (o.is_name()) {
    push_object(in, std::move(o));
  } else if (o.tag == Tag::String) {
    // An executable string becomes an executable name, any other a literal one.
    push_object(in, PsObject::name(utf8_lossy(o.bytes()), o.flag != 0));
  } else {
    return raise(PsError::typecheck, std::string("cvn（") + type_name(o) + "）");
  }
  return {};
}

// Changes the top object in place, without a pop. Only its tag or flag changes, so other objects
// sharing the storage keep their own state. Types without a case stay as they are.
Flow op_cvx(Interpreter& in) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  PsObject& o = in.ostack.back();
  switch (o.tag) {
    case Tag::Array: o.tag = Tag::Procedure; break;
    case Tag::String: case Tag::File: o.flag = 1; break;
    case Tag::LitName: o.tag = Tag::ExecName; break;
    default: break;
  }
  return {};
}

Flow op_cvlit(Interpreter& in) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  PsObject& o = in.ostack.back();
  switch (o.tag) {
    case Tag::Procedure: o.tag = Tag::Array; break;
    case Tag::String: case Tag::File: o.flag = 0; break;
    case Tag::ExecName: o.tag = Tag::LitName; break;
    default: break;
  }
  return {};
}

// Names, arrays and operators carry executability in the tag, strings and files in the flag, so
// both have to be looked at.
Flow op_xcheck(Interpreter& in) {
  PS_TRY(o, pop_any(in));
  bool x = o.tag == Tag::ExecName || o.tag == Tag::Procedure || o.tag == Tag::Operator || o.is_exec_string() ||
           (o.tag == Tag::File && o.flag);
  push_object(in, PsObject::boolean(x));
  return {};
}

Flow op_type(Interpreter& in) {
  PS_TRY(o, pop_any(in));
  push_object(in, PsObject::name(type_name(o), false));
  return {};
}

// Only makes sure that an operand is there, and leaves it on the stack.
Flow op_readonly(Interpreter& in) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  return {};
}

// The operand is popped so that an empty stack still raises its error; the answer does not depend
// on it.
Flow op_rcheck(Interpreter& in) {
  PS_TRY(o, pop_any(in));
  push_object(in, PsObject::boolean(true));
  return {};
}

Flow op_bind(Interpreter& in) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  // bind_procedure gets a copy of the object, and the operand stays on the stack as the result.
  PsObject top = in.ostack.back();
  bind_procedure(in, top);
  return {};
}

// readonly, executeonly and noaccess share one handler, as do rcheck and wcheck.
constexpr OperatorEntry kRows[] = {
    {"array", op_array}, {"astore", op_astore}, {"aload", op_aload},
    {"getinterval", op_getinterval}, {"putinterval", op_putinterval}, {"string", op_string},
    {"search", op_search}, {"anchorsearch", op_anchorsearch}, {"cvs", op_cvs}, {"cvrs", op_cvrs},
    {"cvn", op_cvn}, {"cvx", op_cvx}, {"cvlit", op_cvlit}, {"xcheck", op_xcheck}, {"type", op_type},
    {"readonly", op_readonly}, {"executeonly", op_readonly}, {"noaccess", op_readonly},
    {"rcheck", op_rcheck}, {"wcheck", op_rcheck}, {"bind", op_bind},
};

}  // namespace

std::span<const OperatorEntry> ops_array() { return kRows; }

}  // namespace zvx::eps
