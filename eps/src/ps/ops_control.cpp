// Control operators: exec if ifelse for repeat loop exit stop stopped quit
// forall.
//
// Every loop run counts as a step when its body counted none itself (an
// empty procedure, an operator run directly, a literal body): so `{} loop`
// and huge `{} repeat` counts still meet the step limit.
#include <cmath>

#include "ps/ops.h"
#include "util/text.h"

namespace zvx::eps {

namespace {

constexpr uint64_t kMaxForRuns = 50'000'000;
// Below this, a for loop's integer operands and every control value up to
// one increment past the limit are exact in a double.
constexpr int64_t kExactForBound = int64_t(1) << 51;

enum class LoopNext { Go, Done, Pass };

// Runs one pass of a loop body and tells the loop what to do next.
// `result` receives the Flow to return when the loop must stop.
LoopNext run_body(Interpreter& in, const PsObject& proc, Flow& result) {
  uint64_t before = in.steps;
  Flow f = exec_held(in, proc);
  if (f.kind == FlowKind::Exit) { result = {}; return LoopNext::Done; }
  if (!f.ok()) { result = std::move(f); return LoopNext::Pass; }
  if (in.steps == before) {
    Flow s = count_step(in);
    if (!s.ok()) { result = std::move(s); return LoopNext::Pass; }
  }
  return LoopNext::Go;
}

Flow op_exec(Interpreter& in) {
  PS_TRY(o, pop_any(in));
  return exec_object(in, std::move(o));
}

// What pop_proc accepts.
bool runnable(const PsObject& o) {
  return o.tag == Tag::ExecName || o.is_array_like() || o.tag == Tag::Operator || o.is_exec_string();
}

// The branch operators run at every turn of a recursion; with well-formed
// operands they take the branch straight off the stack and run it as held
// (the local copy keeps it alive), which saves handing it down by value.
// Anything else goes the general way, which raises the same errors in the
// same order.
// The general ways, out of line so that the branch taken straight off the
// stack sets up no frame for them.
[[gnu::noinline]] Flow if_general(Interpreter& in) {
  PS_TRY(proc, pop_proc(in));
  PS_TRY(cond, pop_bool(in));
  if (cond) return exec_object(in, std::move(proc));
  return {};
}

[[gnu::noinline]] Flow ifelse_general(Interpreter& in) {
  PS_TRY(p2, pop_proc(in));
  PS_TRY(p1, pop_proc(in));
  PS_TRY(cond, pop_bool(in));
  return exec_object(in, cond ? std::move(p1) : std::move(p2));
}

Flow op_if(Interpreter& in) {
  if (in.ostack.size() >= 2) {
    PsObject* top = in.ostack.end();
    if (runnable(top[-1]) && top[-2].tag == Tag::Boolean) {
      bool cond = top[-2].flag != 0;
      PsObject proc = std::move(top[-1]);
      in.ostack.pop_back();
      in.ostack.pop_back();
      if (cond) return exec_held(in, proc);
      return {};
    }
  }
  return if_general(in);
}

Flow op_ifelse(Interpreter& in) {
  if (in.ostack.size() >= 3) {
    PsObject* top = in.ostack.end();
    if (runnable(top[-1]) && runnable(top[-2]) && top[-3].tag == Tag::Boolean) {
      PsObject chosen = std::move(top[-3].flag ? top[-2] : top[-1]);
      in.ostack.pop_back();
      in.ostack.pop_back();
      in.ostack.pop_back();
      return exec_held(in, chosen);
    }
  }
  return ifelse_general(in);
}

Flow op_for(Interpreter& in) {
  PS_TRY(proc, pop_proc(in));
  PsObject vals[3];  // limit, increment, initial
  for (auto& v : vals) {
    if (in.ostack.empty()) return raise(PsError::stackunderflow);
    v = std::move(in.ostack.back());
    in.ostack.pop_back();
  }
  for (auto& v : vals)
    if (!v.is_number()) return raise(PsError::typecheck, "for");
  bool integer_mode = vals[0].tag == Tag::Integer && vals[1].tag == Tag::Integer && vals[2].tag == Tag::Integer;
  double limit = vals[0].as_double(), inc = vals[1].as_double(), control = vals[2].as_double();
  if (inc == 0) return raise(PsError::rangecheck, "for の増分が 0 です");
  uint64_t runs = 0;
  Flow result;
  if (integer_mode && std::abs(vals[0].u.i) <= kExactForBound && std::abs(vals[1].u.i) <= kExactForBound &&
      std::abs(vals[2].u.i) <= kExactForBound) {
    // Every control value the double below would hold is an exact integer
    // here, so counting in integers gives the same values and the same
    // end, without a conversion per run.
    int64_t lim = vals[0].u.i, step = vals[1].u.i, at = vals[2].u.i;
    while (step > 0 ? at <= lim : at >= lim) {
      push_object(in, PsObject::integer(at));
      if (run_body(in, proc, result) != LoopNext::Go) return result;
      at += step;
      if (++runs > kMaxForRuns) return fail("for ループが長すぎます");
    }
    return {};
  }
  while (inc > 0 ? control <= limit : control >= limit) {  // false on any NaN
    push_object(in, integer_mode ? PsObject::integer(saturate_to_i64(control)) : PsObject::real(control));
    if (run_body(in, proc, result) != LoopNext::Go) return result;
    control += inc;
    if (++runs > kMaxForRuns) return fail("for ループが長すぎます");
  }
  return {};
}

Flow op_repeat(Interpreter& in) {
  PS_TRY(proc, pop_proc(in));
  PS_TRY(n, pop_int(in));
  Flow result;
  for (int64_t i = 0; i < n; ++i)
    if (run_body(in, proc, result) != LoopNext::Go) return result;
  return {};
}

Flow op_loop(Interpreter& in) {
  PS_TRY(proc, pop_proc(in));
  Flow result;
  while (run_body(in, proc, result) == LoopNext::Go) {
  }
  return result;
}

Flow op_exit(Interpreter&) { return Flow::exit(); }
Flow op_stop(Interpreter&) { return Flow::stop(); }
Flow op_quit(Interpreter&) { return Flow::quit(); }

Flow op_stopped(Interpreter& in) {
  PS_TRY(proc, pop_proc(in));
  size_t depth = std::max<size_t>(in.dstack.size(), 3);
  Flow f = exec_object(in, std::move(proc));
  switch (f.kind) {
    case FlowKind::Continue:
      push_object(in, PsObject::boolean(false));
      return {};
    case FlowKind::Exit: case FlowKind::Quit:
      return f;
    case FlowKind::Stop: case FlowKind::Error:
      if (in.dstack.size() > depth) in.dstack.resize(depth);
      push_object(in, PsObject::boolean(true));
      return {};
  }
  return {};
}

Flow op_forall(Interpreter& in) {
  PS_TRY(proc, pop_proc(in));
  PS_TRY(container, pop_any(in));
  Flow result;
  switch (container.tag) {
    case Tag::Array: case Tag::Procedure: {
      std::vector<PsObject> snapshot = container.elems();
      for (auto& e : snapshot) {
        push_object(in, std::move(e));
        if (run_body(in, proc, result) != LoopNext::Go) return result;
      }
      return {};
    }
    case Tag::String: {
      std::string snapshot = container.bytes();
      for (unsigned char c : snapshot) {
        push_object(in, PsObject::integer(c));
        if (run_body(in, proc, result) != LoopNext::Go) return result;
      }
      return {};
    }
    case Tag::Dict: {
      std::vector<std::pair<DictKey, PsObject>> snapshot = container.dict().map.entries();
      for (auto& [k, v] : snapshot) {
        push_object(in, key_name(k));
        push_object(in, std::move(v));
        if (run_body(in, proc, result) != LoopNext::Go) return result;
      }
      return {};
    }
    default:
      return raise(PsError::typecheck, std::string("forall（") + type_name(container) + "）");
  }
}

constexpr OperatorEntry kRows[] = {
    {"exec", op_exec}, {"if", op_if}, {"ifelse", op_ifelse}, {"for", op_for},
    {"repeat", op_repeat}, {"loop", op_loop}, {"exit", op_exit}, {"stop", op_stop},
    {"stopped", op_stopped}, {"quit", op_quit}, {"forall", op_forall},
};

}  // namespace

std::span<const OperatorEntry> ops_control() { return kRows; }

}  // namespace zvx::eps
