// Operators by family: each case is a program and the stack it leaves (as
// `==` text) or "! " and its error text.
#include <gtest/gtest.h>

#include "ps_test_util.h"

namespace zvx::eps {
namespace {

using test::Case;

// Compares the whole final text of each program, so a wrong value, a wrong order and a leftover
// operand all fail. EXPECT_EQ lets the later cases run after a failure, and the program text is
// printed because one loop serves every case.
void check(std::initializer_list<Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(test::run(c.program), c.expected) << c.program;
}

// Here the expected text is the error, then " | ", then the operands still on the stack. That pins
// how far an operator had got when it failed: "1 /a div" leaves 1, because div rejects the upper
// operand before it takes the lower one, while "/a 2 div" leaves nothing.
void check_with_stack(std::initializer_list<Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(test::run_with_stack(c.program), c.expected) << c.program;
}

TEST(EpsOpsStack, Basics) {
  check({
      {"1 2 3 3 copy", "1 2 3 1 2 3"},
      {"1 2 0 copy", "1 2"},
      {"1 2 -5 copy", "1 2"},
      {"1 2 3 3 1 roll", "3 1 2"},
      {"1 2 3 3 -1 roll", "2 3 1"},
      {"1 2 3 3 4 roll", "3 1 2"},
      {"1 2 3 0 5 roll", "1 2 3"},
      {"1 2 3 3 1.9 roll", "3 1 2"},
      {"1 2 3 2 index", "1 2 3 1"},
      {"1 2 exch dup", "2 1 1"},
      {"1 2 clear count", "0"},
      {"1 2 count", "1 2 2"},
      {"[ ]", "[]"},
      {"[ 1 2 [ 3 ] ]", "[1 2 [3]]"},
      {"mark 1 2 counttomark", "-mark- 1 2 2"},
      {"0 mark 1 2 cleartomark", "0"},
      {"<< /a 1 /b 2 /a 3 >> dup length exch /a get", "2 3"},
      {"<< 1 (x) >> 1.0 get", "(x)"},
      {"1 pop", ""},
      {"(ab) (xy) copy", "(ab)"},
  });
}

// A wrong count type is not always consumed: copy leaves 1.0 in place but removes /a. For roll and
// index the numeric arguments are gone while the elements they refer to stay. An odd list before
// >> is discarded together with its mark, so nothing remains on the stack.
TEST(EpsOpsStack, Errors) {
  check_with_stack({
      {"1 2 3 copy", "! stackunderflow [copy] | 1 2"},
      {"1 2 1.0 copy", "! typecheck: copy の個数は整数です [copy] | 1 2 1.0"},
      {"1 /a copy", "! typecheck: copy（nametype） [copy] | 1"},
      {"1 2 3 5 0 roll", "! rangecheck: roll [roll] | 1 2 3"},
      {"1 2 3 3 index", "! rangecheck: index [index] | 1 2 3"},
      {"1 2 3 -1 index", "! rangecheck: index [index] | 1 2 3"},
      {"1 exch", "! stackunderflow [exch] | "},
      {"pop", "! stackunderflow [pop] | "},
      {"dup", "! stackunderflow [dup] | "},
      {"1 2 ]", "! unmatchedmark []] | 1 2"},
      {"1 cleartomark", "! unmatchedmark [cleartomark] | 1"},
      {"counttomark", "! unmatchedmark [counttomark] | "},
      {"<< /a >>", "! rangecheck: << >> の要素数が奇数です [>>] | "},
      {"<< true 1 >>", "! typecheck: 辞書のキー [>>] | "},
  });
}

// Each case keeps a second reference to the destination, because copy both changes that object and
// pushes a result. In the first one the stack before copy is (xyz) (ab) (xyz): the top is the
// destination, two bytes are overwritten, and the final exch shows the result before the changed
// original. With arrays the result is literal like its source, while the older reference to the
// destination remains executable.
TEST(EpsOpsStack, CopyContainers) {
  check({
      // Destination becomes abz; the result is a new two-byte string.
      {"(xyz) dup (ab) exch copy exch", "(ab) (abz)"},
      // Longer source: destination ab, result the whole source.
      {"(xy) dup (abcd) exch copy exch", "(abcd) (ab)"},
      // Equal lengths: the result shares the destination.
      {"(xy) dup (ab) exch copy 0 88 put", "(Xb)"},
      {"{3 4} dup [1 2] exch copy exch", "[1 2] {1 2}"},
      {"{3 4} [1 2] 1 index copy xcheck", "{1 2} false"},
      {"<< /a 1 >> dup << /a 2 /b 3 >> exch copy pop dup /a get exch /b get", "2 3"},
      {"1 dict dup dup copy length", "-dict- 0"},
  });
}

// Integer results that leave the 64-bit range become reals: 3037000499 squared still fits,
// 3037000500 squared does not. The lowest integer divided by -1 overflows in the same way, yet its
// mod is 0. Large reals print without ".0", so these cases ask for the type where the digits alone
// would not tell.
TEST(EpsOpsArith, Results) {
  // idiv cuts real operands to integers first (7.5 becomes 7) and rounds toward zero, and mod
  // takes the sign of the dividend. round sends halves upward, so -2.5 gives -2.0. cvi clamps
  // out-of-range reals to the integer limits and turns NaN, built here as infinity plus minus
  // infinity, into 0. The rand values hold only while every program starts from the same generator
  // state.
  check({
      {"1 2 add", "3"},
      {"1 2.0 add", "3.0"},
      {"3037000499 3037000499 mul", "9223372030926249001"},
      {"3037000499 3037000499 mul dup add", "18446744061852498000"},
      {"3037000500 3037000500 mul type", "/realtype"},
      {"4294967296 4294967296 mul", "18446744073709552000"},
      {"9223372036854775807 1 add type", "/realtype"},
      {"1 2 div", "0.5"},
      {"4 2 div", "2.0"},
      {"7 2 idiv -7 2 idiv 7 -2 mod -7 2 mod", "3 -3 1 -1"},
      {"7.5 2 idiv 7.9 2 idiv", "3 3"},
      {"-9223372036854775807 1 sub -1 idiv dup type", "9223372036854776000 /realtype"},
      {"-9223372036854775807 1 sub -1 mod", "0"},
      {"-4 sqrt 4 sqrt", "0.0 2.0"},
      {"90 sin 0 cos", "1.0 1.0"},
      {"0 -1 atan -1 0 atan 0 0 atan 1 1 atan", "180.0 270.0 0.0 45.0"},
      {"2 10 exp", "1024.0"},
      {"0 ln", "-inf"},
      {"100 log", "2.0"},
      {"2.5 round -2.5 round 3 round", "3.0 -2.0 3"},
      {"-3.7 truncate -3.2 floor 3.2 ceiling", "-3.0 -4.0 4.0"},
      {"3 neg -3 abs 2.5 neg", "-3 3 -2.5"},
      {"3000000000000000 3 mul dup neg type exch neg", "/realtype -9000000000000000"},
      {"3000000000000000 3 mul truncate type", "/realtype"},
      {"8999999999999999 truncate", "8999999999999999"},
      {"(42) cvi (3.9) cvi (abc) cvi ( 42) cvi (16#FF) cvi", "42 3 0 0 255"},
      {"1e300 cvi -1e300 cvi 0 ln neg 0 ln add cvi", "9223372036854775807 -9223372036854775808 0"},
      {"3 cvr (abc) cvr (2.5) cvr", "3.0 0.0 2.5"},
      {"rand rand rand", "1236900585 1908833686 1434786590"},
      {"0 srand rand rrand", "167951807 1442695040888963407"},
      {"5 srand rrand", "5"},
      {"-1 srand rrand", "-1"},
  });
}

// add, mod and neg have removed their operands by the time they report an error. A real zero
// divisor is refused like an integer one instead of giving infinity. idiv cannot make an integer
// of the minus infinity from "0 ln", so it reports a type error that names realtype.
TEST(EpsOpsArith, Errors) {
  check_with_stack({
      {"1 add", "! stackunderflow [add] | "},
      {"/a 1 add", "! typecheck: 数値 [add] | "},
      {"1 0 div", "! undefinedresult: 0 で除算 [div] | "},
      {"1 0.0 div", "! undefinedresult: 0 で除算 [div] | "},
      {"7 0 mod", "! undefinedresult: 0 で除算 [mod] | "},
      {"1 /a div", "! typecheck: 数値が必要です（nametype） [div] | 1"},
      {"/a 2 div", "! typecheck: 数値が必要です（nametype） [div] | "},
      {"/x cvi", "! typecheck: cvi [cvi] | "},
      {"/x cvr", "! typecheck: cvr [cvr] | "},
      {"(a) neg", "! typecheck: 数値 [neg] | "},
      {"0 ln 1 idiv", "! typecheck: 整数が必要です（realtype） [idiv] | "},
  });
}

// Arrays are equal only when they are the same object, whereas a string equals a name with the
// same characters. For NaN, ge and le answer true and gt and lt answer false, so a rewrite in
// terms of plain floating-point comparisons would change the first two answers.
TEST(EpsOpsRelational, Results) {
  // Here p is 2 to the power 53, where p and p + 1 become the same double; a comparison through
  // doubles would make "p 1 add p gt" false. Right shifts keep the sign, so -1 shifted by -100
  // stays -1 and 5 becomes 0. A left shift by 64 gives the same result as one by 63.
  check({
      {"1 1.0 eq (abc) /abc eq [1] [1] eq [1] dup eq 1 (1) eq", "true true false true false"},
      {"currentfile dup eq null null eq mark mark eq 1 1 ne", "false true true false"},
      {"(abc) (abd) lt (ab) (abc) lt 2 1.5 gt 1 1 ge 1 2 le", "true true true true true"},
      {"0 ln neg 0 ln add dup 1 ge exch dup 1 le exch dup 1 gt exch 1 lt", "true true false false"},
      // Integers compare exactly, also where doubles cannot tell them apart.
      {"/p 1 53 bitshift def p 1 add p gt p p 1 add lt p 1 add p le 2 1 gt 1 2.5 lt",
       "true true false true true"},
      {"true false and 12 10 and 12 10 or 12 10 xor 12.7 10 and", "false 8 14 6 8"},
      {"true false or true true xor", "true false"},
      {"true not 0 not", "false -1"},
      {"1 3 bitshift 8 -2 bitshift -8 -1 bitshift -1 -100 bitshift 5 -100 bitshift",
       "8 2 -4 -1 0"},
      {"1 63 bitshift 1 64 bitshift", "-9223372036854775808 -9223372036854775808"},
      {"/add load dup eq {1} 0 get /x cvx eq", "true false"},
  });
}

// A real is accepted by and, which cuts 12.7 to 12, but not refuses 1.5. Booleans and integers
// cannot be mixed in one logical operation, and lt orders numbers with numbers or strings with
// strings, but not names.
TEST(EpsOpsRelational, Errors) {
  check_with_stack({
      {"1 (a) lt", "! typecheck: 比較 [lt] | "},
      {"/a /b lt", "! typecheck: 比較 [lt] | "},
      {"1 eq", "! stackunderflow [eq] | "},
      {"true 1 and", "! typecheck: 論理演算 [and] | "},
      {"1.5 not", "! typecheck: not（realtype） [not] | "},
      {"1 (x) bitshift", "! typecheck: 整数が必要です（stringtype） [bitshift] | 1"},
  });
}

// quit ends the whole program even inside stopped, so neither a boolean nor the 5 after it
// appears. exit also passes through stopped and ends the enclosing loop. When stopped catches an
// error or a stop, it drops dictionaries begun inside it: three at the start plus the outer begin
// give 4, not 5.
TEST(EpsOpsControl, Results) {
  // A real step is added up again and again, which gives 0.30000000000000004 and, as the eleventh
  // value, 0.9999999999999999; computing start plus n times step would alter these digits. forall
  // walks the elements as they were at the start, so writing 7 into the last slot still yields 3
  // for it. Integer dictionary keys come back from forall as names.
  check({
      {"1 2 3 {pop} exec", "1 2"},
      {"5 exec (1 2 add) cvx exec", "5 3"},
      {"true {1} if false {2} if", "1"},
      {"true {1} {2} ifelse false {1} {2} ifelse", "1 2"},
      {"1 2 true /add load /sub load ifelse 1 2 false /add load /sub load ifelse", "3 -1"},
      {"true (1) cvx (2) cvx ifelse false (1) cvx (2) cvx ifelse true /add load if", "3"},
      {"1 1 3 {} for", "1 2 3"},
      {"1 0.5 2 {} for", "1.0 1.5 2.0"},
      {"3 -1 1 {} for", "3 2 1"},
      {"-3 -2 -8 {} for", "-3 -5 -7"},
      // Integer loops on either side of the bound below which they count in
      // integers: the same values as counting in a double.
      {"2251799813685246 1 2251799813685248 {} for", "2251799813685246 2251799813685247 2251799813685248"},
      {"2251799813685248 2 2251799813685252 {} for", "2251799813685248 2251799813685250 2251799813685252"},
      {"-2251799813685248 -2251799813685248 -6755399441055744 {} for",
       "-2251799813685248 -4503599627370496 -6755399441055744"},
      {"4503599627370496 1 4503599627370498 {} for", "4503599627370496 4503599627370497 4503599627370498"},
      {"-4503599627370496 -3 -4503599627370502 {} for", "-4503599627370496 -4503599627370499 -4503599627370502"},
      {"1 1 0 {} for", ""},
      {"0 0.1 1 {} for count exch", "0.0 0.1 0.2 0.30000000000000004 0.4 0.5 0.6 0.7 0.7999999999999999 "
                                    "0.8999999999999999 11 0.9999999999999999"},
      {"1 1 100 {dup 5 eq {exit} if} for", "1 2 3 4 5"},
      {"3 {1} repeat 0 {2} repeat -2 {3} repeat 2.9 {4} repeat", "1 1 1 4 4"},
      {"{1 exit} loop", "1"},
      {"{1 0 div} stopped", "true"},
      {"{stop} stopped {} stopped", "true false"},
      {"{quit} stopped 5", ""},
      {"1 1 3 {pop {exit} stopped} for", ""},
      {"userdict begin {userdict begin stop} stopped countdictstack", "true 4"},
      {"{1 2 pop pop pop} stopped", "true"},
      {"[1 2 3] {} forall (AB) {} forall [] {} forall", "1 2 3 65 66"},
      {"[1 2 3] dup {pop dup 0 9 put} forall 0 get", "9"},
      {"/a [1 2 3] def a {a 2 7 put} forall a", "1 2 3 [1 2 7]"},
      {"<< /k 1 >> {} forall", "/k 1"},
      {"<< 1 2 >> {pop type} forall", "/nametype"},
      {"1 {2 quit 3} exec 4", "1 2"},
      {"{{1 exit} loop 2} exec", "1 2"},
  });
}

// The operators check from the top of the stack down, so "true 1 {2} ifelse" fails on the 1 and
// leaves true. The name in brackets is that of the innermost operator running: foo inside an if
// inside a for is reported under [if]. exit and stop outside their contexts carry no bracketed
// name.
TEST(EpsOpsControl, Errors) {
  check_with_stack({
      {"{1} true if", "! typecheck: 手続きが必要です（booleantype） [if] | {1}"},
      {"1 {2} if", "! typecheck: 真偽値が必要です（integertype） [if] | "},
      {"{1} {2} ifelse", "! stackunderflow [ifelse] | "},
      {"1 {1} {2} ifelse", "! typecheck: 真偽値が必要です（integertype） [ifelse] | "},
      {"true {1} 2 ifelse", "! typecheck: 手続きが必要です（integertype） [ifelse] | true {1}"},
      {"true 1 {2} ifelse", "! typecheck: 手続きが必要です（integertype） [ifelse] | true"},
      {"(x) {2} if", "! typecheck: 真偽値が必要です（stringtype） [if] | "},
      {"true 1 if", "! typecheck: 手続きが必要です（integertype） [if] | true"},
      {"true (s) if", "! typecheck: 手続きが必要です（stringtype） [if] | true"},
      {"true /s if", "! typecheck: 手続きが必要です（nametype） [if] | true"},
      {"0 0 10 {} for", "! rangecheck: for の増分が 0 です [for] | "},
      {"0 /a 10 {} for", "! typecheck: for [for] | "},
      {"1 {} for", "! stackunderflow [for] | "},
      {"exit", "! exit がループの外で実行されました | "},
      {"stop", "! stop が stopped の外で実行されました | "},
      {"5 {} forall", "! typecheck: forall（integertype） [forall] | "},
      {"1 1 3 {dup 2 eq {foo} if} for", "! undefined: foo [if] | 1 2"},
  });
}

TEST(EpsOpsControl, LoopsAreBounded) {
  // Bodies that count no step still meet the step limit.
  EXPECT_EQ(test::run("{} loop", 1000), "! 実行ステップが上限（1000）を超えました [loop]");
  EXPECT_EQ(test::run("1000000000000 {} repeat", 1000), "! 実行ステップが上限（1000）を超えました [repeat]");
  // An operator can serve as the loop body. The first pass pops the 1 and the second finds an
  // empty stack, so the loop ends with the error of pop long before the step limit.
  EXPECT_EQ(test::run("/pop load 1 exch loop", 1000), "! stackunderflow [pop]");
  // A literal array is accepted as a body too. rfind with start position 0 can match only at the
  // beginning, so it serves as a prefix test.
  EXPECT_EQ(test::run("[] cvlit loop", 50).rfind("! 実行ステップが上限", 0), 0u);
  // The final value is far beyond the integer range, so the loop has to run with a real limit and
  // still count its passes.
  EXPECT_EQ(test::run("0 1 1e30 {} for", 100), "! 実行ステップが上限（100）を超えました [for]");
  // With bodies that count steps, the limit is unchanged.
  EXPECT_EQ(test::run("3 {1} repeat", 5), "1 1 1");
  // Together with the run above this fixes the cost of the program at exactly five steps; counting
  // one step more or one less breaks one of the two expectations.
  EXPECT_EQ(test::run("3 {1} repeat", 4), "! 実行ステップが上限（4）を超えました [repeat]");
}

// for has a cap of its own on the number of passes, and this loop of 100,000,001 passes meets it
// before using up a step limit of 100,000,000. The second run shows that the cap is applied while
// looping and not judged from the operands beforehand, since the step limit can still come first.
TEST(EpsOpsControl, ForRunLimit) {
  EXPECT_EQ(test::run("0 1 100000000 {pop} for", 100'000'000), "! for ループが長すぎます [for]");
  // A lower step limit ends the loop first.
  EXPECT_EQ(test::run("0 1 100000000 {pop} for", 1000), "! 実行ステップが上限（1000）を超えました [for]");
}

// store writes where the key is already defined: x lives in userdict and becomes 2 there, so it is
// still 2 after end. The unknown y goes into the current dictionary, so userdict does not know it.
// Three dictionaries are on the stack from the start, and cleardictstack returns to those three.
TEST(EpsOpsDict, Results) {
  // Writing a number into a string keeps its low byte: 300 leaves 44, a comma, and -1 leaves 255.
  // 1e300 is first clamped to the largest integer, whose low byte is 255 as well. get reads index
  // -1 as the first element and cuts 1.7 to 1.
  check({
      {"10 dict length -5 dict length 10 dict maxlength", "0 0 17"},
      {"<< /a 1 /b 2 /c 3 >> maxlength", "19"},
      {"/a 1 def /a load", "1"},
      {"1 (x) def 1.0 load", "(x)"},
      {"countdictstack userdict begin userdict begin countdictstack cleardictstack countdictstack", "3 5 3"},
      {"/x 1 def 5 dict begin /x 2 store /y 3 store currentdict length x currentdict /y known end x userdict /y known", "1 2 true 2 false"},
      {"/x 1 def /x where exch userdict eq /nosuch where", "true true false"},
      {"userdict /x known /x 1 def userdict /x known", "false true"},
      {"[10 20 30] 1 get [10 20 30] -1 get [10 20 30] 1.7 get (AB) 1 get", "20 10 20 66"},
      {"(AB) dup 0 300 put dup 1 -1 put", "(,\\377)"},
      {"(AB) dup 0 1e300 put", "(\\377B)"},
      {"[1 2] dup 1 /x put", "[1 /x]"},
      {"<< /a 1 >> dup /a undef length << >> dup /zz undef length", "0 0"},
      {"/abc length (abc) length {1 2} length << /a 1 >> length", "3 3 2 1"},
      {"currentdict userdict eq", "true"},
      {"1 (one) def 1 load /1 load (1) load 1.0 load", "(one) (one) (one) (one)"},
      {"systemdict /systemdict get systemdict eq", "true"},
      {"shareddict /q 7 put globaldict /q get", "7"},
      {"StandardEncoding length StandardEncoding 65 get ISOLatin1Encoding 0 get", "256 /.notdef /.notdef"},
      {"systemdict /statusdict known systemdict /$error known", "true true"},
  });
}

// put is stricter than get: index -1 is a range error here although get accepts it. The largest
// integer as an index checks that the bounds test does not wrap around. The second end fails
// because the first has removed the only dictionary above the permanent ones.
TEST(EpsOpsDict, Errors) {
  check_with_stack({
      {"/b load", "! undefined: b [load] | "},
      {"userdict begin end end", "! dictstackunderflow [end] | "},
      {"[10 20 30] 3 get", "! rangecheck: get [get] | "},
      {"[10 20 30] /a get", "! typecheck: get [get] | "},
      {"<< /a 1 >> /b get", "! undefined: b [get] | "},
      {"true 0 get", "! typecheck: get（booleantype） [get] | "},
      {"[10 20 30] -1 0 put", "! rangecheck: put [put] | "},
      {"(AB) 2 65 put", "! rangecheck: put [put] | "},
      {"(AB) -1 65 put", "! rangecheck: put [put] | "},
      {"(AB) 9223372036854775807 65 put", "! rangecheck: put [put] | "},
      {"(AB) 0 (x) put", "! typecheck: put [put] | "},
      {"5 0 1 put", "! typecheck: put（integertype） [put] | "},
      {"<< >> [1] 1 put", "! typecheck: put [put] | "},
      {"5 length", "! typecheck: length（integertype） [length] | "},
      {"1 def", "! stackunderflow [def] | "},
      {"true 1 def", "! typecheck: 名前が必要です（booleantype） [def] | "},
      {"5 begin", "! typecheck: 辞書が必要です（integertype） [begin] | "},
  });
}

TEST(EpsOpsDict, DictionaryStackIsBounded) {
  // Without a bound every look-up walks an ever longer stack and the loop
  // runs for minutes before the step limit ends it.
  const std::string r = test::run("{ 1 dict begin } loop");
  EXPECT_EQ(r.rfind("! limitcheck: 辞書スタックが深すぎます（上限 250） [begin]", 0), 0u) << r;
  // The three starting dictionaries plus 247 make exactly 250, so the bound itself is still
  // allowed and only the next begin would fail.
  EXPECT_EQ(test::run("247 { 1 dict begin } repeat countdictstack"), "250");
}

TEST(EpsOpsDict, CapacityHintChangesNoResult) {
  // Whatever the hint, the dictionary starts empty, holds what is put in and
  // reports the same lengths; a hint never raises an error of its own.
  const char* fill = " dup 1 (one) put dup /a 2 put dup 1 get exch dup /a get exch dup length exch maxlength";
  // The hints cover zero, negative, fractional and very large values, up to the largest 64-bit
  // integer and reals far outside that range, where a plain conversion to a size would go wrong.
  const char* hints[] = {"0", "1", "6", "7", "1000", "100000", "1000000000", "9223372036854775807",
                         "-1", "-9223372036854775807", "1.5", "1e300", "-1e300"};
  for (const char* hint : hints) {
    EXPECT_EQ(test::run(std::string(hint) + " dict length " + hint + " dict maxlength"), "0 17") << hint;
    // The exch calls in the fill text keep the dictionary on top, so each value read slips beneath
    // it: (one), then 2, then the length 2, and last 18 as maxlength. An empty dictionary reports
    // 17.
    EXPECT_EQ(test::run(std::string(hint) + " dict" + fill), "(one) 2 2 18") << hint;
  }
  // Ignoring the size of a hint does not mean ignoring the operand: it must be present and be a
  // number.
  check_with_stack({
      {"dict", "! stackunderflow [dict] | "},
      {"(7) dict", "! typecheck: 整数が必要です（stringtype） [dict] | "},
  });
}

TEST(EpsOpsDict, CapacityHintsAreBoundedByTheBudgets) {
  // Builds its own interpreter because the memory limit has to be set before the run and the heap
  // counter read after it.
  auto run_limited = [](const std::string& program, size_t memory, uint64_t steps) {
    Interpreter in;
    in.heap.limit = memory;
    in.step_limit = steps;
    RunOutcome r = run_program(in, program);
    // Checked for failed runs too, so a program stopped by its step limit must also have stayed
    // inside the memory budget.
    EXPECT_LE(in.heap.live_bytes, memory) << program;
    return r.ok ? show_stack(in) : "! " + r.error;
  };
  // Huge hints kept on the operand stack: the room reserved stays inside
  // the memory budget, and the program runs as it would without hints.
  EXPECT_EQ(run_limited("[ 100000 { 1000000000 dict } repeat ] length", 64 << 20, 1'000'000), "100000");
  // Honouring these hints in full would need room for 1,000,000,000 entries, while 64 MiB leaves
  // about 6,700 bytes for each of the 10,000 dictionaries. A reservation therefore has to give way
  // when memory is short instead of raising an error.
  EXPECT_EQ(run_limited("[ 10000 { 100000 dict } repeat ] length", 64 << 20, 1'000'000), "10000");
  // The same load with one entry stored in each dictionary, so those that got little or no
  // reserved room must still accept a key.
  EXPECT_EQ(run_limited("[ 10000 { 100000 dict dup 1 1 put } repeat ] length", 64 << 20, 1'000'000), "10000");
  // Without budgets a hint still reserves no more than a bounded table.
  EXPECT_EQ(run_limited("1099511627776 dict length", SIZE_MAX, UINT64_MAX), "0");
  // Reserved room costs steps too, so it buys no work the step limit does not allow.
  EXPECT_EQ(run_limited("{ 100000 dict 1 1 put } loop", 512 << 20, 1'000'000),
            "! 実行ステップが上限（1000000）を超えました [loop]");
}

TEST(EpsOpsDict, ReservedRoomIsChargedOnce) {
  // Filling a dictionary made with a hint leaves the budget where filling one
  // without a hint does: each new key takes over a reserved entry.
  auto live_after = [](const std::string& program) {
    // A new interpreter for each program keeps the byte count free of objects from the run it is
    // compared with.
    Interpreter in;
    EXPECT_TRUE(run_program(in, program).ok) << program;
    return in.heap.live_bytes;
  };
  // Each pass turns the loop value i into "d i i put", so the dictionary receives one new key per
  // pass.
  const char* fill = " def 0 1 4999 { d exch dup put } for";
  // The hint equals the number of keys, so no reserved entry is left over at the end. A
  // reservation charged in addition to the entries that fill it would make the left side larger.
  EXPECT_EQ(live_after(std::string("/d 5000 dict") + fill), live_after(std::string("/d 0 dict") + fill));
  EXPECT_EQ(live_after(std::string("/d 100000 dict") + " def 0 1 99999 { d exch dup put } for"),
            live_after(std::string("/d 0 dict") + " def 0 1 99999 { d exch dup put } for"));
}

// getinterval returns a copy, so writing into the piece leaves (abcdef) unchanged, while
// putinterval changes its target in place and treats a start of -3 as 0. astore returns a literal
// array even when it filled a procedure, and the procedure itself stays executable. An empty
// pattern is not found by search but does match in anchorsearch.
TEST(EpsOpsArray, Results) {
  // cvrs limits the base to 2 through 36: 10 in base 1 gives 1010, and 35 in base 99 gives Z.
  // Negative integers are written as 64-bit two's complement, hence sixteen F digits. bind goes
  // into nested procedures but not into literal arrays, and it leaves names alone once the program
  // has redefined them. readonly does not prevent a later put.
  check({
      {"3 array 0 array", "[null null null] []"},
      {"1000000 array length", "1000000"},
      {"2 string", "(\\000\\000)"},
      {"1 2 3 3 array astore", "[1 2 3]"},
      {"{0 0} 1 2 3 -1 roll astore dup xcheck", "[1 2] false"},
      {"{0 0} dup 1 2 3 -1 roll astore pop", "{1 2}"},
      {"[1 2] aload", "1 2 [1 2]"},
      {"{1 2} aload", "1 2 {1 2}"},
      {"(abcdef) 1 3 getinterval", "(bcd)"},
      {"(abcdef) dup 1 3 getinterval 0 88 put", "(abcdef)"},
      {"{1 2 3} 1 2 getinterval", "{2 3}"},
      {"(ab) cvx 0 1 getinterval xcheck", "true"},
      {"(abcdef) dup 2 (XY) putinterval", "(abXYef)"},
      {"(abc) dup -3 (X) putinterval", "(Xbc)"},
      {"[1 2 3] dup 1 {8 9} putinterval", "[1 8 9]"},
      {"(abcabc) (ca) search", "(bc) (ca) (ab) true"},
      {"(abc) (x) search (abc) () search", "(abc) false (abc) false"},
      {"(abc) (ab) anchorsearch (abc) () anchorsearch (ab) (abc) anchorsearch",
       "(c) (ab) true (abc) () true (ab) false"},
      {"123 10 string cvs -7 5 string cvs 3.0 5 string cvs 0.1 5 string cvs", "(123) (-7) (3.0) (0.1)"},
      {"1e20 30 string cvs true 5 string cvs /abc 5 string cvs /add load 5 string cvs",
       "(100000000000000000000) (true) (abc) (add)"},
      {"[1] 20 string cvs 1e-7 20 string cvs -0.0 5 string cvs 1e15 20 string cvs",
       "(--nostringval--) (0.0000001) (-0.0) (1000000000000000)"},
      {"5 string dup 1 exch cvs pop", "(1\\000\\000\\000\\000)"},
      {"255 16 10 string cvrs 255 2 10 string cvrs 10 1 10 string cvrs 35 99 10 string cvrs",
       "(FF) (11111111) (1010) (Z)"},
      {"-1 16 20 string cvrs 3.0 10 10 string cvrs /a 10 10 string cvrs 0 16 5 string cvrs",
       "(FFFFFFFFFFFFFFFF) (3.0) () (0)"},
      {"(abc) cvn (abc) cvx cvn xcheck /a cvn", "/abc true /a"},
      {"[1] cvx xcheck {1} cvlit xcheck (1 2 add) cvx xcheck /add load xcheck 5 xcheck",
       "true false true true false"},
      {"(s) dup cvx xcheck exch xcheck", "true false"},
      {"/x cvx cvlit /x cvx", "/x x"},
      {"5 type {1} type /a type /a cvx type (s) type 1.5 type null type mark type", "/integertype /arraytype "
       "/nametype /nametype /stringtype /realtype /nulltype /marktype"},
      {"<< >> type /add load type currentfile type true type", "/dicttype /operatortype /filetype /booleantype"},
      {"{1} readonly dup 0 2 put 5 rcheck 5 wcheck 5 executeonly 5 noaccess", "{2} true true 5 5"},
      {"{moveto {lineto}} bind dup 0 get type exch 1 get 0 get type", "/operatortype /operatortype"},
      {"/moveto {} def {moveto} bind 0 get type", "/nametype"},
      {"{0} dup 0 [/moveto cvx] put bind 0 get 0 get type", "/nametype"},
      {"5 bind", "5"},
      {"{add} bind 0 get xcheck", "true"},
  });
}

// The start index is tested before the type of the container, so "5 -1 1 getinterval" is a range
// error and "5 0 1 getinterval" a type error. With the largest integer as start, adding the length
// must not wrap past the bounds check. A failed astore gives up only the array and leaves the
// values it could not store.
TEST(EpsOpsArray, Errors) {
  check_with_stack({
      {"-1 array", "! rangecheck: array [array] | "},
      {"1000001 array", "! rangecheck: array [array] | "},
      {"100000001 string", "! rangecheck: string [string] | "},
      {"1 2 3 array astore", "! stackunderflow: astore [astore] | 1 2"},
      {"5 aload", "! typecheck: aload（integertype） [aload] | "},
      {"(abc) 2 2 getinterval", "! rangecheck: getinterval [getinterval] | "},
      {"(abc) -1 1 getinterval", "! rangecheck: getinterval [getinterval] | "},
      {"(abc) 9223372036854775807 1 getinterval", "! rangecheck: getinterval [getinterval] | "},
      {"5 0 1 getinterval", "! typecheck: getinterval（integertype） [getinterval] | "},
      {"5 -1 1 getinterval", "! rangecheck: getinterval [getinterval] | "},
      {"(abc) 2 (XY) putinterval", "! rangecheck: putinterval [putinterval] | "},
      {"(abc) 9223372036854775807 (XY) putinterval", "! rangecheck: putinterval [putinterval] | "},
      {"[1 2 3] 0 (x) putinterval", "! typecheck: putinterval [putinterval] | "},
      {"123 2 string cvs", "! rangecheck: cvs の文字列が短すぎます [cvs] | "},
      {"/a 16 10 string cvrs", "! typecheck: cvrs [cvrs] | "},
      {"255 16 1 string cvrs", "! rangecheck: cvrs [cvrs] | "},
      {"5 cvn", "! typecheck: cvn（integertype） [cvn] | "},
      {"(a) 1 search", "! typecheck: 文字列が必要です（integertype） [search] | (a)"},
  });
}

// Reading starts at the byte directly after the operator name, so the separating newline or space
// is part of the data. readline fills the string and discards the rest of the line: " abcdef" into
// three bytes gives ( ab), and the program goes on with 1. At the end of input readline returns
// its buffer at full length, while readstring returns an empty string.
TEST(EpsOpsFile, CurrentFileReaders) {
  check({
      {"currentfile 5 string readstring\nHELL7", "(\\012HELL) true 7"},
      {"currentfile 3 string readline abcdef\n1", "( ab) true 1"},
      {"currentfile 3 string readline\n/abcdef", "() true /abcdef"},
      {"currentfile 10 string readline xy\r\n2", "( xy) true 2"},
      {"currentfile 10 string readline", "(\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000) false"},
      {"currentfile read", "false"},
      {"currentfile read  7", "32 true 7"},
            {"currentfile 10 string readstring", "() false"},
      {"currentfile 0 string readstring", "() true"},
      {"currentfile bytesavailable currentfile status", "-1 false"},
      {"1 2 3 print = == 4 closefile stack pstack flush", ""},
  });
}

// filter accepts an unknown name and returns a file; the error is raised only when that file is
// executed or read. Text filters on currentfile use up the program text through their end marker,
// so the 4 or 5 behind it runs as ordinary code after the decoded program has left 3.
TEST(EpsOpsFile, Filters) {
  check({
      {"(abc) /Foo filter type", "/filetype"},
      {"(abc) /Foo filter cvx exec", "! 未対応: フィルタ Foo [exec]"},
      {"(abc) << /EarlyChange 0 >> /DCTDecode filter cvx exec",
       "! 未対応: DCTDecode（JPEG）を PostScript として実行しようとしました [exec]"},
      {"(x) 0 () /SubFileDecode filter cvx exec", "! 未対応: SubFileDecode [exec]"},
      {"currentfile /ASCIIHexDecode filter 10 string readline",
       "! 未対応: フィルタ付きファイルからの readline [readline]"},
      {"(x) /ASCIIHexDecode filter read", "! 未対応: フィルタ付きファイルからの read [read]"},
      {"5 /ASCIIHexDecode filter", "! typecheck: filter のデータ源（integertype） [filter]"},
      {"token", "! 未対応: token 演算子 [token]"},
      {"currentfile cvx exec", "! 未対応: currentfile を直接 exec しています [exec]"},
      {"currentfile /LZWDecode filter cvx exec", "! 未対応: currentfile から生バイナリのフィルタ（Lzw { early: true }）を読む形式です [exec]"},
      {"currentfile << /EarlyChange 0 >> /LZWDecode filter cvx exec", "! 未対応: currentfile から生バイナリのフィルタ（Lzw { early: false }）を読む形式です [exec]"},
      {"currentfile /Fo\"o filter cvx exec", "! 未対応: currentfile から生バイナリのフィルタ（Other(\"Fo\\\"o\")）を読む形式です [exec]"},
      {"currentfile /ASCII85Decode filter cvx exec 0d&4o@:Wm~> 4", "3 4"},
      {"currentfile /ASCIIHexDecode filter cvx exec 31203220616464> 5", "3 5"},
      {"(31203220616464) /ASCIIHexDecode filter cvx exec", "3"},
  });
}

// The number is cut toward zero before it is tested, so 0.5 and -0.9 count as 0 and give false.
// Values that are not numbers, such as false or a name, leave the default of true.
TEST(EpsOpsFile, EarlyChange) {
  // The message text shows the flag that the dictionary gave.
  const Case cases[] = {
      {"0", "false"}, {"0.5", "false"}, {"-0.9", "false"}, {"1", "true"},
      {"2", "true"}, {"false", "true"}, {"/n", "true"},
  };
  // In this table program holds only the dictionary value and expected only the flag; the loop
  // builds the full program and message around them.
  for (const auto& c : cases) {
    std::string program = std::string("currentfile << /EarlyChange ") + c.program + " >> /LZWDecode filter cvx exec";
    std::string expected = std::string("! 未対応: currentfile から生バイナリのフィルタ（Lzw { early: ") + c.expected +
                           " }）を読む形式です [exec]";
    EXPECT_EQ(test::run(program), expected) << c.program;
  }
}

// Settings are accepted and dropped: currentglobal is still false after "true setglobal". The line
// of numbered setters leaves an empty stack, which shows that each one consumes its operand.
TEST(EpsOpsSystem, FixedAnswers) {
  check({
      {"languagelevel 3 ge version length product length", "true 4 10"},
      {"vmstatus pop pop", "0"},
      {"true setglobal currentglobal currentshared", "false false"},
      {"realtime realtime sub usertime revision serialnumber countexecstack", "0 0 0 0 0"},
      {"currentsystemparams length currentuserparams type", "0 /dicttype"},
      {"1 setshared 2 setvmthreshold 3 vmreclaim 4 setsystemparams 5 setuserparams 6 setobjectformat nulldevice",
       ""},
      {"1 setpagedevice showpage currentcolorrendering length", "0"},
  });
  // Even operators without a visible effect insist on their operand, so these two fail on an empty
  // stack.
  EXPECT_EQ(test::run("setglobal"), "! stackunderflow [setglobal]");
  EXPECT_EQ(test::run("print"), "! stackunderflow [print]");
}

}  // namespace
}  // namespace zvx::eps
