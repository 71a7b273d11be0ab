// The family names that the web extension is told about: those of font
// declarations and local() sources, once each, never a generic family that
// takes any font, a keyword, a custom property's name or a calc() piece.
#include "platform/font_families.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/assets.h"

namespace zvx {
namespace {

using Names = std::vector<std::string>;

TEST(FontFamilies, NamesOfDeclarationsAndLocalSources) {
  struct Case {
    const char* css;
    Names names;
  };
  const Case cases[] = {
      {"body { font-family: \"ZVX Yen\", \"Yu Gothic UI\", Meiryo, sans-serif; }", {"ZVX Yen", "Yu Gothic UI", "Meiryo"}},
      {"a{font:700 12px/1 \"Segoe UI\",'Meiryo',sans-serif}", {"Segoe UI", "Meiryo"}},
      {":root { --font-body: \"Hiragino Sans\",system-ui,sans-serif; --font-head: var(--font-body); }",
       {"Hiragino Sans", "system-ui"}},
      {"code { font-family: \"ZVX Yen\", var(--zvx-app-mono, \"BIZ UDGothic\"), Consolas, monospace; }",
       {"ZVX Yen", "BIZ UDGothic", "Consolas"}},
      {"@font-face { font-family: \"ZVX Yen\"; src: local(\"Yu Gothic\"), local(Meiryo); unicode-range: U+005C; }",
       {"ZVX Yen", "Yu Gothic", "Meiryo"}},
      // Sizes, weights and other properties name no family.
      {":root { --font-base: calc(var(--font-base-td, 15px) * var(--font-mul, 1)); font-weight: bold; }", {}},
      {"p { font: inherit; font-family: INHERIT; }", {}},
      // Generic names that are looked up like a family stay; those that take any font go.
      {"x { font-family: ui-serif, Serif, EMOJI, cursive, fantasy, math; }", {"ui-serif", "EMOJI", "math"}},
      // Selectors with colons and strings with semicolons are not declarations.
      {"a:hover { content: \"x; font-family: Fake\"; font-family: Real; }", {"Real"}},
      {"/* font-family: Commented; */ b { font-family: \"ヒラギノ角ゴ Pro W3\", Meiryo; }",
       {"ヒラギノ角ゴ Pro W3", "Meiryo"}},
  };
  for (const auto& c : cases) EXPECT_EQ(stylesheet_font_families(c.css), c.names) << c.css;
}

// The stylesheets the editor only shows lose the names that have no font
// here: what is left must be the same stylesheet to the engine.
TEST(FontFamilies, ListsWithoutTheFamiliesThatHaveNoFont) {
  const auto gone = [](std::string_view n) {
    for (const char* m : {"Meiryo", "Yu Gothic", "ZVX Yen", "Segoe UI", "system-ui", "Hiragino Sans"})
      if (n == m) return true;
    return false;
  };
  struct Case {
    const char* css;
    const char* shown;
  };
  const Case cases[] = {
      {"body { font-family: \"ZVX Yen\", \"Yu Gothic UI\", Meiryo, sans-serif; }",
       "body { font-family: \"Yu Gothic UI\", sans-serif; }"},
      // The shorthand keeps its first item, which holds the size.
      {"a{font:700 12px/1 Meiryo,'Segoe UI',sans-serif}", "a{font:700 12px/1 Meiryo,sans-serif}"},
      {":root { --font-body: \"Hiragino Sans\",system-ui,sans-serif; --font-head: var(--font-body); }",
       ":root { --font-body:sans-serif; --font-head: var(--font-body); }"},
      // A var() and its fallback are one item: left as they are.
      {"code { font-family: \"ZVX Yen\", var(--mono, Meiryo), monospace; }",
       "code { font-family: var(--mono, Meiryo), monospace; }"},
      // A list of names that are all gone keeps them: the engine draws it
      // with its default either way.
      {"p { font-family: Meiryo, \"Yu Gothic\"; }", "p { font-family: Meiryo, \"Yu Gothic\"; }"},
      // Other properties, sizes and strings stay; comments go.
      {"/* Meiryo */ p { content: \"Meiryo, x\"; font-size: 12px; --font-base: 10px; }",
       "  p { content: \"Meiryo, x\"; font-size: 12px; --font-base: 10px; }"},
      {"@font-face { font-family: \"ZVX Yen\"; src: local(\"Yu Gothic\"); }",
       "@font-face { font-family: \"ZVX Yen\"; src: local(\"Yu Gothic\"); }"},
  };
  for (const auto& c : cases) EXPECT_EQ(without_font_families(c.css, gone), c.shown) << c.css;

  // A face is without fonts when every source is a missing family's local font.
  const char* faces =
      "@font-face { font-family: \"ZVX Yen\"; src: local(\"Yu Gothic\"), local(Meiryo); unicode-range: U+005C; }"
      "@font-face { font-family: Half; src: local(Meiryo), local(\"DejaVu Sans\"); }"
      "@font-face { font-family: Web; src: local(Meiryo), url(x.woff2); }"
      "@font-face { font-family: 'Quoted Face'; src: local('Segoe UI'); }"
      "p { font-family: \"ZVX Yen\", Half; }";
  EXPECT_EQ(faces_without_fonts(faces, gone), Names({"ZVX Yen", "Quoted Face"}));
}

TEST(FontFamilies, ThePageStylesheetsNameTheirFirstChoices) {
  Names all;
  for (const EmbeddedFile& f : embedded_files()) {
    if (!std::string_view(f.path).ends_with(".css")) continue;
    for (auto& n : stylesheet_font_families(*embedded_file(f.path))) all.push_back(n);
  }
  for (const char* want : {"ZVX Yen", "Yu Gothic UI", "Hiragino Kaku Gothic ProN", "Meiryo", "Yu Mincho"})
    EXPECT_NE(std::find(all.begin(), all.end(), want), all.end()) << want;
}

}  // namespace
}  // namespace zvx
