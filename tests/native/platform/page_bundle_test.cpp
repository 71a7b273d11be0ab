// The build's join of the editor page's two runs of script tags: the first
// run becomes the start script's one tag (asked for at the head's start),
// the run marked data-zvx-later a second script named by a preload link, and
// a marked tag outside that run stops the build instead of changing when it
// runs.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "page_bundle.h"

namespace zvx::embed {
namespace {

const std::map<std::string, std::string> kFiles = {
    {"a.js", "A();\n"}, {"b.js", "B()\n"}, {"c.js", "C();\n"}, {"d.js", "D();\n"}};

std::optional<std::string> read(const std::string& rel) {
  auto it = kFiles.find(rel);
  if (it == kFiles.end()) return std::nullopt;
  return it->second;
}

std::optional<PageBundle> bundle(const std::string& html) {
  return bundle_page_scripts(html, "js/start.js", "js/later.js", read);
}

TEST(PageBundle, JoinsTheStartRunAndTheMarkedRunApart) {
  auto b = bundle(
      "<body>\n<script src=\"a.js\"></script>\n<script src=\"b.js\"></script>\n<!-- after ready -->\n"
      "<script src=\"c.js\" data-zvx-later></script>\n<script src=\"d.js\" data-zvx-later></script>\n</body>");
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->html,
            "<body>\n<script src=\"js/start.js\"></script>\n<!-- after ready -->\n"
            "<link rel=\"preload\" as=\"script\" href=\"js/later.js\" data-zvx-later>\n</body>");
  EXPECT_EQ(b->start.script, "A();\n;\nB()\n;\n//# sourceMappingURL=start.js.map\n");
  ASSERT_TRUE(b->later.has_value());
  EXPECT_EQ(b->later->script, "C();\n;\nD();\n;\n//# sourceMappingURL=later.js.map\n");
  EXPECT_NE(b->later->source_map.find("\"sources\":[\"../c.js\",\"../d.js\"]"), std::string::npos);
}

TEST(PageBundle, TheStartScriptIsAskedForAtTheHeadsStart) {
  // Its tag stands at the end of the body, behind the stylesheets; the
  // preload link goes before them. A page without a head gets none.
  struct Case {
    const char* html;
    const char* joined;
  };
  const Case cases[] = {
      {"<head><link rel=\"stylesheet\" href=\"s.css\"></head><body><script src=\"a.js\"></script></body>",
       "<head>\n<link rel=\"preload\" as=\"script\" href=\"js/start.js\"><link rel=\"stylesheet\" href=\"s.css\"></head>"
       "<body><script src=\"js/start.js\"></script></body>"},
      {"<body><script src=\"a.js\"></script></body>", "<body><script src=\"js/start.js\"></script></body>"},
      // A head after the scripts is none of theirs.
      {"<script src=\"a.js\"></script><template><head></head></template>",
       "<script src=\"js/start.js\"></script><template><head></head></template>"},
  };
  for (const auto& c : cases) {
    auto b = bundle(c.html);
    ASSERT_TRUE(b.has_value()) << c.html;
    EXPECT_EQ(b->html, c.joined);
  }
}

TEST(PageBundle, APageWithoutAMarkedRunHasNoLaterScript) {
  auto b = bundle("<script src=\"a.js\"></script><script src=\"b.js\"></script><p>x</p>");
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->html, "<script src=\"js/start.js\"></script><p>x</p>");
  EXPECT_FALSE(b->later.has_value());
  EXPECT_FALSE(bundle("<p>no scripts</p>").has_value());
}

TEST(PageBundle, AMarkedTagOutsideTheMarkedRunOrAMissingFileStopsTheBuild) {
  struct Case {
    const char* html;
    const char* message;
  };
  const Case cases[] = {
      // A second marked run, after something else.
      {"<script src=\"a.js\"></script>\n<script src=\"c.js\" data-zvx-later></script>\n<p></p>\n"
       "<script src=\"d.js\" data-zvx-later></script>",
       "<script src=\"d.js\" data-zvx-later></script>"},
      // A marked tag before the start run.
      {"<script src=\"c.js\" data-zvx-later></script>\n<p></p><script src=\"a.js\"></script>",
       "<script src=\"c.js\" data-zvx-later></script>"},
      {"<script src=\"a.js\"></script>\n<script src=\"gone.js\" data-zvx-later></script>", "gone.js"},
  };
  for (const auto& c : cases) {
    try {
      bundle(c.html);
      ADD_FAILURE() << "no error for " << c.html;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zvx::embed
