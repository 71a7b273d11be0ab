// The execution loop, the limits, name look-up, binding and the typed pops.
//
// A procedure's loop enters the procedures it calls by name and the
// branches of if and ifelse in frames of its own (exec_procedure); the rest
// nests in native calls (there is no execution stack object), so every
// nested exec_object passes through DepthGuard, and every frame counts as
// one such level: kMaxNesting bounds the native stack whatever the program
// does. Binding walks procedures with an
// explicit work list and a visited set, so self-containing procedures end.
#include "ps/interp.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_set>

#include "ps/lexer.h"
#include "ps/ops.h"
#include "util/text.h"

namespace zvx::eps {

// ==== errors =================================================================

const char* error_name(PsError e) {
  switch (e) {
    case PsError::stackunderflow: return "stackunderflow";
    case PsError::stackoverflow: return "stackoverflow";
    case PsError::typecheck: return "typecheck";
    case PsError::rangecheck: return "rangecheck";
    case PsError::undefined: return "undefined";
    case PsError::undefinedresult: return "undefinedresult";
    case PsError::dictstackunderflow: return "dictstackunderflow";
    case PsError::unmatchedmark: return "unmatchedmark";
    case PsError::nocurrentpoint: return "nocurrentpoint";
    case PsError::limitcheck: return "limitcheck";
    case PsError::VMerror: return "VMerror";
  }
  return "error";
}

Flow fail(std::string text) { return {FlowKind::Error, std::make_unique<std::string>(std::move(text))}; }

Flow raise(PsError e) { return fail(error_name(e)); }

Flow raise(PsError e, std::string_view detail) {
  std::string t = error_name(e);
  t += ": ";
  t += detail;
  return fail(std::move(t));
}

Flow unsupported(std::string_view what) { return fail("未対応: " + std::string(what)); }

// ==== construction ============================================================

Interpreter::Interpreter(SvgCanvas c) : canvas(std::move(c)) {
  HeapScope scope(heap);
  heap.limit = kDefaultMemoryLimit;
  ostack.reserve(256);
  systemdict = new_dict_object();
  globaldict = new_dict_object();
  userdict = new_dict_object();
  PsDict& sd = systemdict.dict();
  for (const OperatorEntry& row : operator_table()) dict_insert(sd, row.name, PsObject::op(&row));
  // Prologues test `systemdict /languagelevel get 2 ge`, which needs a
  // number there (Ghostscript keeps the integer); executed, the integer
  // pushes itself, which is what the operator does.
  dict_insert(sd, "languagelevel", PsObject::integer(3));
  dict_insert(sd, "true", PsObject::boolean(true));
  dict_insert(sd, "false", PsObject::boolean(false));
  dict_insert(sd, "null", PsObject::null());
  dict_insert(sd, "globaldict", globaldict);
  dict_insert(sd, "userdict", userdict);
  dict_insert(sd, "shareddict", globaldict);
  for (const char* name : {"statusdict", "FontDirectory", "$error", "errordict", "GlobalFontDirectory"})
    dict_insert(sd, name, new_dict_object());
  for (const char* name : {"StandardEncoding", "ISOLatin1Encoding"})
    dict_insert(sd, name, new_array_object(repeat_object(PsObject::name(".notdef", false), 256)));
  dict_insert(sd, "systemdict", systemdict);
  dstack = {systemdict, globaldict, userdict};
  ostack.set_trip(&step_gate);
  frames = std::make_unique<ProcFrame[]>(kMaxNesting);
  frame_top = frames.get();
  heap.trip = &step_gate;
}

Interpreter::~Interpreter() {
  HeapScope scope(heap);
  // Frames left by a run that an exception ended.
  for (ProcFrame* f = frames.get(); f != frame_top; ++f) release(f->held);
  ostack.clear();
  dstack.clear();
  input.clear();
  systemdict = PsObject();
  globaldict = PsObject();
  userdict = PsObject();
  // systemdict refers to itself; the heap frees such cycles when it goes.
}

// ==== limits ===================================================================

Flow step_failure(Interpreter& in) {
  if (in.steps > in.step_limit)
    return fail("実行ステップが上限（" + std::to_string(in.step_limit) + "）を超えました");
  if (in.ostack.size() > in.ostack_limit) return raise(PsError::stackoverflow);
  if (in.canvas.output_size() > in.canvas.output_limit)
    return raise(PsError::limitcheck, "SVG の出力が上限（" + std::to_string(in.canvas.output_limit) + " バイト）を超えました");
  if (in.canvas.memory_in_use() > in.canvas.memory_limit)
    return raise(PsError::limitcheck, "描画データが上限（" + std::to_string(in.canvas.memory_limit) + " バイト）を超えました");
  return fail(memory_limit_text(in.heap.limit));
}

bool step_recheck(Interpreter& in) {
  const bool ok = in.steps <= in.step_limit && in.ostack.size() <= in.ostack_limit && !in.heap.over_budget() &&
                  (!in.canvas_over_limit || canvas_within_limits(in.canvas));
  if (!ok) {
    in.step_gate = 0;  // every step fails, or tests again, until it holds
    return false;
  }
  // A canvas left over a limit is measured at every step while the flag
  // stands, as before the gate.
  in.step_gate = in.canvas_over_limit ? 0 : in.step_limit;
  in.ostack.arm(size_t(std::min<uint64_t>(in.ostack_limit, SIZE_MAX - 1)));
  return true;
}

Flow count_step(Interpreter& in) {
  if (step_ok(in)) return {};
  return step_failure(in);
}

namespace {

// An error text ends with the name of the operator that raised it.
void name_operator(Flow& f, const OperatorEntry& row) {
  if (f.text().find('[') == std::string::npos) {
    f.text() += " [";
    f.text() += row.name;
    f.text() += ']';
  }
}

// call_operator for the loops of this file, inlined there.
inline Flow run_operator(Interpreter& in, const OperatorEntry& row) {
  Flow f = row.fn(in);
  if (row.draws) {
    in.canvas_over_limit = !canvas_within_limits(in.canvas);
    if (in.canvas_over_limit) in.step_gate = 0;
  }
  if (f.kind == FlowKind::Error) [[unlikely]] name_operator(f, row);
  return f;
}

struct DepthGuard {
  Interpreter& in;
  bool ok;
  explicit DepthGuard(Interpreter& i) : in(i), ok(++i.depth <= kMaxNesting) {}
  ~DepthGuard() { --in.depth; }
};

// Executes the value found under an executable name.
// Takes its own copy, which it hands on: one reference per call, not two.
Flow exec_value(Interpreter& in, PsObject value) {
  switch (value.tag) {
    case Tag::Operator: return run_operator(in, value.op());
    case Tag::ExecName: case Tag::Procedure: return exec_object(in, std::move(value));
    // A file made by filter or currentfile is literal, as in PostScript: a
    // name bound to one (a data source kept for an image) pushes it; cvx
    // makes it run when its name is executed.
    case Tag::String: case Tag::File:
      if (value.flag) return exec_object(in, std::move(value));
      [[fallthrough]];
    default:
      push_object(in, std::move(value));
      return {};
  }
}

// Whether executing the object pushes a copy of it and does nothing else.
inline bool pushes_itself(const PsObject& o) {
  // By masks of tags, without branches: every name look-up asks.
  constexpr uint32_t never = 1u << unsigned(Tag::ExecName) | 1u << unsigned(Tag::Procedure) |
                             1u << unsigned(Tag::Operator);
  constexpr uint32_t unless_executable = 1u << unsigned(Tag::String) | 1u << unsigned(Tag::File);
  const uint32_t bit = 1u << unsigned(o.tag);
  return !(bit & never) && !((bit & unless_executable) && o.flag);
}

// The operators of PostScript (levels 1 to 3), sorted. A program that runs
// one the table lacks uses a feature this interpreter does not implement,
// which is told as such rather than as a name the file forgot to define.
constexpr std::string_view kPostScriptOperators[] = {
    "abs", "add", "aload", "anchorsearch", "and", "arc", "arcn", "arct", "arcto", "array", "ashow", "astore",
    "atan", "awidthshow", "begin", "bind", "bitshift", "bytesavailable", "cachestatus", "ceiling", "charpath",
    "clear", "cleardictstack", "cleartomark", "clip", "clippath", "cliprestore", "clipsave", "closefile",
    "closepath", "colorimage", "composefont", "concat", "concatmatrix", "copy", "copypage", "cos", "count",
    "countdictstack", "countexecstack", "counttomark", "cshow", "currentblackgeneration",
    "currentcacheparams", "currentcmykcolor", "currentcolor", "currentcolorrendering", "currentcolorscreen",
    "currentcolorspace", "currentcolortransfer", "currentdash", "currentdevparams", "currentdict",
    "currentfile", "currentflat", "currentfont", "currentglobal", "currentgray", "currentgstate",
    "currenthalftone", "currenthsbcolor", "currentlinecap", "currentlinejoin", "currentlinewidth",
    "currentmatrix", "currentmiterlimit", "currentobjectformat", "currentoverprint", "currentpacking",
    "currentpagedevice", "currentpoint", "currentrgbcolor", "currentscreen", "currentshared",
    "currentsmoothness", "currentstrokeadjust", "currentsystemparams", "currenttransfer", "currenttrapparams",
    "currentundercolorremoval", "currentuserparams", "curveto", "cvi", "cvlit", "cvn", "cvr", "cvrs", "cvs",
    "cvx", "def", "defaultmatrix", "definefont", "defineresource", "defineuserobject", "deletefile", "dict",
    "dictstack", "div", "dtransform", "dup", "echo", "eexec", "end", "eoclip", "eofill", "eoviewclip", "eq",
    "erasepage", "exch", "exec", "execform", "execstack", "execuserobject", "executeonly", "executive",
    "exit", "exp", "file", "filenameforall", "fileposition", "fill", "filter", "findcolorrendering",
    "findencoding", "findfont", "findresource", "flattenpath", "floor", "flush", "flushfile", "for", "forall",
    "gcheck", "ge", "get", "getinterval", "glyphshow", "grestore", "grestoreall", "gsave", "gstate", "gt",
    "identmatrix", "idiv", "idtransform", "if", "ifelse", "image", "imagemask", "index", "ineofill", "infill",
    "initclip", "initgraphics", "initmatrix", "initviewclip", "instroke", "inueofill", "inufill", "inustroke",
    "invertmatrix", "itransform", "known", "kshow", "languagelevel", "le", "length", "lineto", "ln", "load",
    "log", "loop", "lt", "makefont", "makepattern", "mark", "matrix", "maxlength", "mod", "moveto", "mul",
    "ne", "neg", "newpath", "noaccess", "not", "nulldevice", "or", "packedarray", "pathbbox", "pathforall",
    "pop", "print", "printobject", "product", "prompt", "pstack", "put", "putinterval", "quit", "rand",
    "rcheck", "rcurveto", "read", "readhexstring", "readline", "readonly", "readstring", "realtime",
    "rectclip", "rectfill", "rectstroke", "rectviewclip", "renamefile", "repeat", "resetfile",
    "resourceforall", "resourcestatus", "restore", "reversepath", "revision", "rlineto", "rmoveto", "roll",
    "rootfont", "rotate", "round", "rrand", "run", "save", "scale", "scalefont", "scheck", "search",
    "selectfont", "serialnumber", "setbbox", "setblackgeneration", "setcachedevice", "setcachedevice2",
    "setcachelimit", "setcacheparams", "setcharwidth", "setcmykcolor", "setcolor", "setcolorrendering",
    "setcolorscreen", "setcolorspace", "setcolortransfer", "setdash", "setdevparams", "setfileposition",
    "setflat", "setfont", "setglobal", "setgray", "setgstate", "sethalftone", "sethsbcolor", "setlinecap",
    "setlinejoin", "setlinewidth", "setmatrix", "setmiterlimit", "setobjectformat", "setoverprint",
    "setpacking", "setpagedevice", "setpattern", "setrgbcolor", "setscreen", "setshared", "setsmoothness",
    "setstrokeadjust", "setsystemparams", "settransfer", "settrapparams", "settrapzone", "setucacheparams",
    "setundercolorremoval", "setuserparams", "setvmthreshold", "shfill", "show", "showpage", "sin", "sqrt",
    "srand", "stack", "start", "startjob", "status", "stop", "stopped", "store", "string", "stringwidth",
    "stroke", "strokepath", "sub", "token", "transform", "translate", "truncate", "type", "uappend", "ucache",
    "ucachestatus", "ueofill", "ufill", "undef", "undefinefont", "undefineresource", "undefineuserobject",
    "upath", "usertime", "ustroke", "ustrokepath", "version", "viewclip", "viewclippath", "vmreclaim",
    "vmstatus", "wcheck", "where", "widthshow", "write", "writehexstring", "writeobject", "writestring",
    "xcheck", "xor", "xshow", "xyshow", "yshow",
};

[[gnu::cold]] Flow undefined_name(const std::string& name) {
  if (std::binary_search(std::begin(kPostScriptOperators), std::end(kPostScriptOperators), std::string_view(name)))
    return unsupported(name + " 演算子");
  return raise(PsError::undefined, name);
}

// exec_name once the look-up has answered `v` (null: defined nowhere).
Flow exec_found(Interpreter& in, const PsObject& name, const PsObject* v) {
  if (!v) [[unlikely]] return undefined_name(name.name_text());
  if (v->tag == Tag::Operator) return run_operator(in, v->op());
  // Copy before running: the program may redefine the name meanwhile.
  // A procedure (every call of a recursion) runs from the copy as held,
  // without passing it down by value.
  if (v->tag == Tag::Procedure) {
    PsObject proc(*v);
    return exec_held(in, proc);
  }
  return exec_value(in, PsObject(*v));
}

Flow exec_name(Interpreter& in, const PsObject& name) {
  return exec_found(in, name, find_name(in, name.name_atom()));
}

Flow exec_procedure(Interpreter& in, const PsObject& proc);

// Enters the procedure of `held` (one reference, handed over) one level
// down from the procedure at [at, last), which goes on where `at` points
// once it is done; false (the reference still the caller's) when that would
// nest too deep. `named_by`: the operator that chose it (if, ifelse), after
// which an error leaving it is named.
[[gnu::always_inline]] inline bool enter_frame(Interpreter& in, ArrayStore* held, const OperatorEntry* named_by,
                                               const PsObject*& at, const PsObject*& last) {
  if (++in.depth > kMaxNesting) [[unlikely]] {
    --in.depth;
    return false;
  }
  ProcFrame* f = in.frame_top++;
  assert(f < in.frames.get() + kMaxNesting);  // one level of depth each
  f->resume = at;
  f->resume_end = last;
  f->held = held;
  f->named_by = named_by;
  at = held->elems.data();
  last = at + held->elems.size();
  return true;
}

inline void drop_store(ArrayStore* a) {
  if (a->refs > 1) --a->refs;
  else release(a);
}

// Leaves the innermost entered procedure for the one that entered it.
[[gnu::always_inline]] inline void leave_frame(Interpreter& in, const PsObject*& at, const PsObject*& last) {
  ProcFrame* f = --in.frame_top;
  at = f->resume;
  last = f->resume_end;
  drop_store(f->held);
  --in.depth;
}

// Two integers on top: the lower one takes `r(a, b)` where it lies, the
// upper one goes. False (the stack untouched) for other operands or when
// r fails (an integer overflow: the handler then answers with a real).
template <class R>
[[gnu::always_inline]] inline bool integer_pair(OperandStack& s, R r) {
  PsObject* const top = s.end();
  if (s.size() < 2 || top[-1].tag != Tag::Integer || top[-2].tag != Tag::Integer) return false;
  if (!r(top[-2], top[-2].u.i, top[-1].u.i)) return false;
  s.drop_plain();
  return true;
}

inline void set_boolean(PsObject& o, bool b) {
  // Only ever over an integer, which holds no storage.
  o.tag = Tag::Boolean;
  o.flag = b;
  o.u.i = 0;
}

template <class P>
[[gnu::always_inline]] inline bool integer_test(OperandStack& s, P p) {
  return integer_pair(s, [p](PsObject& lower, int64_t a, int64_t b) {
    set_boolean(lower, p(a, b));
    return true;
  });
}

// The if or ifelse that `o` is or names now, or null.
inline const OperatorEntry* branch_operator(const Interpreter& in, const PsObject& o) {
  const PsObject* v = &o;
  if (o.tag == Tag::ExecName && !(v = find_name(in, o.name_atom()))) return nullptr;
  if (v->tag != Tag::Operator) return nullptr;
  const InlineOp op = v->u.op->inline_op;
  return op == InlineOp::If || op == InlineOp::Ifelse ? v->u.op : nullptr;
}

// Runs the procedure and every procedure it enters: those found under a
// name and the branches of if and ifelse. They nest in frames of the
// interpreter (ProcFrame), not in native calls; each counts one level of
// depth as a call would, so the nesting limit, the step counts and the
// error texts are those of running each in a call of its own.
//
// Besides those two, the operators that a loop or a recursion runs most
// are done here on the operands they are quick for (integers, enough
// entries); anything else goes to the operator's handler.
Flow exec_procedure(Interpreter& in, const PsObject& proc) {
  // Each level's storage is kept alive by its object (`proc` the first, a
  // frame's `held` the others), and an array's elements never move while
  // it lives (value.h), so they are read in place: the program may change
  // an element meanwhile, never where they are or how many.
  ProcFrame* const base = in.frame_top;
  OperandStack& s = in.ostack;
  const PsObject* at = proc.u.arr->elems.data();
  const PsObject* last = at + proc.u.arr->elems.size();
  Flow out;
  for (;;) {
    if (at == last) {
      if (in.frame_top == base) return {};
      leave_frame(in, at, last);
      continue;
    }
    if (!step_ok(in)) [[unlikely]] {
      out = step_failure(in);
      goto failed;
    }
    {
      const PsObject& e = *at++;
      const OperatorEntry* row;
      if (e.tag == Tag::Operator) {
        row = e.u.op;
      } else if (e.tag == Tag::ExecName) {
        // Operators, procedures and plain values (nearly all of what names
        // stand for) are done here; the rest takes the general call.
        const PsObject* v = find_name(in, e.name_atom());
        if (v && v->tag == Tag::Operator) {
          row = v->u.op;
        } else if (v && v->tag == Tag::Procedure) {
          // Run from a reference of its own: the program may redefine the
          // name meanwhile.
          ArrayStore* callee = v->u.arr;
          retain(callee);
          if (!enter_frame(in, callee, nullptr, at, last)) [[unlikely]] {
            drop_store(callee);
            out = fail(nesting_limit_text());
            goto failed;
          }
          continue;
        } else {
          if (v && pushes_itself(*v)) [[likely]] {
            s.push_copy(*v);
          } else {
            Flow f = exec_found(in, e, v);
            if (!f.ok()) [[unlikely]] {
              out = std::move(f);
              goto failed;
            }
          }
          continue;
        }
      } else {
        if (e.tag == Tag::Procedure && !s.empty() && s.end()[-1].tag == Tag::Boolean) {
          // `b {A} if` or `b {A} {B} ifelse` as written in a procedure:
          // the chosen branch is entered at once, without pushing the
          // procedures and taking them off again. Only where every limit
          // is known to hold over the steps skipped (the stack as long as
          // the pushes would have made it), so that those steps could not
          // have failed; they are counted all the same.
          const OperatorEntry* branch = nullptr;
          const PsObject* alternative = nullptr;
          if (at != last && (branch = branch_operator(in, at[0])) && branch->inline_op == InlineOp::If) {
          } else if (last - at >= 2 && at[0].tag == Tag::Procedure && (branch = branch_operator(in, at[1])) &&
                     branch->inline_op == InlineOp::Ifelse) {
            alternative = &at[0];
          } else {
            branch = nullptr;
          }
          const uint64_t skipped = alternative ? 2 : 1;
          if (branch && in.steps + skipped <= in.step_gate && s.size() + skipped <= in.ostack_limit) {
            in.steps += skipped;
            at += skipped;
            const bool cond = s.end()[-1].flag != 0;
            s.drop_plain();
            const PsObject* chosen = cond ? &e : alternative;
            // An empty branch (a recursion's base case, often) counts no step.
            if (!chosen || chosen->u.arr->elems.empty()) continue;
            ArrayStore* held = chosen->u.arr;
            retain(held);
            if (!enter_frame(in, held, branch, at, last)) [[unlikely]] {
              drop_store(held);
              out = fail(nesting_limit_text());
              name_operator(out, *branch);
              goto failed;
            }
            continue;
          }
        }
        s.push_copy(e);
        continue;
      }

      // An operator, as an element or under a name.
      PsObject* const top = s.end();
      switch (row->inline_op) {
        case InlineOp::None: break;
        case InlineOp::Pop:
          if (s.empty()) break;
          s.pop_back();
          continue;
        case InlineOp::Dup:
          if (s.empty()) break;
          s.dup_top();
          continue;
        case InlineOp::Exch:
          if (s.size() < 2) break;
          top[-1].swap(top[-2]);
          continue;
        case InlineOp::Index: {
          if (s.empty() || top[-1].tag != Tag::Integer) break;
          const int64_t k = top[-1].u.i;
          if (k < 0 || uint64_t(k) >= s.size() - 1) break;
          // Over the integer, which holds nothing to release.
          ::new (static_cast<void*>(&top[-1])) PsObject(top[-2 - k]);
          continue;
        }
        case InlineOp::Add:
          if (integer_pair(s, [](PsObject& lower, int64_t a, int64_t b) {
                return !__builtin_add_overflow(a, b, &lower.u.i);
              }))
            continue;
          break;
        case InlineOp::Sub:
          if (integer_pair(s, [](PsObject& lower, int64_t a, int64_t b) {
                return !__builtin_sub_overflow(a, b, &lower.u.i);
              }))
            continue;
          break;
        case InlineOp::Eq: if (integer_test(s, [](int64_t a, int64_t b) { return a == b; })) continue; break;
        case InlineOp::Ne: if (integer_test(s, [](int64_t a, int64_t b) { return a != b; })) continue; break;
        case InlineOp::Lt: if (integer_test(s, [](int64_t a, int64_t b) { return a < b; })) continue; break;
        case InlineOp::Le: if (integer_test(s, [](int64_t a, int64_t b) { return a <= b; })) continue; break;
        case InlineOp::Gt: if (integer_test(s, [](int64_t a, int64_t b) { return a > b; })) continue; break;
        case InlineOp::Ge: if (integer_test(s, [](int64_t a, int64_t b) { return a >= b; })) continue; break;
        case InlineOp::If: case InlineOp::Ifelse: {
          // A boolean and procedures: the branch is entered from here; an
          // error in it is named after the operator as the handler's would be.
          const bool two = row->inline_op == InlineOp::Ifelse;
          const size_t need = two ? 3 : 2;
          if (s.size() < need || top[-1].tag != Tag::Procedure || top[-int(need)].tag != Tag::Boolean ||
              (two && top[-2].tag != Tag::Procedure))
            break;
          const bool cond = top[-int(need)].flag != 0;
          // The chosen branch's reference moves to its frame; the other
          // goes; the boolean holds nothing.
          ArrayStore* chosen = nullptr;
          if (two) {
            chosen = (cond ? top[-2] : top[-1]).u.arr;
            drop_store((cond ? top[-1] : top[-2]).u.arr);
          } else if (cond) {
            chosen = top[-1].u.arr;
          } else {
            drop_store(top[-1].u.arr);
          }
          s.forget(need);
          // An empty branch (a recursion's base case, often) counts no step.
          if (!chosen) continue;
          if (chosen->elems.empty()) {
            drop_store(chosen);
            continue;
          }
          if (!enter_frame(in, chosen, row, at, last)) [[unlikely]] {
            drop_store(chosen);
            out = fail(nesting_limit_text());
            name_operator(out, *row);
            goto failed;
          }
          continue;
        }
      }
      Flow f = run_operator(in, *row);
      if (!f.ok()) [[unlikely]] {
        out = std::move(f);
        goto failed;
      }
    }
  }
failed:
  // A result other than Continue leaves every level entered here.
  while (in.frame_top != base) {
    ProcFrame* f = --in.frame_top;
    if (f->named_by && out.kind == FlowKind::Error) name_operator(out, *f->named_by);
    drop_store(f->held);
    --in.depth;
  }
  return out;
}

}  // namespace

// ==== execution ==================================================================

Flow call_operator(Interpreter& in, const OperatorEntry& row) { return run_operator(in, row); }

Flow exec_held(Interpreter& in, const PsObject& obj) {
  if (obj.tag != Tag::Procedure) return exec_object(in, obj);
  DepthGuard guard(in);
  if (!guard.ok) return fail(nesting_limit_text());
  return exec_procedure(in, obj);
}

Flow exec_object(Interpreter& in, PsObject obj) {
  DepthGuard guard(in);
  if (!guard.ok) return fail(nesting_limit_text());
  switch (obj.tag) {
    case Tag::ExecName: return exec_name(in, obj);
    case Tag::Procedure: return exec_procedure(in, obj);
    case Tag::Operator: return run_operator(in, obj.op());
    case Tag::File: return exec_file(in, obj);
    case Tag::String:
      if (obj.flag) {
        if (!in.fits(obj.bytes().size())) return fail(memory_limit_text(in.heap.limit));
        return run_bytes(in, std::make_shared<const std::string>(obj.bytes()));
      }
      [[fallthrough]];
    default:
      push_object(in, std::move(obj));
      return {};
  }
}

Flow run_bytes(Interpreter& in, std::shared_ptr<const std::string> bytes) {
  in.input.push_back(InputSource{std::move(bytes), 0});
  size_t level = in.input.size();
  Flow f = run_input(in);
  in.input.resize(level - 1);
  return f;
}

Flow run_input(Interpreter& in) {
  if (in.input.empty()) return fail("ファイルがありません");
  const size_t top = in.input.size() - 1;
  // A //name is replaced by its value when it is read, here and inside the
  // procedures read here (PostScript's immediately evaluated names; the
  // prologues of Ghostscript's EPS output rely on them).
  const ImmediateLookup resolve = [&in](PsObject& name) -> std::optional<std::string> {
    const PsObject* v = find_name(in, name.name_atom());
    if (!v) return std::move(undefined_name(name.name_text()).text());
    name = *v;
    return std::nullopt;
  };
  while (true) {
    // Re-read the source each time: an operator may have read from it.
    InputSource& src = in.input[top];
    size_t pos = src.pos;
    Token t = next_token(src.data(), src.size(), pos);
    in.input[top].pos = pos;
    switch (t.kind) {
      case TokenKind::End: return {};
      case TokenKind::Error: return fail(std::move(t.error));
      case TokenKind::CloseBrace: return fail("対応しない } です");
      case TokenKind::OpenBrace: {
        PsObject proc;
        InputSource& s = in.input[top];
        size_t p = s.pos;
        if (auto err = read_procedure(s.data(), s.size(), p, proc, resolve)) {
          in.input[top].pos = p;
          return fail(std::move(*err));
        }
        in.input[top].pos = p;
        push_object(in, std::move(proc));
        continue;
      }
      case TokenKind::Object: break;
    }
    if (!step_ok(in)) return step_failure(in);
    Flow f;
    if (t.immediate) [[unlikely]] {
      // The value stands where the name was written: a procedure is pushed
      // like one read from the text, anything else runs as a token would.
      if (auto err = resolve(t.object)) return fail(std::move(*err));
      if (t.object.tag == Tag::Procedure) { push_object(in, std::move(t.object)); continue; }
      DepthGuard guard(in);
      if (!guard.ok) return fail(nesting_limit_text());
      f = exec_value(in, std::move(t.object));
      if (!f.ok()) return f;
      continue;
    }
    switch (t.object.tag) {
      case Tag::ExecName: {
        DepthGuard guard(in);
        if (!guard.ok) return fail(nesting_limit_text());
        f = exec_name(in, t.object);
        break;
      }
      case Tag::Operator: f = run_operator(in, t.object.op()); break;
      default: push_object(in, std::move(t.object)); continue;
    }
    if (!f.ok()) return f;
  }
}

RunOutcome run_program(Interpreter& in, std::string_view program) {
  HeapScope scope(in.heap);
  in.step_gate = 0;  // the limits may have changed since the last run
  Flow f = run_bytes(in, std::make_shared<const std::string>(program));
  switch (f.kind) {
    case FlowKind::Continue: case FlowKind::Quit: return {};
    case FlowKind::Error: return {false, std::move(f.text())};
    case FlowKind::Exit: return {false, "exit がループの外で実行されました"};
    case FlowKind::Stop: return {false, "stop が stopped の外で実行されました"};
  }
  return {};
}

// ==== names ========================================================================

const PsObject* find_name_uncached(const Interpreter& in, NameText* key) {
  const PsObject* v = nullptr;
  for (size_t i = in.dstack.size(); i-- > 0;)
    if ((v = in.dstack[i].dict().find(key))) break;
  key->epoch = lookup_epoch();
  key->owner = &in;
  key->cached = v;
  return v;
}

const PsObject* find_name(const Interpreter& in, const DictKey& key) {
  if (!key.is_integer()) return find_name(in, key.atom());
  for (size_t i = in.dstack.size(); i-- > 0;)
    if (const PsObject* v = in.dstack[i].dict().find(key)) return v;
  return nullptr;
}

const PsObject* find_name(const Interpreter& in, std::string_view key) {
  for (size_t i = in.dstack.size(); i-- > 0;)
    if (const PsObject* v = in.dstack[i].dict().find(key)) return v;
  return nullptr;
}

std::optional<PsObject> lookup_name(const Interpreter& in, std::string_view key) {
  if (const PsObject* v = find_name(in, key)) return *v;
  return std::nullopt;
}

void define_name(Interpreter& in, const DictKey& key, PsObject value) {
  dict_insert(in.current_dict(), key, std::move(value));
}

void bind_procedure(Interpreter& in, const PsObject& proc) {
  if (proc.tag != Tag::Procedure) return;
  std::unordered_set<const ArrayStore*> seen;
  std::vector<PsObject> work{proc};
  seen.insert(proc.u.arr);
  const PsDict& sd = in.systemdict.dict();
  while (!work.empty()) {
    PsObject p = std::move(work.back());
    work.pop_back();
    auto& elems = p.elems();
    size_t n0 = elems.size();
    for (size_t i = 0; i < n0 && i < elems.size(); ++i) {
      PsObject& e = elems[i];
      if (e.tag == Tag::ExecName) {
        const PsObject* sys = sd.find(e.name_atom());
        if (!sys || sys->tag != Tag::Operator) continue;
        const PsObject* seen_now = find_name(in, e.name_atom());
        if (seen_now && seen_now->tag == Tag::Operator) e = *sys;
      } else if (e.tag == Tag::Procedure) {
        // Each procedure is bound once per call: that is what ends cycles.
        if (seen.insert(e.u.arr).second) work.push_back(e);
      }
    }
  }
}

// ==== typed pops ======================================================================

namespace {

// Out of line and cold: the typed pops run on nearly every step, and
// building an error text in them made each save and restore six registers.
template <class T>
[[gnu::noinline, gnu::cold]] Popped<T> underflow() {
  return {T{}, raise(PsError::stackunderflow)};
}

template <class T>
[[gnu::noinline, gnu::cold]] Popped<T> wrong(const char* what, const PsObject& o) {
  return {T{}, raise(PsError::typecheck, std::string(what) + "（" + type_name(o) + "）")};
}

PsObject take(Interpreter& in) {
  PsObject o = std::move(in.ostack.back());
  in.ostack.pop_back();
  return o;
}

}  // namespace

std::optional<int64_t> real_integer_like(const PsObject& o) {
  if (o.tag == Tag::Real && std::isfinite(o.u.r)) return saturate_to_i64(o.u.r);
  return std::nullopt;
}

Popped<PsObject> pop_any(Interpreter& in) {
  if (in.ostack.empty()) return underflow<PsObject>();
  return {take(in), {}};
}

Popped<double> pop_number(Interpreter& in) {
  if (in.ostack.empty()) return underflow<double>();
  PsObject o = take(in);
  if (!o.is_number()) return wrong<double>("数値が必要です", o);
  return {o.as_double(), {}};
}

Popped<int64_t> pop_int(Interpreter& in) {
  if (in.ostack.empty()) return underflow<int64_t>();
  PsObject o = take(in);
  if (auto v = integer_like(o)) return {*v, {}};
  return wrong<int64_t>("整数が必要です", o);
}

Popped<bool> pop_bool(Interpreter& in) {
  if (in.ostack.empty()) return underflow<bool>();
  PsObject o = take(in);
  if (o.tag != Tag::Boolean) return wrong<bool>("真偽値が必要です", o);
  return {o.as_bool(), {}};
}

Popped<PsObject> pop_string(Interpreter& in) {
  if (in.ostack.empty()) return underflow<PsObject>();
  PsObject o = take(in);
  if (o.tag != Tag::String) return wrong<PsObject>("文字列が必要です", o);
  return {std::move(o), {}};
}

Popped<PsObject> pop_array(Interpreter& in) {
  if (in.ostack.empty()) return underflow<PsObject>();
  PsObject o = take(in);
  if (!o.is_array_like()) return wrong<PsObject>("配列が必要です", o);
  return {std::move(o), {}};
}

Popped<PsObject> pop_proc(Interpreter& in) {
  if (in.ostack.empty()) return underflow<PsObject>();
  PsObject o = take(in);
  bool ok = o.tag == Tag::ExecName || o.is_array_like() || o.tag == Tag::Operator || o.is_exec_string();
  if (!ok) return wrong<PsObject>("手続きが必要です", o);
  return {std::move(o), {}};
}

Popped<PsObject> pop_dict(Interpreter& in) {
  if (in.ostack.empty()) return underflow<PsObject>();
  PsObject o = take(in);
  if (o.tag != Tag::Dict) return wrong<PsObject>("辞書が必要です", o);
  return {std::move(o), {}};
}

Popped<DictKey> pop_key(Interpreter& in) {
  if (in.ostack.empty()) return underflow<DictKey>();
  PsObject o = take(in);
  if (auto k = dict_key_of_object(o)) return {std::move(*k), {}};
  return wrong<DictKey>("名前が必要です", o);
}

namespace {

bool holds(Compare pred, int order) {
  switch (pred) {
    case Compare::Less: return order < 0;
    case Compare::LessEqual: return order <= 0;
    case Compare::Greater: return order > 0;
    case Compare::GreaterEqual: return order >= 0;
  }
  return false;
}

// Out of line, so that the integer case sets up no frame for it.
[[gnu::noinline]] Flow compare_general(Interpreter& in, Compare pred) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  PsObject b = take(in);
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  PsObject a = take(in);
  int order;  // -1, 0, 1
  if (a.tag == Tag::String && b.tag == Tag::String) {
    int c = a.bytes().compare(b.bytes());
    order = c < 0 ? -1 : c > 0 ? 1 : 0;
  } else if (a.tag == Tag::Integer && b.tag == Tag::Integer) {
    // Exactly: through doubles, integers beyond 2^53 would compare equal.
    order = a.u.i < b.u.i ? -1 : a.u.i > b.u.i ? 1 : 0;
  } else if (a.is_number() && b.is_number()) {
    double x = a.as_double(), y = b.as_double();
    order = (std::isnan(x) || std::isnan(y)) ? 0 : x < y ? -1 : x > y ? 1 : 0;
  } else {
    return raise(PsError::typecheck, "比較");
  }
  push_object(in, PsObject::boolean(holds(pred, order)));
  return {};
}

}  // namespace

Flow compare_objects(Interpreter& in, Compare pred) {
  // Two integers (a loop's or a recursion's test): the answer replaces the
  // lower one where it lies, as the general way would leave it.
  if (in.ostack.size() >= 2) {
    PsObject* top = in.ostack.end();
    if (top[-1].tag == Tag::Integer && top[-2].tag == Tag::Integer) {
      int64_t a = top[-2].u.i, b = top[-1].u.i;
      top[-2] = PsObject::boolean(holds(pred, a < b ? -1 : a > b ? 1 : 0));
      in.ostack.pop_back();
      return {};
    }
  }
  return compare_general(in, pred);
}

}  // namespace zvx::eps
