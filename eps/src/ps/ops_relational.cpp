// Relational, boolean and bitwise operators.
//
// eq/ne never fail once two operands are there (objects_equal); the orders
// are compare_objects. Bitwise work is on 64-bit two's-complement values;
// shift counts are clamped to 63 so no shift is undefined behaviour.
#include "ps/ops.h"

namespace zvx::eps {

namespace {

// The stack is checked before each pop, so with a single operand that operand is already consumed
// when the underflow is raised. Comparing the result with `negate` flips it for ne and leaves it
// alone for eq.
Flow equality(Interpreter& in, bool negate) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  PsObject b = std::move(in.ostack.back());
  in.ostack.pop_back();
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  PsObject a = std::move(in.ostack.back());
  in.ostack.pop_back();
  push_object(in, PsObject::boolean(objects_equal(a, b) != negate));
  return {};
}

Flow op_eq(Interpreter& in) { return equality(in, false); }
Flow op_ne(Interpreter& in) { return equality(in, true); }
Flow op_gt(Interpreter& in) { return compare_objects(in, Compare::Greater); }
Flow op_ge(Interpreter& in) { return compare_objects(in, Compare::GreaterEqual); }
Flow op_lt(Interpreter& in) { return compare_objects(in, Compare::Less); }
Flow op_le(Interpreter& in) { return compare_objects(in, Compare::LessEqual); }

enum class Logic { And, Or, Xor };

// Two booleans combine as truth values and give a boolean. Otherwise integer_like must accept both
// operands, and the result is an integer.
Flow logic(Interpreter& in, Logic k) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  PsObject b = std::move(in.ostack.back());
  in.ostack.pop_back();
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  PsObject a = std::move(in.ostack.back());
  in.ostack.pop_back();
  if (a.tag == Tag::Boolean && b.tag == Tag::Boolean) {
    bool x = a.as_bool(), y = b.as_bool();
    push_object(in, PsObject::boolean(k == Logic::And ? (x && y) : k == Logic::Or ? (x || y) : (x != y)));
    return {};
  }
  auto x = integer_like(a), y = integer_like(b);
  if (!x || !y) return raise(PsError::typecheck, "論理演算");
  // With 12 and 10, and gives 8, or gives 14 and xor gives 6.
  int64_t r = k == Logic::And ? (*x & *y) : k == Logic::Or ? (*x | *y) : (*x ^ *y);
  push_object(in, PsObject::integer(r));
  return {};
}

Flow op_and(Interpreter& in) { return logic(in, Logic::And); }
Flow op_or(Interpreter& in) { return logic(in, Logic::Or); }
Flow op_xor(Interpreter& in) { return logic(in, Logic::Xor); }

// Flips every bit of an integer, so 52 becomes -53. Only the Boolean and Integer tags are
// accepted; integer_like is not consulted here.
Flow op_not(Interpreter& in) {
  PS_TRY(a, pop_any(in));
  if (a.tag == Tag::Boolean) push_object(in, PsObject::boolean(!a.as_bool()));
  else if (a.tag == Tag::Integer) push_object(in, PsObject::integer(~a.as_int()));
  else return raise(PsError::typecheck, std::string("not（") + type_name(a) + "）");
  return {};
}

// The shift count is on top of the value. Positive counts shift left, negative ones right: 7 by 3
// gives 56, and 142 by -3 gives 17.
Flow op_bitshift(Interpreter& in) {
  PS_TRY(shift, pop_int(in));
  PS_TRY(v, pop_int(in));
  int64_t r;
  if (shift >= 0) {
    unsigned s = unsigned(std::min<int64_t>(shift, 63));
    // Shifted as unsigned so that bits leaving the top are simply dropped, for negative values
    // too, and then read back as signed.
    r = int64_t(uint64_t(v) << s);
  } else {
    // The range is tested before the sign is changed, because the most negative count can't be
    // negated in 64 bits. At the limit of 63 the result is 0, or -1 for a negative value.
    unsigned s = unsigned(shift < -63 ? 63 : -shift);
    r = v >> s;  // arithmetic on signed values (C++20)
  }
  push_object(in, PsObject::integer(r));
  return {};
}

constexpr OperatorEntry kRows[] = {
    {"eq", op_eq}, {"ne", op_ne}, {"gt", op_gt}, {"ge", op_ge}, {"lt", op_lt}, {"le", op_le},
    {"and", op_and}, {"or", op_or}, {"xor", op_xor}, {"not", op_not}, {"bitshift", op_bitshift},
};

}  // namespace

// Views static storage, so callers may keep the span.
std::span<const OperatorEntry> ops_relational() { return kRows; }

}  // namespace zvx::eps
