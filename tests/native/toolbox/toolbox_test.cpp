// The switch dispatch, its argument reading and the dispatch's own
// self-tests (with stand-ins for the services they test).
#include "toolbox/toolbox.h"

#include <gtest/gtest.h>

#include "core/maintenance_log.h"
#include "test_dir.h"
#include "toolbox/man_page.h"
#include "toolbox/selftests.h"
#include "toolbox/switch_args.h"

namespace zvx {
namespace {

using test::EnvVar;
using test::file_bytes;
using test::put_file;
using test::TestDir;

// Accepted are decimal digits with at most one leading "+", for values 0 to 255. Anything else,
// blanks included, gives no value rather than a partial one.
TEST(ToolboxArgs, ParseSmallUint) {
  struct Case { const char* in; std::optional<int> want; };
  // 255 and 256 are the two sides of the limit. "0255" is read as decimal; as octal it would be
  // 173. The twenty-digit number exceeds even 64 bits and must be refused, not wrapped.
  const Case cases[] = {
      {"0", 0}, {"13", 13}, {"+20", 20}, {"255", 255}, {"0255", 255}, {"256", std::nullopt},
      {"300", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
      {"-1", std::nullopt}, {"++1", std::nullopt}, {"1a", std::nullopt}, {" 1", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = parse_small_uint(c.in);
    EXPECT_EQ(got ? std::optional<int>(*got) : std::nullopt, c.want) << '"' << c.in << '"';
  }
}

TEST(ToolboxArgs, ValuesAfterASwitch) {
  const ArgList args = {"exe", "--eps-selftest", "a.eps", "b.eps", "--out", "dir", "c.eps"};
  // Reading starts after the given index and stops at the next word with "--": from 1 it takes
  // indexes 2 and 3, and c.eps behind --out is not reached.
  EXPECT_EQ(switch_values(args, 1), (std::vector<std::string>{"a.eps", "b.eps"}));
  EXPECT_EQ(switch_values(args, 6), std::vector<std::string>{});
  // Index 3 is directly followed by --out, so the list is empty, just as it is after the last
  // argument.
  EXPECT_EQ(switch_values(args, 3), std::vector<std::string>{});
  EXPECT_EQ(value_at(args, 2), "a.eps");
  EXPECT_EQ(value_at(args, 4), std::nullopt);  // begins with "--"
  // Index 7 is one past the end and gives no value instead of reading outside the list.
  EXPECT_EQ(value_at(args, 7), std::nullopt);
  // Unlike value_at, arg_at hands back the word even when it is a switch.
  EXPECT_EQ(arg_at(args, 4), "--out");
  EXPECT_EQ(find_arg(args, "--out"), 4u);
  EXPECT_EQ(find_arg(args, "--OUT"), std::nullopt);
}

// The position in this list is the priority of a switch. The tests below use the positions as
// numbers, such as 5 for --extract-resources and 12 for --tool, so a change of order changes them
// too.
const char* const kOrder[] = {
    "--shellmenu-selftest", "--trace-selftest", "--eps-selftest", "--bg-selftest",
    "--clip-selftest", "--extract-resources", "--remove-resources", "--pack-resources",
    "--build-skill-template", "--build-skill-runtime", "--fix-manual-links", "--tools", "--tool",
};

TEST(ToolboxDispatch, TableHoldsEverySwitchInOrder) {
  const auto& table = toolbox_switches();
  // An assertion that stops the test, because the loop below reads kOrder at every index of the
  // table.
  ASSERT_EQ(table.size(), std::size(kOrder));
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_STREQ(table[i].name, kOrder[i]);
}

// Recording stand-ins: which task ran, with which position.
std::vector<std::pair<std::string, std::size_t>> g_ran;
// Each index makes its own function, so no captured state is needed to know which row ran. The
// code is the index plus 40, such as 42 for --eps-selftest, clear of the codes 0 to 3 that real
// tasks return below.
template <std::size_t I>
int record(const std::vector<std::string>&, std::size_t pos) {
  g_ran.emplace_back(kOrder[I], pos);
  return static_cast<int>(I) + 40;
}
// Expands to one row per index, in the order of kOrder, each with its own recorder.
template <std::size_t... I>
std::vector<ToolboxSwitch> recording_table(std::index_sequence<I...>) {
  return {ToolboxSwitch{kOrder[I], "T", &record<I>}...};
}

TEST(ToolboxDispatch, EarliestSwitchOfTheTableWinsWithNoDisplay) {
  // These variables name the X11 and Wayland displays; the dispatch has to work in a session that
  // has neither.
  EnvVar d("DISPLAY", nullptr), w("WAYLAND_DISPLAY", nullptr);
  const auto table = recording_table(std::make_index_sequence<std::size(kOrder)>());
  for (std::size_t k = 0; k < std::size(kOrder); ++k) {
    SCOPED_TRACE(kOrder[k]);
    // A document first, then the switches from k on in reverse order.
    std::vector<std::string> args = {"/usr/bin/zentrivox", "doc.html"};
    // The test compares before it decrements, so the body sees 12 down to k and ends properly for
    // k = 0 too. For k = 11 the line ends in --tool --tools, and the result is still 51: the table
    // decides, not the command line.
    for (std::size_t j = std::size(kOrder); j-- > k;) args.push_back(kOrder[j]);
    // Cleared for every round, so that a size of 1 afterwards means exactly one task ran for this
    // call.
    g_ran.clear();
    auto code = run_toolbox_switch_in(table, args);
    ASSERT_EQ(code, static_cast<int>(k) + 40);
    ASSERT_EQ(g_ran.size(), 1u);
    EXPECT_EQ(g_ran[0].first, kOrder[k]);
    // The task gets the index of its switch within args, not within the table.
    EXPECT_EQ(args[g_ran[0].second], kOrder[k]);
  }
}

TEST(ToolboxDispatch, WholeArgumentsOnly) {
  const auto table = recording_table(std::make_index_sequence<std::size(kOrder)>());
  // A switch matches only as a whole argument: other letter case, a trailing blank, a single dash,
  // "=value" and a prefix all leave the dispatch without a result.
  const std::vector<std::vector<std::string>> none = {
      {"exe"}, {"exe", "doc.html"}, {"exe", "--Tools"}, {"exe", "--tools "}, {"exe", "-tool"},
      {"exe", "--tool=icons"}, {"exe", "x--tools"},
  };
  for (const auto& args : none) EXPECT_EQ(run_toolbox_switch_in(table, args), std::nullopt) << args.back();
  g_ran.clear();
  EXPECT_EQ(run_toolbox_switch_in(table, {"--tool", "icons", "--tool"}), 12 + 40);  // also at index 0
  EXPECT_EQ(g_ran.at(0).second, 0u);  // the first occurrence
  // The result here is a row of the table, not a place in args: --tools is row 11, and
  // --extract-resources, row 5, wins although it comes later on the line.
  EXPECT_EQ(find_toolbox_switch(table, {"exe", "--tools", "--tool"}), 11u);
  EXPECT_EQ(find_toolbox_switch(table, {"exe", "--tools", "--extract-resources"}), 5u);
}

TEST(ToolboxDispatch, UnavailableTasksEndWithAnErrLine) {
  EnvVar d("DISPLAY", nullptr), w("WAYLAND_DISPLAY", nullptr);
  TestDir dir;
  // The maintenance log moves into this test's folder, so its whole content can be compared.
  EnvVar t("TMPDIR", dir.path().c_str());
  std::string want;
  for (const ToolboxSwitch& sw : toolbox_switches()) {
    // A row without a task is a switch that is listed but unavailable. Running it returns
    // kToolboxUnavailable and adds one line with the row's tag, so the expected log grows in table
    // order.
    if (sw.task) continue;
    EXPECT_EQ(run_toolbox_switch({"exe", sw.name}), kToolboxUnavailable) << sw.name;
    want += std::string(sw.tag) + " ERR この機能はまだ使えません (" + sw.name + ")\n";
  }
  EXPECT_EQ(file_bytes(maintenance_log_path()), want);
}

TEST(ToolboxDispatch, ResourceSwitchesReachTheirTasks) {
  TestDir dir;
  EnvVar t("TMPDIR", dir.path().c_str());
  EnvVar a("APPDATA", dir.path().c_str());  // the registry stand-in the removal cleans
  const std::string missing = dir / "missing";
  // The three runs share one log, which is why the first is checked at its start, the second in
  // the middle and the third at its end. Removing from a folder that does not exist is a skip with
  // code 0, not an error.
  EXPECT_EQ(run_toolbox_switch({"exe", "--extract-resources", missing + ".zip", dir / "dest"}), 1);
  EXPECT_EQ(run_toolbox_switch({"exe", "--remove-resources", dir / "dest"}), 0);
  EXPECT_EQ(run_toolbox_switch({"exe", "--fix-manual-links", missing}), 1);
  const std::string log = file_bytes(maintenance_log_path());
  EXPECT_TRUE(log.starts_with("EXTRACT ERR zip を開けません " + missing + ".zip: ")) << log;
  // "/" binds tighter than "+", so the path with its newline is built first and then joined to the
  // text.
  EXPECT_NE(log.find("\nREMOVE SKIP (not found) " + dir / "dest/templates\n"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("MANUAL ERR フォルダがありません " + missing + "\n")) << log;
}

TEST(ToolboxDispatch, TraceSelftestReachesTheImageTools) {
  TestDir dir;
  const std::string out = dir / "out.svg";
  // The missing image makes the real task fail with code 3, and the reason goes to a report named
  // after the output file plus ".txt".
  EXPECT_EQ(run_toolbox_switch({"exe", "--trace-selftest", dir / "missing.png", out}), 3);
  EXPECT_TRUE(file_bytes(out + ".txt").starts_with("SELFTEST READ ERR ")) << file_bytes(out + ".txt");
}

TEST(ToolboxBase64, StrictStandardForm) {
  struct Case { const char* in; std::optional<std::string> want; };
  // "YR==" is refused because R leaves a set bit in the four that padding discards, where "YQ=="
  // leaves zeros. "YW J" has four characters, so it is the blank that fails it, not the length.
  // The URL alphabet with "-" and "_" is refused as well.
  const Case cases[] = {
      {"", ""}, {"YQ==", "a"}, {"YWI=", "ab"}, {"YWJj", "abc"}, {"+/8=", "\xfb\xff"},
      {"YQ", std::nullopt}, {"YQ=", std::nullopt}, {"Y===", std::nullopt}, {"YR==", std::nullopt},
      {"YQ==YQ==", std::nullopt}, {"YW J", std::nullopt}, {"YW-_", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(base64_decode(c.in), c.want) << c.in;
}

TEST(ToolboxEpsSelftest, ReportLinesAndOutputs) {
  TestDir dir;
  put_file(dir / "in/logo.eps", "%!PS-Adobe-3.0 EPSF-3.0\n");  // 24 bytes
  put_file(dir / "in/photo.v2.eps", "xx");
  put_file(dir / "in/図.eps", "abc");
  const EpsConvert convert = [&](const std::string& path) -> Result<Json> {
    if (path.ends_with("logo.eps")) {
      return Json{{"kind", "svg"}, {"mime", "image/svg+xml"}, {"dataUri", "data:image/svg+xml;base64,PHN2Zy8+"},
                  {"fallback", false}, {"notes", {"a", "b"}}};
    }
    if (path.ends_with("photo.v2.eps")) {
      return Json{{"kind", "preview"}, {"mime", "image/jpeg"}, {"dataUri", "data:,@@"}, {"fallback", true}};
    }
    return fail("unsupported operator");
  };
  // missing.eps was never created, so its report line carries the system's read error instead of
  // one from the converter.
  const ArgList args = {"exe", "--eps-selftest", dir / "in/logo.eps", dir / "in/photo.v2.eps",
                        dir / "in/missing.eps", dir / "in/図.eps", "--out", dir / "out/sub"};
  // Three problems among four files: the two ERR lines and photo.v2, which counts although its own
  // line begins with OK.
  EXPECT_EQ(eps_selftest_run(args, 1, convert), 2);
  EXPECT_EQ(file_bytes(dir / "out/sub/logo.svg"), "<svg/>");
  // Only the last extension is replaced, so photo.v2.eps keeps its inner dot, and image/jpeg
  // becomes .jpg.
  EXPECT_EQ(file_bytes(dir / "out/sub/photo.v2.jpg"), "");  // invalid base64 gives no bytes
  // The name column is 28 wide and counts characters, not bytes: 図 takes three bytes in UTF-8 but
  // is followed by 27 blanks of padding, plus the separator.
  EXPECT_EQ(file_bytes(dir / "out/sub/eps-selftest.txt"),
            std::string("OK   logo                         in=       24 kind=svg         mime=image/svg+xml   out=        6 fallback=false notes=2\n")
            + "OK   photo.v2                     in=        2 kind=preview     mime=image/jpeg      out=        0 fallback=true notes=0\n"
            "ERR  missing                      そのようなファイルやディレクトリはありません (os error 2)\n"
            "ERR  図" + std::string(27, ' ') + " unsupported operator\n"
            "SELFTEST NG files=4 problems=3\n");
}

TEST(ToolboxEpsSelftest, OutRightAfterTheSwitchMeansNoInputs) {
  TestDir dir;
  // If this were called, its failure would add an ERR line and break the comparison with the
  // report. With no inputs the report is still written and the code is 0.
  const EpsConvert never = [](const std::string&) -> Result<Json> { return fail("called"); };
  EXPECT_EQ(eps_selftest_run({"exe", "--eps-selftest", "--out", dir.path()}, 1, never), 0);
  EXPECT_EQ(file_bytes(dir / "eps-selftest.txt"), "SELFTEST OK files=0 problems=0\n");
}

TEST(ToolboxClipSelftest, Outcomes) {
  TestDir dir;
  const std::string out = dir / "clip.png";
  // Two pixels, the second half transparent: opaque=1/2 counts only alpha 255, topleft is the
  // first four bytes, and png=7 is the length of "PNGDATA".
  const PngDecode decode_2x1 = [](const std::string& png) -> Result<RgbaImage> {
    if (png != "PNGDATA") return fail("bad signature");
    return RgbaImage{2, 1, {10, 20, 30, 255, 0, 0, 0, 128}};
  };
  struct Case { ClipSource src; int code; std::string report; };
  const Case cases[] = {
      {{ClipSource::Kind::None, ""}, 1, "CLIP NONE\n"},
      {{ClipSource::Kind::Failure, "OpenClipboard failed"}, 3, "CLIP ERR OpenClipboard failed\n"},
      {{ClipSource::Kind::Path, "/home/u/a.png"}, 0, "CLIP OK path /home/u/a.png\n"},
      {{ClipSource::Kind::Png, "garbage"}, 2, "CLIP PNG DECODE ERR bad signature\n"},
      {{ClipSource::Kind::Png, "PNGDATA"}, 0,
       "CLIP OK png 2x1 png=7 bytes opaque=1/2 topleft=rgba(10,20,30,255)\n"},
  };
  // All cases write to the same path, so each report has to replace the one before it rather than
  // extend it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    EXPECT_EQ(clip_selftest_run(out, [&] { return c.src; }, decode_2x1), c.code);
    EXPECT_EQ(file_bytes(out + ".txt"), c.report);
    // The bytes are saved even when they do not decode, as the "garbage" case with code 2 shows.
    if (c.src.kind == ClipSource::Kind::Png) {
      EXPECT_EQ(file_bytes(out), c.src.data);
    }
  }
}

TEST(ToolboxManPage, EverySwitchWithItsOperandsAndSummary) {
  const std::string page = man_page(toolbox_switches(), "1.2.3");
  auto roff = [](std::string text) {
    // Inserting the backslash moves the hyphen one place on, so the search resumes two further;
    // one step would find the same hyphen again without end. "--x" becomes "\-\-x".
    for (size_t at = 0; (at = text.find('-', at)) != std::string::npos; at += 2) text.insert(at, "\\");
    return text;
  };
  EXPECT_NE(page.find(".TH ZENTRIVOX 1 \"\" \"Zentrivox 1.2.3\""), std::string::npos);
  for (const ToolboxSwitch& sw : toolbox_switches()) {
    SCOPED_TRACE(sw.name);
    // These stop the test because the lines below dereference both pointers. A summary must have
    // text, while operands may be empty, and then the heading gets no blank after the name.
    ASSERT_TRUE(sw.summary && *sw.summary);
    ASSERT_TRUE(sw.operands);
    std::string heading = ".TP\n\\fB" + roff(sw.name) + "\\fR" + (*sw.operands ? " " + roff(sw.operands) : "") + "\n";
    EXPECT_NE(page.find(heading + roff(sw.summary) + "\n"), std::string::npos);
  }
  // Text that roff would take as a request or an escape stays text.
  const std::vector<ToolboxSwitch> odd = {{"--x", "X", nullptr, "", ".starts with a dot \\ and a backslash"}};
  // A line that begins with a dot would be a roff request, so a zero-width \& goes before it, and
  // a literal backslash is written as \e. The row has no task, which the page does not need.
  EXPECT_NE(man_page(odd, "1").find("\n\\&.starts with a dot \\e and a backslash\n"), std::string::npos);
}

}  // namespace
}  // namespace zvx
