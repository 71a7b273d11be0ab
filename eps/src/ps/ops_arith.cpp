// Arithmetic and random-number operators.
//
// Integers are 64-bit; add, sub and mul turn an overflowing result into a
// real instead of failing. Integer-valued results of the unary operators
// stay integers only below kIntegerResultBound, the bound at which the
// scanner, too, switches to reals. No conversion here traps: double to
// integer goes through saturate_to_i64, and INT64_MIN / -1 gives a real.
#include <cmath>
#include <limits>

#include "ps/lexer.h"
#include "ps/ops.h"
#include "util/text.h"

namespace zvx::eps {

namespace {

constexpr double kIntegerResultBound = 9e15;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr uint64_t kLcgMultiplier = 6364136223846793005ull;
constexpr uint64_t kLcgIncrement = 1442695040888963407ull;

enum class Binary { Add, Sub, Mul };

// Two integers whose result fits, nearly every use in a loop or a
// recursion: the result replaces the lower operand where it lies. Anything
// else is for the general way (operands taken, then checked).
bool integer_fast_path(Interpreter& in, Binary opk) {
  if (in.ostack.size() < 2) return false;
  PsObject* top = in.ostack.end();
  if (top[-1].tag != Tag::Integer || top[-2].tag != Tag::Integer) return false;
  int64_t r;
  bool overflow = opk == Binary::Add   ? __builtin_add_overflow(top[-2].u.i, top[-1].u.i, &r)
                  : opk == Binary::Sub ? __builtin_sub_overflow(top[-2].u.i, top[-1].u.i, &r)
                                       : __builtin_mul_overflow(top[-2].u.i, top[-1].u.i, &r);
  if (overflow) return false;
  top[-2].u.i = r;
  in.ostack.pop_back();
  return true;
}

// Out of line, so that the fast path's callers set up no frame for it.
[[gnu::noinline]] Flow binary_general(Interpreter& in, Binary opk) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  PsObject b = std::move(in.ostack.back());
  in.ostack.pop_back();
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  PsObject a = std::move(in.ostack.back());
  in.ostack.pop_back();
  if (a.tag == Tag::Integer && b.tag == Tag::Integer) {
    int64_t r;
    bool overflow = opk == Binary::Add   ? __builtin_add_overflow(a.u.i, b.u.i, &r)
                    : opk == Binary::Sub ? __builtin_sub_overflow(a.u.i, b.u.i, &r)
                                         : __builtin_mul_overflow(a.u.i, b.u.i, &r);
    if (!overflow) {
      push_object(in, PsObject::integer(r));
      return {};
    }
  } else if (!a.is_number() || !b.is_number()) {
    return raise(PsError::typecheck, "数値");
  }
  double x = a.as_double(), y = b.as_double();
  double r = opk == Binary::Add ? x + y : opk == Binary::Sub ? x - y : x * y;
  push_object(in, PsObject::real(r));
  return {};
}

inline Flow binary(Interpreter& in, Binary opk) {
  if (integer_fast_path(in, opk)) return {};
  return binary_general(in, opk);
}

Flow op_add(Interpreter& in) { return binary(in, Binary::Add); }
Flow op_sub(Interpreter& in) { return binary(in, Binary::Sub); }
Flow op_mul(Interpreter& in) { return binary(in, Binary::Mul); }

Flow op_div(Interpreter& in) {
  PS_TRY(b, pop_number(in));
  PS_TRY(a, pop_number(in));
  if (b == 0) return raise(PsError::undefinedresult, "0 で除算");
  push_object(in, PsObject::real(a / b));
  return {};
}

[[gnu::noinline]] Flow int_division_general(Interpreter& in, bool remainder) {
  PS_TRY(b, pop_int(in));
  PS_TRY(a, pop_int(in));
  if (b == 0) return raise(PsError::undefinedresult, "0 で除算");
  if (a == std::numeric_limits<int64_t>::min() && b == -1) {
    // The quotient 2^63 has no 64-bit form: like an overflowing sum it
    // becomes a real; the remainder is exactly 0.
    push_object(in, remainder ? PsObject::integer(0) : PsObject::real(9223372036854775808.0));
    return {};
  }
  push_object(in, PsObject::integer(remainder ? a % b : a / b));
  return {};
}

// Two integers with a quotient that fits: in place, as in binary().
inline Flow int_division(Interpreter& in, bool remainder) {
  if (in.ostack.size() >= 2) {
    PsObject* top = in.ostack.end();
    if (top[-1].tag == Tag::Integer && top[-2].tag == Tag::Integer) {
      int64_t a = top[-2].u.i, b = top[-1].u.i;
      if (b != 0 && !(a == std::numeric_limits<int64_t>::min() && b == -1)) {
        top[-2].u.i = remainder ? a % b : a / b;
        in.ostack.pop_back();
        return {};
      }
    }
  }
  return int_division_general(in, remainder);
}

Flow op_idiv(Interpreter& in) { return int_division(in, false); }
Flow op_mod(Interpreter& in) { return int_division(in, true); }

// The operand of the short-check unary operators, or its error.
Popped<PsObject> pop_number_object(Interpreter& in) {
  if (in.ostack.empty()) return {PsObject(), raise(PsError::stackunderflow)};
  PsObject o = std::move(in.ostack.back());
  in.ostack.pop_back();
  if (!o.is_number()) return {PsObject(), raise(PsError::typecheck, "数値")};
  return {std::move(o), {}};
}

// Integer operand: the double result as an integer below the bound.
Flow unary_int_rule(Interpreter& in, double (*fn)(double)) {
  PS_TRY(a, pop_number_object(in));
  double r = fn(a.as_double());
  if (a.tag == Tag::Integer && std::isfinite(r) && std::fabs(r) < kIntegerResultBound)
    push_object(in, PsObject::integer(int64_t(r)));
  else
    push_object(in, PsObject::real(r));
  return {};
}

Flow unary_real(Interpreter& in, double (*fn)(double)) {
  PS_TRY(a, pop_number_object(in));
  push_object(in, PsObject::real(fn(a.as_double())));
  return {};
}

Flow op_neg(Interpreter& in) { return unary_int_rule(in, [](double x) { return -x; }); }
Flow op_abs(Interpreter& in) { return unary_int_rule(in, [](double x) { return std::fabs(x); }); }
Flow op_round(Interpreter& in) { return unary_int_rule(in, [](double x) { return std::floor(x + 0.5); }); }
Flow op_truncate(Interpreter& in) { return unary_int_rule(in, [](double x) { return std::trunc(x); }); }
Flow op_floor(Interpreter& in) { return unary_int_rule(in, [](double x) { return std::floor(x); }); }
Flow op_ceiling(Interpreter& in) { return unary_int_rule(in, [](double x) { return std::ceil(x); }); }

Flow op_sqrt(Interpreter& in) {
  return unary_real(in, [](double x) { return x > 0 ? std::sqrt(x) : 0.0; });
}
Flow op_sin(Interpreter& in) { return unary_real(in, [](double x) { return std::sin(x * kDegToRad); }); }
Flow op_cos(Interpreter& in) { return unary_real(in, [](double x) { return std::cos(x * kDegToRad); }); }
Flow op_ln(Interpreter& in) { return unary_real(in, [](double x) { return std::log(x); }); }
Flow op_log(Interpreter& in) { return unary_real(in, [](double x) { return std::log10(x); }); }

Flow op_atan(Interpreter& in) {
  PS_TRY(den, pop_number(in));
  PS_TRY(num, pop_number(in));
  double a = std::atan2(num, den) * kRadToDeg;
  if (a < 0) a += 360;
  push_object(in, PsObject::real(a));
  return {};
}

Flow op_exp(Interpreter& in) {
  PS_TRY(e, pop_number(in));
  PS_TRY(b, pop_number(in));
  push_object(in, PsObject::real(std::pow(b, e)));
  return {};
}

// The operand of cvi and cvr as a double.
Popped<double> conversion_value(Interpreter& in, const char* what) {
  if (in.ostack.empty()) return {0, raise(PsError::stackunderflow)};
  PsObject o = std::move(in.ostack.back());
  in.ostack.pop_back();
  if (o.is_number()) return {o.as_double(), {}};
  if (o.tag == Tag::String) return {parse_number(o.bytes()).value_or(0.0), {}};
  return {0, raise(PsError::typecheck, what)};
}

Flow op_cvi(Interpreter& in) {
  PS_TRY(v, conversion_value(in, "cvi"));
  push_object(in, PsObject::integer(saturate_to_i64(v)));
  return {};
}

Flow op_cvr(Interpreter& in) {
  PS_TRY(v, conversion_value(in, "cvr"));
  push_object(in, PsObject::real(v));
  return {};
}

Flow op_rand(Interpreter& in) {
  in.random_state = in.random_state * kLcgMultiplier + kLcgIncrement;
  push_object(in, PsObject::integer(int64_t(in.random_state >> 33)));
  return {};
}

Flow op_srand(Interpreter& in) {
  PS_TRY(n, pop_int(in));
  in.random_state = uint64_t(n);
  return {};
}

Flow op_rrand(Interpreter& in) {
  push_object(in, PsObject::integer(int64_t(in.random_state)));
  return {};
}

constexpr OperatorEntry kRows[] = {
    {"add", op_add}, {"sub", op_sub}, {"mul", op_mul}, {"div", op_div}, {"idiv", op_idiv},
    {"mod", op_mod}, {"neg", op_neg}, {"abs", op_abs}, {"sqrt", op_sqrt}, {"sin", op_sin},
    {"cos", op_cos}, {"atan", op_atan}, {"exp", op_exp}, {"ln", op_ln}, {"log", op_log},
    {"round", op_round}, {"truncate", op_truncate}, {"floor", op_floor}, {"ceiling", op_ceiling},
    {"cvi", op_cvi}, {"cvr", op_cvr}, {"rand", op_rand}, {"srand", op_srand}, {"rrand", op_rrand},
};

}  // namespace

std::span<const OperatorEntry> ops_arith() { return kRows; }

}  // namespace zvx::eps
