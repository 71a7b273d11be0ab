// The PostScript machine: stacks, limits, the execution loop and the
// control-flow results every operator returns.
//
// Invariants:
// - The dictionary stack never holds fewer than three entries (systemdict,
//   globaldict, userdict); the top one is the current dictionary.
// - Every execution step (object token, procedure element) adds one to
//   `steps` and is refused once steps pass `step_limit`; the operand stack
//   may outgrow `ostack_limit` inside one operator, the next step fails;
//   so may the canvas's SVG text and graphics data outgrow their limits.
// - Up to `step_gate` steps, every limit is known to hold, so a step tests
//   only its count against the gate. Whatever may break a limit lowers the
//   gate to 0: the operand stack growing past its limit, a charge taking the
//   heap over budget, a drawing operator leaving the canvas over a limit,
//   and run_program (the driver may have changed a limit). The next step
//   then tests every limit, as the execution loop defines them, and raises
//   the gate again to `step_limit` once they all hold.
// - Native recursion is bounded: every nested exec_object and every
//   entered procedure frame adds one to `depth`, which may not pass
//   kMaxNesting (lexer.h).
// - Failures are Flow values, never exceptions; operands already taken
//   when an operator fails stay taken.
// - The dictionary stack changes only through DictStack, which tells the
//   names' look-up caches (atom.h) that their answers may be stale.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii85/ascii85.h"  // memory_limit_text
#include "ps/canvas.h"
#include "ps/operand_stack.h"
#include "ps/value.h"

namespace zvx::eps {

inline constexpr uint64_t kDefaultStepLimit = 20'000'000;
inline constexpr uint64_t kOperandStackLimit = 200'000;
// Dictionaries on the dictionary stack, the three base ones included. Name
// look-ups walk the stack, so `{ 1 dict begin } loop` would slow every step
// down without bound long before the step limit ends it.
inline constexpr size_t kDictStackLimit = 250;
inline constexpr uint64_t kInitialRandomState = 625341585;  // 0x2545F491
// Bytes of strings, arrays, dictionaries and filter output one conversion
// may hold at a time.
inline constexpr size_t kDefaultMemoryLimit = size_t(512) << 20;

// ---- control flow and errors ------------------------------------------------

enum class FlowKind : uint8_t { Continue, Exit, Stop, Quit, Error };

// Every operator returns one, so it is kept to two words: the error text
// lives in its own block, made only when there is an error.
struct Flow {
  FlowKind kind = FlowKind::Continue;
  std::unique_ptr<std::string> error;  // Error only
  bool ok() const { return kind == FlowKind::Continue; }
  std::string& text() const { return *error; }  // Error only
  static Flow exit() { return {FlowKind::Exit, {}}; }
  static Flow stop() { return {FlowKind::Stop, {}}; }
  static Flow quit() { return {FlowKind::Quit, {}}; }
};

// The PostScript error names that texts begin with.
enum class PsError : uint8_t {
  stackunderflow, stackoverflow, typecheck, rangecheck, undefined, undefinedresult,
  dictstackunderflow, unmatchedmark, nocurrentpoint, limitcheck, VMerror,
};
const char* error_name(PsError e);

// The one raise point: every error Flow is made here.
Flow fail(std::string text);
// "name" or "name: detail".
Flow raise(PsError e);
Flow raise(PsError e, std::string_view detail);
// "未対応: what" — features the interpreter does not implement.
Flow unsupported(std::string_view what);

// A typed pop's result: the value, or the error Flow.
template <class T>
struct Popped {
  T value{};
  Flow flow;
  bool ok() const { return flow.ok(); }
};

// Takes a typed pop or returns its error from the enclosing handler.
#define PS_TRY(var, expr)                        \
  auto var##_popped = (expr);                    \
  if (!var##_popped.ok()) return std::move(var##_popped.flow); \
  auto var = std::move(var##_popped.value)

#define PS_CHECK(expr)                 \
  do {                                 \
    Flow ps_check_flow_ = (expr);      \
    if (!ps_check_flow_.ok()) return ps_check_flow_; \
  } while (0)

// ---- the interpreter ------------------------------------------------------------

struct InputSource {
  std::shared_ptr<const std::string> bytes;
  size_t pos = 0;
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes->data()); }
  size_t size() const { return bytes->size(); }
};

// The dictionary stack: the vector of dictionary objects, bottom first,
// that invalidates cached name look-ups on every change.
// It also keeps each dictionary's `stacked` count.
class DictStack {
 public:
  DictStack() = default;
  DictStack(const DictStack&) = delete;
  DictStack& operator=(const DictStack&) = delete;
  ~DictStack() { clear(); }

  size_t size() const { return v_.size(); }
  const PsObject& operator[](size_t i) const { return v_[i]; }
  const PsObject& back() const { return v_.back(); }
  void push_back(PsObject d) {
    ++d.dict().stacked;
    v_.push_back(std::move(d));
    invalidate_lookups();
  }
  void pop_back() {
    --v_.back().dict().stacked;
    v_.pop_back();
    invalidate_lookups();
  }
  // Only ever cuts the stack.
  void resize(size_t n) {
    while (v_.size() > n) pop_back();
  }
  void clear() { resize(0); }
  DictStack& operator=(std::vector<PsObject> v) {
    clear();
    for (PsObject& d : v) push_back(std::move(d));
    return *this;
  }

 private:
  std::vector<PsObject> v_;
};

// A procedure that the execution loop entered from another and has not
// finished (interp.cpp): where the one that entered it goes on, and the
// object that keeps the entered procedure's elements alive.
struct ProcFrame {
  const PsObject* resume = nullptr;
  const PsObject* resume_end = nullptr;
  ArrayStore* held = nullptr;               // one reference
  const OperatorEntry* named_by = nullptr;  // if or ifelse, which chose it
};

class Interpreter {
 public:
  explicit Interpreter(SvgCanvas canvas = {});
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  SvgCanvas canvas;                  // graphics layer state; first member
  Heap heap;                         // every object this machine makes
  OperandStack ostack;               // operand stack, bottom first
  DictStack dstack;                  // dictionary objects, bottom first
  std::vector<InputSource> input;    // the top one is what currentfile reads
  PsObject systemdict, globaldict, userdict;
  uint64_t steps = 0;
  uint64_t step_limit = kDefaultStepLimit;
  uint64_t step_gate = 0;            // see above; at most step_limit
  uint64_t ostack_limit = kOperandStackLimit;
  uint64_t random_state = kInitialRandomState;
  uint32_t depth = 0;                // nesting of exec_object and frames
  // Entered procedures, innermost last: one level of `depth` each, so
  // never more than kMaxNesting.
  std::unique_ptr<ProcFrame[]> frames;
  ProcFrame* frame_top = nullptr;    // the first free frame
  // Whether the canvas was over one of its limits when a drawing operator
  // last returned. Only those operators change the canvas, so the step
  // check reads this instead of measuring the canvas on every step.
  bool canvas_over_limit = false;

  // True when `bytes` more fit the memory budget.
  bool fits(size_t bytes) const { return heap.fits(bytes); }
  // Bytes still free under the budget (for decoder output limits).
  size_t memory_left() const { return heap.live_bytes >= heap.limit ? 0 : heap.limit - heap.live_bytes; }
  PsDict& current_dict() const { return dstack.back().dict(); }
};

using Interp = Interpreter;

struct RunOutcome {
  bool ok = true;
  std::string error;  // when !ok
};

// Runs program text to its end, through one new input source.
RunOutcome run_program(Interpreter& in, std::string_view program);
// Token loop over the top input source.
Flow run_input(Interpreter& in);
Flow exec_object(Interpreter& in, PsObject obj);
// exec_object for an object the caller keeps alive meanwhile (a loop's
// body): a procedure runs without taking a reference of its own.
Flow exec_held(Interpreter& in, const PsObject& obj);
// Runs the operator; an error text gets the operator's name appended.
Flow call_operator(Interpreter& in, const OperatorEntry& row);

// Counts one step and tests the limits (the work of the loop before each
// object token or procedure element).
Flow count_step(Interpreter& in);
inline bool canvas_within_limits(const SvgCanvas& c) {
  return c.output_size() <= c.output_limit && c.memory_in_use() <= c.memory_limit;
}
// Tests every limit for the step just counted; raises the gate when they hold.
bool step_recheck(Interpreter& in);
inline bool step_ok(Interpreter& in) { return ++in.steps <= in.step_gate || step_recheck(in); }
Flow step_failure(Interpreter& in);

// The value in the topmost dictionary that has the key, or null. The atom
// form answers from the atom's cache while nothing has changed.
const PsObject* find_name_uncached(const Interpreter& in, NameText* key);
inline const PsObject* find_name(const Interpreter& in, NameText* key) {
  if (key->epoch == lookup_epoch() && key->owner == &in) return key->cached;
  return find_name_uncached(in, key);
}
const PsObject* find_name(const Interpreter& in, const DictKey& key);
const PsObject* find_name(const Interpreter& in, std::string_view key);
std::optional<PsObject> lookup_name(const Interpreter& in, std::string_view key);
void define_name(Interpreter& in, const DictKey& key, PsObject value);
inline void define_name(Interpreter& in, std::string_view key, PsObject value) {
  define_name(in, DictKey::of_text(key), std::move(value));
}

// Replaces, in place, names that systemdict and the dictionary stack both
// bind to operators. Terminates on procedures that contain themselves.
void bind_procedure(Interpreter& in, const PsObject& proc);

// Executes a file object's filter chain and then the decoded program.
Flow exec_file(Interpreter& in, const PsObject& file);

// Pushes a byte sequence as a new input source, runs it and pops it.
Flow run_bytes(Interpreter& in, std::shared_ptr<const std::string> bytes);

// ---- stack access and typed pops --------------------------------------------------

inline void push_object(Interpreter& in, PsObject o) { in.ostack.push_back(std::move(o)); }

Popped<PsObject> pop_any(Interpreter& in);
Popped<double> pop_number(Interpreter& in);
Popped<int64_t> pop_int(Interpreter& in);
Popped<bool> pop_bool(Interpreter& in);
Popped<PsObject> pop_string(Interpreter& in);
Popped<PsObject> pop_array(Interpreter& in);
Popped<PsObject> pop_proc(Interpreter& in);
Popped<PsObject> pop_dict(Interpreter& in);
Popped<DictKey> pop_key(Interpreter& in);

enum class Compare : uint8_t { Less, LessEqual, Greater, GreaterEqual };
Flow compare_objects(Interpreter& in, Compare pred);

// The integer of a finite real (truncated, saturated); nothing for the rest.
std::optional<int64_t> real_integer_like(const PsObject& o);
// The integer of an integer or finite real (truncated, saturated).
// Inline on purpose: an optional returned from a call is written to memory
// a byte and a word at a time and read back whole, which stalls every get
// and put for the store to reach the load.
inline std::optional<int64_t> integer_like(const PsObject& o) {
  if (o.tag == Tag::Integer) [[likely]] return o.u.i;
  return real_integer_like(o);
}

}  // namespace zvx::eps
