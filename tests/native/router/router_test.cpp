// The command table and its argument decoding.
#include <gtest/gtest.h>

#include <set>

#include "router/command_table.h"

namespace zvx {
namespace {

// Checks three layers that build on each other: the list of command specs, decode_args, which
// tests a JSON body against one spec, and CommandTable, which binds a body to a known name and
// runs it. The decoding cases need no table or bound body, while the call test binds small lambdas
// in place of the program's own bodies.
TEST(Router, TableHoldsEachCommandOnce) {
  std::set<std::string> names;
  for (const auto& s : command_specs()) names.insert(s.name);
  // The first count takes in every row, the second only distinct names, so a duplicated row breaks
  // the second even when the total is right.
  EXPECT_EQ(command_specs().size(), 75u);
  EXPECT_EQ(names.size(), 75u);
}

// Lookup does no case folding, trimming or prefix matching, and the empty name is unknown.
TEST(Router, NamesMatchExactly) {
  CommandTable t;
  EXPECT_TRUE(t.knows("read_text_file"));
  for (const char* n : {"Read_text_file", "read_text_file ", " read_text_file", "read_text", ""})
    EXPECT_FALSE(t.knows(n)) << n;
}

// One decoding trial: body is JSON text, and bad_key is the argument the error must name.
struct DecodeCase {
  const char* command;
  const char* body;
  const char* bad_key;  // nullptr: accepted
};

// Throws on an unknown name, so a misspelt command in a case stops the test instead of passing as
// a refusal.
const CommandSpec& spec_of(const std::string& name) {
  for (const auto& s : command_specs())
    if (name == s.name) return s;
  throw std::runtime_error("no spec " + name);
}

// Keys are tried in the spec's order, so an empty write_text_file body is refused for path, not
// contents. Unknown keys are ignored. Null counts as missing for an optional key such as maxDim,
// but is a valid value for data. Integers must be written as integers, so 2.0 is refused, and each
// has its range: 4294967295 passes for maxDim and 4294967296 does not.
TEST(Router, DecodingRefusesTheFirstBadKeyAndConvertsNothing) {
  const DecodeCase cases[] = {
      {"write_text_file", R"({"path":"x"})", "contents"},
      {"write_text_file", R"({})", "path"},
      {"write_text_file", R"({"path":"x","contents":"y","extra":1})", nullptr},
      {"write_text_file", R"({"path":5,"contents":"y"})", "path"},
      {"eps_to_image", R"({"path":"a.eps"})", nullptr},
      {"eps_to_image", R"({"path":"a.eps","maxDim":null})", nullptr},
      {"eps_to_image", R"({"path":"a.eps","maxDim":-1})", "maxDim"},
      {"eps_to_image", R"({"path":"a.eps","maxDim":2.5})", "maxDim"},
      {"eps_to_image", R"({"path":"a.eps","maxDim":2.0})", "maxDim"},
      {"eps_to_image", R"({"path":"a.eps","maxDim":4294967295})", nullptr},
      {"eps_to_image", R"({"path":"a.eps","maxDim":4294967296})", "maxDim"},
      {"remove_bg_to_png", R"({"imageBase64":"","tolerance":255,"feather":false,"grayscale":false})", nullptr},
      {"remove_bg_to_png", R"({"imageBase64":"","tolerance":256,"feather":false,"grayscale":false})", "tolerance"},
      {"remove_bg_to_png", R"({"imageBase64":"","tolerance":1,"feather":"no","grayscale":false})", "feather"},
      {"spawn_new_window", R"({"cascade":"2"})", "cascade"},
      {"spawn_new_window", R"({"cascade":-2147483648})", nullptr},
      {"spawn_new_window", R"({"cascade":2147483648})", "cascade"},
      {"backup_prune", R"({})", "days"},
      {"backup_prune", R"({"days":-3})", nullptr},
      {"save_app_json", R"({"name":"settings","data":null})", nullptr},
      {"save_app_json", R"({"name":"settings"})", "data"},
      {"trace_image_to_svg",
       R"({"imageBase64":"","colorMode":"color","hierarchical":"stacked","mode":"spline","filterSpeckle":4,
           "colorPrecision":6,"layerDifference":16,"cornerThreshold":60,"lengthThreshold":"4",
           "spliceThreshold":45,"removeBg":false,"bgTolerance":0,"grayscale":false})",
       "lengthThreshold"},
      {"trace_image_to_svg",
       R"({"imageBase64":"","colorMode":"color","hierarchical":"stacked","mode":"spline","filterSpeckle":-4})",
       "filterSpeckle"},
      {"write_bytes_file", R"({"path":"x","bytes":[0,255]})", nullptr},
      {"write_bytes_file", R"({"path":"x","bytes":[0,256]})", "bytes"},
      {"write_bytes_file", R"({"path":"x","bytes":[1.5]})", "bytes"},
      {"create_dir_tree", R"({"base":"b","paths":["a",1]})", "paths"},
      {"app_version", R"([1,2])", nullptr},
      {"find_files", R"({"dir":"d","limit":0})", nullptr},
  };
  for (const auto& c : cases) {
    auto st = decode_args(spec_of(c.command), Json::parse(c.body));
    // Accepted cases end here, because the checks below read an error that they do not have.
    if (!c.bad_key) {
      EXPECT_TRUE(st.ok()) << c.command << " " << c.body << ": " << (st ? "" : st.error());
      continue;
    }
    ASSERT_FALSE(st.ok()) << c.command << " " << c.body;
    // The backticks tie the match to the quoted key, so a short one like `data` is not found
    // inside some other word.
    EXPECT_NE(st.error().find(std::string("`") + c.bad_key + "`"), std::string::npos) << st.error();
    EXPECT_NE(st.error().find(c.command), std::string::npos) << st.error();
  }
}

TEST(Router, CallsRunTheBoundBodyAndStopExceptions) {
  CommandTable t;
  CommandContext ctx;
  // The name is in the table but has no body yet: the call must return an error naming the
  // command.
  auto unbound = t.call("md_to_html", Json{{"text", "# a"}}, ctx);
  ASSERT_FALSE(unbound.ok());
  EXPECT_NE(unbound.error().find("md_to_html"), std::string::npos);

  // The body echoes its text argument, which shows that the JSON given to call reaches it through
  // Args.
  t.bind("md_to_html", [](const Args& a, CommandContext&) -> Result<Json> { return Json(a.text("text")); });
  auto r = t.call("md_to_html", Json{{"text", "# a"}}, ctx);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, Json("# a"));

  // An exception from a body must come back as a failed result that keeps its message.
  t.bind("app_version", [](const Args&, CommandContext&) -> Result<Json> { throw std::runtime_error("boom"); });
  auto thrown = t.call("app_version", Json::object(), ctx);
  ASSERT_FALSE(thrown.ok());
  EXPECT_NE(thrown.error().find("boom"), std::string::npos);
  // A failed call leaves the table serving the next one.
  EXPECT_TRUE(t.call("md_to_html", Json{{"text", ""}}, ctx).ok());
}

// A caller of opt_text cannot tell null from an absent key; both give an empty optional.
TEST(Router, OptionalArgumentsReadMissingAndNullAlike) {
  Json body = Json::parse(R"({"a":null,"b":"x"})");
  Args a(body);
  EXPECT_FALSE(a.opt_text("a").has_value());
  EXPECT_FALSE(a.opt_text("missing").has_value());
  EXPECT_EQ(a.opt_text("b").value(), "x");
}

}  // namespace
}  // namespace zvx
