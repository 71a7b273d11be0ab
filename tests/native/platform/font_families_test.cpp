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
