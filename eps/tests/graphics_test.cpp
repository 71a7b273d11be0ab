// Graphics operators: state and matrices, paths, painting and clipping,
// colour, and the device/font/text answers, as SVG text and stack results.
#include <gtest/gtest.h>

#include "graphics_test_util.h"
#include "ps_test_util.h"

namespace zvx::eps {
namespace {

using test::body_of;
using test::Case;
using test::draw;

// The stack after a run on the page 0 0 100 100, or "! " and the error.
std::string stack_of(const std::string& program) {
  test::Drawn d = draw(program);
  return d.error.empty() ? d.stack : "! " + d.error;
}

void run_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(stack_of(c->program), c->expected) << c->program;
}
// std::begin and std::end take the size from the array type, so the argument must be a real array
// and not a pointer.
#define RUN_CASES(arr) run_cases(std::begin(arr), std::end(arr))

// The page has its corners at 10 20 and 110 220. Its matrix subtracts the left edge and flips y
// about the top, so 10 220 maps to 0 0. The state keeps the mapped point, and currentpoint maps it
// back to user coordinates.
TEST(EpsGraphicsState, PageMatrixAndCurrentPoint) {
  test::Drawn d = draw("10 220 moveto currentpoint matrix currentmatrix", 10, 20, 110, 220);
  EXPECT_EQ(d.stack, "10.0 220.0 [1.0 0.0 0.0 -1.0 -10.0 220.0]");
  ASSERT_TRUE(d.canvas.state.current_point);
  EXPECT_EQ(d.canvas.state.current_point->x, 0);
  EXPECT_EQ(d.canvas.state.current_point->y, 0);
}

// With a matrix on top of the stack, transform and translate work on that one; without it they use
// the current matrix, which starts with the page flip. So 10 20 translate sends 0 0 to 10 80, and
// after scaling by 2 the inverse of 10 10 is 5 and (100 - 10) / 2 = 45. A matrix that cannot be
// inverted gives undefinedresult.
TEST(EpsGraphicsState, MatrixOperators) {
  const Case cases[] = {
      {"[1 2 3 4 5] setmatrix", "! rangecheck: 行列は 6 要素です [setmatrix]"},
      {"[1 2 3 4 5 /x] setmatrix", "! typecheck: 行列の要素 [setmatrix]"},
      {"(abcdef) setmatrix", "! typecheck: 行列が必要です（stringtype） [setmatrix]"},
      {"[2 0 0 0 0 0] matrix invertmatrix", "! undefinedresult: 逆行列 [invertmatrix]"},
      {"1 2 [1 0 0 1 5 5] transform matrix currentmatrix", "6.0 7.0 [1.0 0.0 0.0 -1.0 -0.0 100.0]"},
      {"10 20 matrix translate", "[1.0 0.0 0.0 1.0 10.0 20.0]"},
      {"10 20 translate 0 0 transform", "10.0 80.0"},
      {"2 3 scale 1 1 dtransform", "2.0 -3.0"},
      {"[2 0 0 2 0 0] concat 10 10 itransform", "5.0 45.0"},
      {"[1 0 0 1 0 0] [2 0 0 2 1 1] matrix concatmatrix", "[2.0 0.0 0.0 2.0 1.0 1.0]"},
      {"[2 0 0 4 0 0] matrix invertmatrix", "[0.5 -0.0 -0.0 0.25 0.0 0.0]"},
      {"90 matrix rotate 0 get", "0.00000000000000006123233995736766"},
      {"matrix identmatrix", "[1.0 0.0 0.0 1.0 0.0 0.0]"},
      {"3 3 [0 0 0 0 0 0] setmatrix 3 3 idtransform", "! undefinedresult: 逆行列 [idtransform]"},
      {"5 matrix translate", "! stackunderflow [translate]"},
  };
  RUN_CASES(cases);
}

// Values out of range are adjusted without an error: a width of -3 becomes 3, cap 5 becomes 2,
// join -1 becomes 0 and a miter limit of 0.5 becomes 1. The string in the dash array is left out,
// while a string as the width is a typecheck.
TEST(EpsGraphicsState, LineParameters) {
  const Case cases[] = {
      {"-3 setlinewidth currentlinewidth", "3.0"},
      {"5 setlinecap currentlinecap -1 setlinejoin currentlinejoin", "2 0"},
      {"0.5 setmiterlimit currentmiterlimit", "1.0"},
      {"[3 (x) 2] 1 setdash currentdash", "[3.0 2.0] 1.0"},
      {"0.2 setflat currentflat true setstrokeadjust currentstrokeadjust true setoverprint currentoverprint",
       "0.2 true true"},
      {"(w) setlinewidth", "! typecheck: 数値が必要です（stringtype） [setlinewidth]"},
  };
  RUN_CASES(cases);
}

// In the second case 1.0 is read under two gsaves, exch brings the save object to the top, and
// restore undoes both levels at once, so the grey is back at 0.5. grestore with nothing saved does
// nothing.
TEST(EpsGraphicsState, SaveAndRestore) {
  const Case cases[] = {
      {"save", "-save-"},
      {"0.5 setgray save gsave 1 setgray gsave currentrgbcolor pop pop exch restore currentrgbcolor pop pop", "1.0 0.5"},
      {"grestore grestoreall 1", "1"},
      {"1 restore", "! typecheck: restore（integertype） [restore]"},
      {"2 setlinewidth gsave 5 setlinewidth grestore currentlinewidth", "2.0"},
  };
  RUN_CASES(cases);
  // A save's level restores only down to itself.
  EXPECT_EQ(stack_of("save /s exch def gsave gsave s restore s restore 1"), "1");
  // restore also drops the gsave levels made after the save, and the default width of 1 returns.
  test::Drawn d = draw("save gsave gsave 3 setlinewidth restore");
  EXPECT_TRUE(d.canvas.gsave_stack.empty());
  EXPECT_EQ(d.canvas.state.line_width, 1.0);
}

TEST(EpsGraphicsState, ClipGroupsCloseWithTheirState) {
  // A clip made after gsave is closed by the matching grestore; a gsave made
  // inside the clip group and undone closes nothing.
  const std::string body = body_of(
      "gsave 10 10 moveto 50 10 lineto 30 40 lineto closepath clip newpath "
      "gsave grestore 0 0 moveto 5 5 lineto stroke grestore 0 0 moveto 1 1 lineto stroke");
  EXPECT_EQ(body,
            "  <g clip-path=\"url(#c1)\">\n"
            "    <path d=\"M0 100L5 95\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\" stroke-miterlimit=\"10\"/>\n"
            "  </g>\n"
            "  <path d=\"M0 100L1 99\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\" stroke-miterlimit=\"10\"/>\n");
}

// Paths are kept in page coordinates, so y reads as 100 - y. A moveto right after another replaces
// it, and a second closepath adds nothing. Once the matrix is all zeros the current point cannot
// be mapped back, so rlineto reports nocurrentpoint. With radius 0, arct is a plain line to the
// corner.
TEST(EpsPath, Construction) {
  auto path_of = [](const std::string& program) {
    test::Drawn d = draw(program);
    return d.error.empty() ? svg_path_data(3, d.canvas.state.path) : "! " + d.error;
  };
  struct P { const char* program; const char* d; };
  const P cases[] = {
      {"10 10 moveto 20 20 moveto 30 30 lineto", "M20 80L30 70"},
      {"newpath closepath", ""},
      {"0 0 moveto 1 1 lineto closepath closepath", "M0 100L1 99Z"},
      {"0 0 10 0 0 arc", "M10 100C10 100 10 100 10 100"},
      {"rlineto", "! stackunderflow [rlineto]"},
      {"1 1 rlineto", "! nocurrentpoint [rlineto]"},
      {"0 0 moveto [0 0 0 0 0 0] setmatrix 1 1 rlineto", "! nocurrentpoint [rlineto]"},
      {"1 1 lineto", "! nocurrentpoint [lineto]"},
      {"strokepath", "! 未対応: strokepath [strokepath]"},
      {"0 0 moveto 100 0 100 100 0 arct", "M0 100L100 100"},
  };
  for (const P& c : cases) EXPECT_EQ(path_of(c.program), c.d) << c.program;
  EXPECT_EQ(path_of("0 0 moveto 10 0 rlineto 0 5 rmoveto 1 1 2 2 3 3 rcurveto"), "M0 100L10 100M10 95C11 94 12 93 13 92");

  auto count = [](const std::string& program, SegKind k) {
    test::Drawn d = draw(program);
    size_t n = 0;
    for (const PathSegment& s : d.canvas.state.path) n += s.kind == k;
    return n;
  };
  // A sweep is cut into curves of at most a quarter turn: 360 degrees take 4 and 450 take 5. arc
  // runs counterclockwise, so 90 to 0 means 270 degrees and 3 curves, while arcn runs clockwise
  // and covers 90 degrees with 1.
  EXPECT_EQ(count("0 0 10 0 360 arc", SegKind::CurveTo), 4u);
  EXPECT_EQ(count("0 0 10 0 360 arc", SegKind::MoveTo), 1u);
  EXPECT_EQ(count("0 0 10 0 450 arc", SegKind::CurveTo), 5u);
  EXPECT_EQ(count("0 0 10 90 0 arc", SegKind::CurveTo), 3u);
  EXPECT_EQ(count("0 0 10 90 0 arcn", SegKind::CurveTo), 1u);
  // Huge sweeps are bounded instead of looping.
  EXPECT_LE(count("0 0 10 0 1e300 arc", SegKind::CurveTo), 16u);
  // Raising the end angle from 0 to 1e18 in steps of 360 would take about 3e15 rounds.
  EXPECT_LE(count("0 0 10 1e18 0 arc", SegKind::CurveTo), 16u);

  // A whole number of turns far away sweeps nothing, as the loop would.
  EXPECT_EQ(count("0 0 10 3600 0 arc", SegKind::CurveTo), 1u);

  // arc after moveto: a line to its start, the subpath start stays.
  EXPECT_EQ(path_of("50 50 moveto 0 0 10 0 90 arc closepath").substr(0, 18), "M50 50L10 100C10 9");
  test::Drawn closed = draw("50 50 moveto 0 0 10 0 90 arc closepath");
  // closepath returns to the moveto at 50 50, not to the start of the arc at 10 100; the page flip
  // leaves this y at 50.
  EXPECT_EQ(closed.canvas.state.current_point->x, 50);
}

// arcto leaves its two tangent points on the stack and arct leaves nothing. For the right angle at
// 100 0 with radius 10 they are 90 0 and 100 10, where the text also shows the rounding error in
// the last digit. pathbbox covers the control points and not the true curve: the arch in the sixth
// case rises only to y = 75, but the box says 100.
TEST(EpsPath, ArctoAndBoxes) {
  const Case cases[] = {
      {"0 0 moveto 100 0 100 100 10 arcto", "90.0 0.0 100.0 10.000000000000002"},
      {"0 0 moveto 100 0 100 100 0 arcto", "100.0 0.0 100.0 0.0"},
      {"0 0 moveto 100 0 100 100 10 arct currentpoint", "100.0 10.0"},
      {"100 100 10 100 100 10 arcto", "! nocurrentpoint [arcto]"},
      {"0 0 moveto 10 20 30 40 50 60 curveto pathbbox", "0.0 0.0 50.0 60.0"},
      {"0 0 moveto 0 100 100 100 100 0 curveto pathbbox", "0.0 0.0 100.0 100.0"},
      {"pathbbox", "! nocurrentpoint: pathbbox [pathbbox]"},
      {"currentpoint", "! nocurrentpoint [currentpoint]"},
      {"1 1 moveto flattenpath reversepath currentpoint", "1.0 1.0"},
  };
  RUN_CASES(cases);
  // The corner arc turns counterclockwise about (90, 10).
  test::Drawn d = draw("0 0 moveto 100 0 100 100 10 arcto");
  // The join is a line to the tangent point, the arc's own line to its start, which has no length
  // here, and two curves of 45 degrees that meet at 90 + 10 × cos 45° = 97.071.
  EXPECT_EQ(svg_path_data(3, d.canvas.state.path),
            "M0 100L90 100L90 100C92.652 100 95.196 98.946 97.071 97.071C98.946 95.196 100 92.652 100 90");
}

// The default miter limit is 4 in SVG and 10 in PostScript, so the attribute is written at first
// and left out once a program sets 4. Widths and dashes are scaled by the matrix: width 2 under a
// scale of 0.5 is written as 1. A width of 0 becomes 0.25, since a stroke of width 0 draws nothing
// in SVG. A dash of zeros alone is dropped, and filling a lone point writes nothing.
TEST(EpsPaint, FillStrokeAndAttributes) {
  struct B { const char* program; const char* body; };
  const B cases[] = {
      {"0 0 moveto fill", ""},
      {"0 0 moveto closepath stroke",
       "  <path d=\"M0 100Z\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\" stroke-miterlimit=\"10\"/>\n"},
      {"0 0 moveto 10 0 lineto 10 10 lineto 0 10 lineto closepath fill",
       "  <path d=\"M0 100L10 100L10 90L0 90Z\" fill=\"#000000\"/>\n"},
      {"0 0 moveto 10 0 lineto 10 10 lineto eofill",
       "  <path d=\"M0 100L10 100L10 90\" fill=\"#000000\" fill-rule=\"evenodd\"/>\n"},
      {"[0.5 0 0 -0.5 0 100] setmatrix 2 setlinewidth 1 setlinecap 0 0 moveto 1 1 lineto stroke",
       "  <path d=\"M0 100L0.5 99.5\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\" stroke-linecap=\"round\" "
       "stroke-miterlimit=\"10\"/>\n"},
      {"0 setlinewidth 2 setlinecap 1 setlinejoin 0 0 moveto 1 0 lineto stroke",
       "  <path d=\"M0 100L1 100\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.25\" "
       "stroke-linecap=\"square\" stroke-linejoin=\"round\"/>\n"},
      {"2 setlinejoin 4 setmiterlimit 0 0 moveto 1 0 lineto stroke",
       "  <path d=\"M0 100L1 100\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\" stroke-linejoin=\"bevel\"/>\n"},
      {"4 setmiterlimit [0 0] 0 setdash 0 0 moveto 1 0 lineto stroke",
       "  <path d=\"M0 100L1 100\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n"},
      {"4 setmiterlimit [3 0] 0 setdash 0 0 moveto 1 0 lineto stroke",
       "  <path d=\"M0 100L1 100\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\" stroke-dasharray=\"3 0\"/>\n"},
      {"4 setmiterlimit 2 2 scale [3 -1] 1.5 setdash 0 0 moveto 1 0 lineto stroke",
       "  <path d=\"M0 100L2 100\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\" stroke-dasharray=\"6 -2\" "
       "stroke-dashoffset=\"3\"/>\n"},
      {"1 0 0 setrgbcolor 10 10 20 30 rectfill",
       "  <path d=\"M10 90L30 90L30 60L10 60Z\" fill=\"#ff0000\"/>\n"},
      {"[1 2 3 4 5 6] rectfill", "  <path d=\"M1 98L4 98L4 94L1 94Z\" fill=\"#000000\"/>\n"},
      {"[] rectfill [] rectstroke", ""},
      {"4 setmiterlimit 0 0 1 1 [2 0 0 2 0 0] rectstroke",
       "  <path d=\"M0 100L1 100L1 99L0 99Z\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n"},
  };
  for (const B& c : cases) EXPECT_EQ(body_of(c.program), c.body) << c.program;

  // Painting empties the path; the rectangle operators leave it alone.
  EXPECT_EQ(stack_of("0 0 moveto 1 1 lineto stroke currentpoint"), "! nocurrentpoint [currentpoint]");
  EXPECT_EQ(stack_of("5 5 moveto 0 0 1 1 rectfill currentpoint"), "5.0 5.0");
  // Unlike rectfill, rectclip ends with an empty path, so the current point is gone.
  EXPECT_EQ(stack_of("5 5 moveto 0 0 1 1 rectclip currentpoint"), "! nocurrentpoint [currentpoint]");
  // An unsupported operator fails with its operand still on the stack, shown after the bar.
  EXPECT_EQ(test::run_with_stack("(abc) rectfill"), "! 未対応: rect 系の数値文字列引数 [rectfill] | (abc)");
  EXPECT_EQ(test::run("1 2 (x) 4 rectfill"), "! typecheck: 数値が必要です（stringtype） [rectfill]");
  EXPECT_EQ(draw("0 0 moveto 1 1 lineto stroke 0 0 1 1 rectfill").canvas.element_counter, 2u);
}

TEST(EpsPaint, OutputIsBounded) {
  // A program that strokes in a loop stops at the output limit instead of
  // writing until its step limit.
  Interpreter in(make_canvas(0, 0, 100, 100));
  // The limit has to be lowered before the run. Each stroke here writes 95 bytes, so 4096 bytes
  // are passed after some forty rounds.
  in.canvas.output_limit = 4096;
  RunOutcome r = run_program(in, "{0 0 moveto 1 1 lineto stroke} loop");
  EXPECT_EQ(r.error, "limitcheck: SVG の出力が上限（4096 バイト）を超えました [loop]");
  // The text may pass the limit by the element that crossed it, and 200 bytes leave room for one.
  EXPECT_LE(in.canvas.body.size(), 4096u + 200);

  // So does a program that saves the state over and over, or grows a path.
  for (const char* program : {"0 0 moveto 1 1 1000 {pop 1 1 lineto} for {gsave} loop", "0 0 moveto {1 1 lineto} loop",
                              "{0 0 moveto 1 1 lineto fill} loop"}) {
    Interpreter m(make_canvas(0, 0, 100, 100));
    // Each program makes another kind of data grow: saved states that hold a long path, the path
    // itself, and the records of painted shapes. The output limit of 64 MiB lies far above this 1
    // MiB so that the memory limit is met first.
    m.canvas.memory_limit = 1 << 20;
    m.canvas.output_limit = 64 << 20;
    RunOutcome big = run_program(m, program);
    EXPECT_EQ(big.error.rfind("limitcheck: 描画データが上限（1048576 バイト）を超えました", 0), 0u) << program << ": " << big.error;
  }
  // Restoring gives the bytes back.
  test::Drawn d = draw("0 0 moveto 1 1 lineto gsave gsave grestore grestore save restore");
  EXPECT_EQ(d.canvas.held_bytes, 0u);
}

// A clip that covers the whole page, or that repeats the box already in force, adds no group. An
// empty clip must be written all the same, with an empty path, because it hides everything painted
// under it. The body is read straight from the canvas, so groups still open have no closing tag
// here.
TEST(EpsPaint, Clipping) {
  struct B { const char* program; const char* defs; const char* body; };
  const B cases[] = {
      {"0 0 100 100 rectclip", "", ""},
      {"clippath clip", "", ""},
      {"10 10 20 20 rectclip 10 10 20 20 rectclip",
       "    <clipPath id=\"c1\"><path d=\"M10 90L30 90L30 70L10 70Z\"/></clipPath>\n",
       "  <g clip-path=\"url(#c1)\">\n"},
      {"0 0 moveto 100 0 lineto 0 100 lineto closepath eoclip",
       "    <clipPath id=\"c1\"><path d=\"M0 100L100 100L0 0Z\" clip-rule=\"evenodd\"/></clipPath>\n",
       "  <g clip-path=\"url(#c1)\">\n"},
      {"[] rectclip", "    <clipPath id=\"c1\"><path d=\"\"/></clipPath>\n", "  <g clip-path=\"url(#c1)\">\n"},
      {"10 10 50 50 rectclip 20 20 10 10 rectclip 0 0 moveto 1 1 lineto fill",
       "    <clipPath id=\"c1\"><path d=\"M10 90L60 90L60 40L10 40Z\"/></clipPath>\n"
       "    <clipPath id=\"c2\"><path d=\"M20 80L30 80L30 70L20 70Z\"/></clipPath>\n",
       "  <g clip-path=\"url(#c1)\">\n    <g clip-path=\"url(#c2)\">\n      <path d=\"M0 100L1 99\" fill=\"#000000\"/>\n"},
  };
  for (const B& c : cases) {
    test::Drawn d = draw(c.program);
    EXPECT_EQ(d.error, "") << c.program;
    EXPECT_EQ(d.canvas.defs, c.defs) << c.program;
    EXPECT_EQ(d.canvas.body, c.body) << c.program;
  }
  // Nested clips close inner first; the path inside sits six blanks deep.
  test::Drawn nested = draw("gsave 10 10 50 50 rectclip 20 20 10 10 rectclip 0 0 moveto 10 10 lineto stroke grestore");
  EXPECT_EQ(nested.canvas.body,
            "  <g clip-path=\"url(#c1)\">\n    <g clip-path=\"url(#c2)\">\n"
            "      <path d=\"M0 100L10 90\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\" stroke-miterlimit=\"10\"/>\n"
            "    </g>\n  </g>\n");
  // The clip box shrinks to the intersection; clippath returns it.
  EXPECT_EQ(stack_of("10 10 50 50 rectclip 0 0 30 30 rectclip clippath pathbbox"), "10.0 10.0 30.0 30.0");
  // Records for the calibration.
  test::Drawn rec = draw("10 10 50 50 rectclip 1 0 0 setrgbcolor 0 0 100 100 rectfill 0 0 moveto 9 9 lineto stroke");
  ASSERT_EQ(rec.canvas.paint_records.size(), 2u);
  EXPECT_EQ(rec.canvas.paint_records[0].color, "#ff0000");
  // A record lists its clips as indices into clip_paths. Both shapes were painted under the one
  // clip, which is stored once.
  EXPECT_EQ(rec.canvas.paint_records[0].clips, std::vector<uint32_t>{0});
  EXPECT_EQ(rec.canvas.paint_records[1].kind, PaintRecord::Kind::Stroke);
  EXPECT_EQ(rec.canvas.clip_paths.size(), 1u);
}

// setgray clamps before it stores, while setrgbcolor stores 1.5 and the clamping shows only in
// currentrgbcolor, as the first two cases tell. ICCBased with N 4 becomes DeviceCMYK and starts in
// its initial colour, 0 0 0 1. Hue 1 is the same as hue 0, and with saturation 0 the hue has no
// effect.
TEST(EpsColor, Operators) {
  const Case cases[] = {
      {"1.5 setgray currentrgbcolor currentcolor", "1.0 1.0 1.0 1.0"},
      {"1.5 0 0 setrgbcolor currentrgbcolor currentcolor", "1.0 0.0 0.0 1.5 0.0 0.0"},
      {"1 0 0 setrgbcolor currentgray", "0.3"},
      {"1 0.5 0 setrgbcolor currentcmykcolor", "0.0 0.5 1.0 0.0"},
      {"0.1 0.2 0.3 0.4 setcmykcolor currentcmykcolor", "0.1 0.2 0.3 0.4"},
      {"0 1 1 sethsbcolor currentrgbcolor", "1.0 0.0 0.0"},
      {"1 1 1 sethsbcolor currentrgbcolor", "1.0 0.0 0.0"},
      {"0.5 0 0.7 sethsbcolor currentrgbcolor", "0.7 0.7 0.7"},
      {"0 1 0 setrgbcolor currenthsbcolor", "0.3333333333333333 1.0 1.0"},
      {"currentcolorspace", "[/DeviceGray]"},
      {"/DeviceRGB setcolorspace 0 0 1 setcolor currentrgbcolor currentcolorspace", "0.0 0.0 1.0 [/DeviceRGB]"},
      {"[/ICCBased << /N 4 >>] setcolorspace currentcolor currentcolorspace", "0.0 0.0 0.0 1.0 [/DeviceCMYK]"},
      {"[/ICCBased << /N 2 >>] setcolorspace", "! 未対応: ICCBased 色空間（成分数不明） [setcolorspace]"},
      {"[/ICCBased] setcolorspace", "! 未対応: ICCBased 色空間（成分数不明） [setcolorspace]"},
      {"[/CalRGB << >>] setcolorspace currentcolorspace", "[/DeviceRGB]"},
      {"[/Lab << >>] setcolorspace", "! 未対応: 色空間 Lab [setcolorspace]"},
      {"[/Indexed /DeviceRGB 1 <00>] setcolorspace", "! 未対応: インデックス色空間 [setcolorspace]"},
      {"/Separation setcolorspace", "! 未対応: 特色（Separation / DeviceN） [setcolorspace]"},
      {"/Pattern setcolorspace", "! 未対応: パターン塗り [setcolorspace]"},
      {"[1] setcolorspace", "! typecheck: setcolorspace [setcolorspace]"},
      {"1 setcolorspace", "! typecheck: setcolorspace（integertype） [setcolorspace]"},
      {"makepattern", "! 未対応: パターン塗り [makepattern]"},
      {"1 2 setrgbcolor", "! stackunderflow [setrgbcolor]"},
  };
  RUN_CASES(cases);
  EXPECT_EQ(test::run_with_stack("<< >> setcolor"), "! 未対応: パターン塗り（setcolor にパターン辞書） [setcolor] | -dict-");
}

// Ink maps full black to #231f20 and not to #000000, while the other two models give plain
// complements here: 1 - 0.5 is 0.5, or 80 in hex. Components are clamped, so 2 and -1 act as 1 and
// 0, and a mode outside the enumeration is treated as Ink.
TEST(EpsColor, CmykModels) {
  struct M { double c, m, y, k; CmykMode mode; const char* hex; };
  const M cases[] = {
      {0, 0, 0, 1, CmykMode::Ink, "#231f20"},         {0, 0, 0, 1, CmykMode::Subtractive, "#000000"},
      {0, 0, 0, 1, CmykMode::Multiplicative, "#000000"}, {1, 0, 0, 0, CmykMode::Ink, "#00aeef"},
      {1, 0, 0, 0, CmykMode::Subtractive, "#00ffff"}, {1, 0, 0, 0, CmykMode::Multiplicative, "#00ffff"},
      {0, 1, 0, 0, CmykMode::Ink, "#ec008c"},         {0, 0, 1, 0, CmykMode::Ink, "#fff100"},
      {0.5, 0.5, 0, 0, CmykMode::Subtractive, "#8080ff"}, {2, -1, 0, 0, CmykMode(7), "#00aeef"},
  };
  for (const M& c : cases) EXPECT_EQ(svg_color(cmyk_to_rgb(c.c, c.m, c.y, c.k, c.mode)), c.hex) << c.hex;
  EXPECT_EQ(body_of("0 0 0 1 setcmykcolor 0 0 10 10 rectfill"),
            "  <path d=\"M0 100L10 100L10 90L0 90Z\" fill=\"#231f20\"/>\n");
}

// Fonts, screens and the page device get simple answers, so a prolog that asks for them can run
// on. A final count of 0 proves that the operators took all of their operands. Images, shadings
// and spot colours are errors instead, so they are not dropped in silence.
TEST(EpsDevice, AnswersAndUnsupported) {
  const Case cases[] = {
      {"/Helvetica-Bold findfont 12 scalefont setfont count", "0"},
      {"currentfont /FontName get", "/Helvetica"},
      {"(Times) findfont /FontName get", "/Times"},
      {"/F findfont dup /FontMatrix get exch /FontBBox get", "[0.001 0.0 0.0 0.001 0.0 0.0] [0 0 1000 1000]"},
      {"/F findfont /Encoding get dup length exch 255 get", "256 /.notdef"},
      {"60 45 {} setscreen currentscreen", "60.0 45.0 {}"},
      {"/Prolog /ProcSet findresource", "! 未対応: リソース ProcSet /Prolog（findresource） [findresource]"},
      {"/K 1 /Cat defineresource", "! 未対応: リソース Cat /1（findresource） [defineresource]"},
      {"1 2 resourcestatus", "false"},
      {"1 2 3 resourceforall", "! stackunderflow [resourceforall]"},
      {"/K << >> definefont type", "/dicttype"},
      {"<< >> definefont", "! stackunderflow [definefont]"},
      {"12 scalefont", "! stackunderflow [scalefont]"},
      {"currentpagedevice currenthalftone currenttransfer", "-dict- -dict- {}"},
      {"showpage copypage erasepage 1 2 3 4 setcolortransfer count", "0"},
      {"1 image", "! 未対応: ラスター画像（image / imagemask） [image]"},
      {"shfill", "! 未対応: グラデーション（shfill） [shfill]"},
      {"setsepcolor", "! 未対応: 特色（Separation / DeviceN / Indexed） [setsepcolor]"},
      {"1 2 3 add_res pgsv pgrs graphic_setup graphic_cleanup count", "0"},
  };
  RUN_CASES(cases);
  EXPECT_EQ(test::run_with_stack("(abc) show"), "! 未対応: 文字（テキスト描画） [show] | (abc)");
  EXPECT_EQ(test::run("(abc) {show} stopped"), "(abc) true");
  // npth_clp hides everything until the state is restored; clp_npth clips
  // to the path and empties it.
  EXPECT_EQ(body_of("gsave 0 0 moveto 5 5 lineto npth_clp 0 0 1 1 rectfill grestore"),
            "  <g clip-path=\"url(#c1)\">\n    <path d=\"M0 100L1 100L1 99L0 99Z\" fill=\"#000000\"/>\n  </g>\n");
  // The clip is an empty path, whatever the current path was, so painting under it is hidden.
  test::Drawn n = draw("gsave 0 0 moveto 5 5 lineto npth_clp");
  EXPECT_EQ(n.canvas.defs, "    <clipPath id=\"c1\"><path d=\"\"/></clipPath>\n");
  test::Drawn c = draw("0 0 moveto 50 0 lineto 0 50 lineto closepath clp_npth");
  EXPECT_EQ(c.canvas.defs, "    <clipPath id=\"c1\"><path d=\"M0 100L50 100L0 50Z\"/></clipPath>\n");
  EXPECT_TRUE(c.canvas.state.path.empty());
}

}  // namespace
}  // namespace zvx::eps
