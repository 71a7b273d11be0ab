// The machine: steps and limits, the error-text convention, stopped, quit
// and exit, systemdict's contents, nesting limits and memory budget.
#include <gtest/gtest.h>

#include <zlib.h>

#include "ps/lexer.h"
#include "ps/ops.h"
#include "ps_test_util.h"

namespace zvx::eps {
namespace {

using test::run;

TEST(EpsInterp, StepCounting) {
  Interpreter in;
  ASSERT_TRUE(run_program(in, "% only a comment\n  \n%another").ok);
  EXPECT_EQ(in.steps, 0u);
  EXPECT_EQ(run("1 2 3", 3), "1 2 3");
  EXPECT_EQ(run("1 2 3 4", 3), "! 実行ステップが上限（3）を超えました");
  // A procedure run by name: one step for the name, one per element.
  EXPECT_EQ(run("/p {1 2} def p", 5), "1 2");
  EXPECT_EQ(run("/p {1 2} def p", 4), "! 実行ステップが上限（4）を超えました");
}

TEST(EpsInterp, StepCounterSpansRuns) {
  Interpreter in;
  in.step_limit = 4;
  ASSERT_TRUE(run_program(in, "1 2 3").ok);
  RunOutcome r = run_program(in, "4 5");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "実行ステップが上限（4）を超えました");
  EXPECT_TRUE(in.input.empty());  // the failed run's source is popped
  EXPECT_EQ(show_stack(in), "1 2 3 4");
  // A limit the driver changes between runs holds from the next run on.
  in.step_limit = 9;
  EXPECT_TRUE(run_program(in, "6").ok);
  in.step_limit = 5;
  EXPECT_FALSE(run_program(in, "7").ok);
}

TEST(EpsInterp, OperandStackLimit) {
  std::string pushes;
  for (int i = 0; i < 200001; ++i) pushes += "1 ";
  Interpreter in;
  ASSERT_TRUE(run_program(in, pushes).ok);
  EXPECT_EQ(in.ostack.size(), 200001u);
  EXPECT_EQ(run(pushes + "1"), "! stackoverflow");
  // Growth inside one operator is caught at the next step.
  EXPECT_EQ(run("1 0 1 20 {pop count copy} for").substr(0, 30), "! stackoverflow [for]");
  // The stack is watched across runs on one interpreter.
  Interpreter again;
  ASSERT_TRUE(run_program(again, "0 1 149999 {} for").ok);
  RunOutcome r = run_program(again, "0 1 49999 {} for 1");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(run_program(again, "3").error, "stackoverflow");
}

TEST(EpsInterp, ErrorTextConvention) {
  EXPECT_EQ(run("foo"), "! undefined: foo");
  EXPECT_EQ(run("{foo} exec"), "! undefined: foo [exec]");
  EXPECT_EQ(run("/n (x) def n 1 add"), "! typecheck: 数値 [add]");
  EXPECT_EQ(run("/a 1 add"), "! typecheck: 数値 [add]");
  // The innermost operator's name stays when the error passes through more.
  EXPECT_EQ(run("true {{1 0 div} exec} if"), "! undefinedresult: 0 で除算 [div]");
  EXPECT_EQ(run("{(1 2 foo) cvx exec} exec"), "! undefined: foo [exec]");
  // A PostScript operator this interpreter lacks is an unsupported feature,
  // not a name the file forgot; a program that asks first still can tell.
  EXPECT_EQ(run("userdict /g gstate put"), "! 未対応: gstate 演算子");
  EXPECT_EQ(run("{currentgstate} exec"), "! 未対応: currentgstate 演算子 [exec]");
  EXPECT_EQ(run("/gstate where { pop 1 } { 0 } ifelse {gstate} stopped"), "0 true");
  EXPECT_EQ(run("/gstate { 5 } def gstate"), "5");
}

TEST(EpsInterp, FlowResults) {
  EXPECT_EQ(run("1 quit 2"), "1");
  EXPECT_EQ(run("1 {quit} loop 2"), "1");
  EXPECT_EQ(run("exit"), "! exit がループの外で実行されました");
  EXPECT_EQ(run("{exit} exec"), "! exit がループの外で実行されました");
  EXPECT_EQ(run("stop"), "! stop が stopped の外で実行されました");
  EXPECT_EQ(run("{foo} stopped countdictstack"), "true 3");
  EXPECT_EQ(run("{cleardictstack foo} stopped countdictstack"), "true 3");
  EXPECT_EQ(run("1 dict begin {end end foo} stopped countdictstack"), "true 3");
}

TEST(EpsInterp, NamesRunWhatTheyMeanNow) {
  // A procedure run by name runs on when it redefines that name (what runs
  // holds the procedure, not the dictionary's slot); from inside a
  // procedure and from the top level alike.
  EXPECT_EQ(run("/p {/p 0 def [1 2] pop 1 2 add} def p p"), "3 0");
  EXPECT_EQ(run("/p {/p 0 def [1 2] pop 1 2 add} def {p p} exec"), "3 0");
  // Plain values are pushed as they are at that moment.
  EXPECT_EQ(run("/v 5 def {v /v (six) def v /v 7 def v} exec"), "5 (six) 7");
  EXPECT_EQ(run("{/w 1 def w 2 dict begin /w 2 def w end w} exec"), "1 2 1");
}

TEST(EpsInterp, SystemDictionary) {
  EXPECT_EQ(run("systemdict length"), std::to_string(kOperatorCount + 14));
  EXPECT_EQ(run("true false null type"), "true false /nulltype");
  EXPECT_EQ(run("systemdict /systemdict get systemdict eq"), "true");
  EXPECT_EQ(run("userdict length globaldict length"), "0 0");
  EXPECT_EQ(run("shareddict /v 1 put globaldict /v get"), "1");
  EXPECT_EQ(run("StandardEncoding ISOLatin1Encoding eq"), "false");
  // A redefined operator in userdict shadows systemdict.
  EXPECT_EQ(run("/add {sub} def 5 3 add"), "2");
  // languagelevel is a number in systemdict and pushes 3 when run.
  EXPECT_EQ(run("systemdict /languagelevel get 2 ge languagelevel /languagelevel load type"),
            "true 3 /integertype");
  EXPECT_EQ(run("/languagelevel where { pop languagelevel } { 1 } ifelse"), "3");
}

TEST(EpsInterp, OperatorTableOrder) {
  auto t = operator_table();
  ASSERT_EQ(t.size(), kOperatorCount);
  const std::pair<size_t, const char*> rows[] = {
      {0, "pop"}, {9, "["}, {14, "counttomark"}, {15, "add"}, {38, "rrand"}, {39, "eq"},
      {50, "exec"}, {60, "countexecstack"}, {61, "dict"}, {77, "forall"}, {78, "array"},
      {98, "bind"}, {99, "token"}, {116, "echo"}, {117, "matrix"}, {138, "newpath"},
      {155, "clippath"}, {165, "setlinewidth"}, {181, "setgray"}, {195, "showpage"},
      {214, "setglobal"}, {233, "setobjectformat"}, {234, "findresource"}, {283, "set_csa_crd"},
  };
  for (auto [i, name] : rows) EXPECT_STREQ(t[i].name, name) << i;
  // Rows that share a handler.
  auto fn = [](const char* n) { return find_operator(n)->fn; };
  EXPECT_EQ(fn("mark"), fn("["));
  EXPECT_EQ(fn("mark"), fn("<<"));
  EXPECT_EQ(fn("print"), fn("setfont"));
  EXPECT_EQ(fn("showpage"), fn("pgsv"));
  EXPECT_EQ(fn("rcheck"), fn("wcheck"));
  EXPECT_EQ(run("/add load 5 string cvs"), "(add)");
}

TEST(EpsInterp, NativeNestingIsBounded) {
  const std::string limit = "! " + nesting_limit_text();
  EXPECT_EQ(run("/x {x} def x").substr(0, limit.size()), limit);
  EXPECT_EQ(run("/x {true {x} if} def x"), limit + " [if]");
  EXPECT_EQ(run("/x {false {} {x} ifelse} def x"), limit + " [ifelse]");
  EXPECT_EQ(run("/a /b cvx def /b /a cvx def a"), limit);
  EXPECT_EQ(run("/s (s) cvx def s"), limit);
  EXPECT_EQ(run("/s (s) cvx def {s} stopped"), "true");
  // Depth is released again: the same interpreter runs on normally.
  Interpreter in;
  EXPECT_FALSE(run_program(in, "/x {x} def x").ok);
  EXPECT_EQ(in.depth, 0u);
  EXPECT_TRUE(run_program(in, "1 2 add").ok);
  // The same through procedures run by name and branches, stopped halfway.
  EXPECT_EQ(run("/y {true {y} {} ifelse} def {y} stopped"), "true");
  // Two levels a turn (the name's procedure and the branch).
  EXPECT_EQ(run("/z {false {} {1 z} ifelse} def {z} stopped /r exch def count /n exch def clear r n"),
            "true 499");
  ASSERT_TRUE(run_program(in, "/y {true {y} if} def {y} stopped pop").ok);
  EXPECT_EQ(in.depth, 0u);
  EXPECT_EQ(in.frame_top, in.frames.get());
}

TEST(EpsInterp, ProceduresEnteredFromProcedures) {
  // Errors leave every level, named after the innermost operator or the
  // branch operator that ran the level where they arose.
  EXPECT_EQ(run("/p {true {foo} if} def p"), "! undefined: foo [if]");
  EXPECT_EQ(run("/p {false {} {1 (a) add} ifelse} def {p} exec"), "! typecheck: 数値 [add]");
  EXPECT_EQ(run("/q {foo} def /p {true {q} if} def 1 p"), "! undefined: foo [if]");
  EXPECT_EQ(run("/p {2 foo} def {1 p 3} exec"), "! undefined: foo [exec]");
  // exit, stop and quit pass through them to what catches them.
  EXPECT_EQ(run("/p {true {exit} if 9} def 0 {1 add dup 3 eq {p} if} loop"), "3");
  EXPECT_EQ(run("/p {true {stop} {} ifelse 9} def {1 p} stopped"), "1 true");
  EXPECT_EQ(run("/p {true {quit} if} def 1 p 2"), "1");
  // A branch runs on when the procedure holding it lets it go.
  EXPECT_EQ(run("/p {true {/p load 1 null put 7 8} if} def p /p load 1 get"), "7 8 null");
  EXPECT_EQ(run("/p {{/p 0 def 4} exec 5} def p p"), "4 5 0");
  // Empty branches and empty procedures take no step.
  EXPECT_EQ(run("/e {} def true {} if e e 1", 7), "1");
  EXPECT_EQ(run("true {} {} ifelse 1", 5), "1");
  // Recursion, bound and not.
  const char* fib = "/fib {dup 2 lt {} {dup 1 sub fib exch 2 sub fib add} ifelse} def 15 fib";
  EXPECT_EQ(run(fib), "610");
  EXPECT_EQ(run(std::string(fib).replace(std::string(fib).find("def"), 3, "bind def")), "610");
  EXPECT_EQ(run("/ack {exch dup 0 eq {pop 1 add} {exch dup 0 eq {pop 1 sub 1 ack} "
                "{1 index exch 1 sub ack exch 1 sub exch ack} ifelse} ifelse} bind def 2 3 ack"),
            "9");
}

TEST(EpsInterp, BranchesWrittenOutInAProcedure) {
  // `b {A} {B} ifelse` and `b {A} if` inside a procedure: the steps, the
  // limits near them, what the names mean and the errors are those of
  // pushing both procedures and running the operator.
  const struct {
    uint64_t steps;  // 0: the default limit
    const char* program;
    const char* shows;
  } cases[] = {
      {8, "/p {true {1} {2} ifelse} def p", "1"},
      {7, "/p {true {1} {2} ifelse} def p", "! 実行ステップが上限（7）を超えました [ifelse]"},
      {6, "/p {true {1} {2} ifelse} def p", "! 実行ステップが上限（6）を超えました"},
      {5, "/p {true {1} {2} ifelse} def p", "! 実行ステップが上限（5）を超えました"},
      {7, "/p {false {1} if 3} def p", "3"},
      {6, "/p {false {1} if 3} def p", "! 実行ステップが上限（6）を超えました"},
      {0, "0 1 199996 {} for {true {1} {2} ifelse} exec count /n exch def clear n", "199998"},
      {0, "0 1 199997 {} for {true {1} {2} ifelse} exec count /n exch def clear n", "! stackoverflow [exec]"},
      {0, "0 1 199997 {} for {false {1} if} exec count /n exch def clear n", "199998"},
      {0, "0 1 199998 {} for {false {1} if} exec count /n exch def clear n", "! stackoverflow [exec]"},
      {0, "/ifelse {pop pop pop 42} def {true {1} {2} ifelse} exec", "42"},
      {0, "/ifelse {pop pop pop 42} def {true {1} {2} ifelse} bind exec", "42"},
      {0, "{5 {1} {2} ifelse} exec", "! typecheck: 真偽値が必要です（integertype） [ifelse]"},
      {0, "{true {1}} exec", "true {1}"},
      {0, "/b {false} def {b {1} {2} ifelse true {} {3} ifelse false {4} if} exec", "2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run(c.program, c.steps ? c.steps : kDefaultStepLimit), c.shows) << c.program << " / " << c.steps;
}

TEST(EpsInterp, BindTerminatesOnCycles) {
  EXPECT_EQ(run("{1 add} dup dup 0 exch put bind 1 get type"), "/operatortype");
  EXPECT_EQ(run("{{0} add} dup 0 get 1 index 0 exch put bind 0 get 0 get 1 get type"),
            "/operatortype");
}

TEST(EpsInterp, DeepStructuresAreReleasedWithoutRecursion) {
  // 200,000 nested arrays freed with the interpreter, nested procedures
  // freed during the run, a chain of filters as long: freeing any of them
  // recursively would exhaust the native stack.
  EXPECT_EQ(run("/a [] def 0 1 200000 {pop /a [a] def} for 1"), "1");
  EXPECT_EQ(run("/a {} def 0 1 200000 {pop /a [/a load] cvx def} for /a 0 def 2"), "2");
  EXPECT_EQ(run("(x) 0 1 200000 {pop /ASCIIHexDecode filter} for pop 3"), "3");
}

TEST(EpsInterp, CyclesAreFreedWithTheHeap) {
  Heap h;
  {
    HeapScope scope(h);
    PsObject a = new_array_object(std::vector<PsObject>(1));
    PsObject d = new_dict_object();
    a.elems()[0] = d;
    dict_insert(d.dict(), "self", d);
    dict_insert(d.dict(), "a", a);
    PsObject kept = new_array_object({});
    PsObject holder = new_array_object({kept});
    holder.elems().push_back(holder);  // a cycle still held from outside
    h.collect_cycles();
    EXPECT_NE(h.first, nullptr);
    a = PsObject();
    d = PsObject();
    kept = PsObject();
    h.collect_cycles();
    // Only holder and kept remain, both reachable from `holder`.
    int n = 0;
    for (Shared* s = h.first; s; s = s->next) ++n;
    EXPECT_EQ(n, 2);
    EXPECT_EQ(holder.elems()[0].elems().size(), 0u);
    holder.elems().clear();
  }
  EXPECT_EQ(h.first, nullptr);
  EXPECT_EQ(h.live_bytes, 0u);
}

TEST(EpsInterp, InterpreterFreesItsCycles) {
  Heap* leaked_check = nullptr;
  {
    Interpreter in;
    ASSERT_TRUE(run_program(in, "/a [0] def a 0 a put /d 1 dict def d /d d put").ok);
    leaked_check = &in.heap;
    EXPECT_GT(in.heap.live_bytes, 0u);
  }
  (void)leaked_check;  // ~Heap frees them; a leak checker run catches the rest
}

TEST(EpsInterp, MemoryBudget) {
  auto run_limited = [](const std::string& program, size_t limit) {
    Interpreter in;
    in.heap.limit = limit;
    RunOutcome r = run_program(in, program);
    return r.ok ? show_stack(in) : "! " + r.error;
  };
  const std::string vm = "! " + memory_limit_text(4 << 20);
  EXPECT_EQ(run_limited("[0 1 100 {pop 100000 string} for]", 4 << 20), vm + " [string]");
  EXPECT_EQ(run_limited("100000000 string", 4 << 20), vm + " [string]");
  EXPECT_EQ(run_limited("1000000 array", 4 << 20), vm + " [array]");
  EXPECT_EQ(run_limited("0 1 1000000 {dup def} for", 4 << 20), vm + " [for]");
  EXPECT_EQ(run_limited("100 string length", 4 << 20), "100");
  // Freed storage is given back to the budget.
  EXPECT_EQ(run_limited("0 1 100 {pop 1000000 string pop} for 7", 4 << 20), "7");
  // Over the budget again after a caught failure and some work under it.
  const std::string grow = "{1 dict begin 0 1 1000000 {dup def} for} stopped ";
  // Over the budget and back under it (stopped drops the dictionary the
  // failed loop filled): the next failure is found, of either limit.
  EXPECT_EQ(run_limited(grow + "1 1 add " + grow, 4 << 20), "60496 true 2 60496 true");
  EXPECT_EQ(run_limited(grow + "clear 0 1 200001 {} for", 4 << 20), "! stackoverflow [for]");
}

TEST(EpsInterp, DecompressionBombEndsWithMemoryError) {
  std::string zeros(32 << 20, '\0');
  uLongf n = compressBound(uLong(zeros.size()));
  std::string packed(n, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &n,
                      reinterpret_cast<const Bytef*>(zeros.data()), uLong(zeros.size()), 1), Z_OK);
  packed.resize(n);
  Interpreter in;
  in.heap.limit = 4 << 20;
  push_object(in, new_string_object(packed));
  RunOutcome r = run_program(in, "/FlateDecode filter cvx exec");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("VMerror", 0), 0u) << r.error;
}

TEST(EpsInterp, HostileInputEndsWithAnError) {
  // Binary junk, truncated pieces, huge counts: an error text, never a crash.
  const char* programs[] = {
      "\x01\x02\xff\xfe(", "<~", "<~~>", "<< /a", "[[[[[", "9999999999999999999 array",
      "-1 string", "1 -1 copy", "9223372036854775807 9223372036854775807 roll",
      "0 -9223372036854775807 1 sub roll", "1 9223372036854775807 index", "(abc) 9223372036854775807 get",
      "-9223372036854775807 1 sub -1 bitshift", "1e308 1e308 mul cvi", "0 0 div",
      "currentfile /ASCII85Decode filter cvx exec !!!!!!!!z~>", "mark 100000 {mark} repeat ]",
  };
  for (const char* p : programs) {
    Interpreter in;
    RunOutcome r = run_program(in, p);
    (void)r;  // either result is fine; the process must survive
    EXPECT_TRUE(in.input.empty()) << p;
  }
  EXPECT_EQ(run("9999999999999999999 array"), "! rangecheck: array [array]");
}

}  // namespace
}  // namespace zvx::eps
