// The web extension's fontconfig rules change how long a look-up of a
// missing family takes, never its answer. The answer is the web engine's
// font manager's: the font that fontconfig matches for the pattern, taken
// only when its family is one the pattern binds strongly (the name asked
// for, or an alias that stands for it).
#include "platform/gtk/webext/font_lookups.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zvx::webext {
namespace {

struct Answer {
  std::string font;  // the file and index taken, or "" for none
  int families = 0;  // family values in the substituted pattern
};

Answer look_up(const std::string& family, int weight) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(p, FC_WEIGHT, weight);
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  Answer a;
  std::vector<std::string> strong;
  FcValue v;
  FcValueBinding b;
  for (int i = 0; FcPatternGetWithBinding(p, FC_FAMILY, i, &v, &b) == FcResultMatch; ++i, ++a.families)
    if (v.type == FcTypeString && (b == FcValueBindingStrong || b == FcValueBindingSame))
      strong.emplace_back(reinterpret_cast<const char*>(v.u.s));
  FcResult r;
  FcPattern* m = FcFontMatch(nullptr, p, &r);
  FcChar8* got = nullptr;
  if (m && FcPatternGetString(m, FC_FAMILY, 0, &got) == FcResultMatch) {
    for (const auto& s : strong) {
      if (FcStrCmpIgnoreCase(got, reinterpret_cast<const FcChar8*>(s.c_str())) != 0) continue;
      FcChar8* file = nullptr;
      int index = 0;
      FcPatternGetString(m, FC_FILE, 0, &file);
      FcPatternGetInteger(m, FC_INDEX, 0, &index);
      a.font = std::string(file ? reinterpret_cast<const char*>(file) : "?") + "#" + std::to_string(index);
    }
  }
  if (m) FcPatternDestroy(m);
  FcPatternDestroy(p);
  return a;
}

TEST(FontLookups, MissingFamiliesAnswerTheSameInShort) {
  // Names the page asks for that a Linux desktop lacks, and names it has.
  const std::vector<std::string> asked = {"Yu Gothic", "Meiryo", "Hiragino Kaku Gothic ProN", "ZVX Yen",
                                          "MS PGothic", "DejaVu Sans", "Noto Sans CJK JP", "Arial", "sans-serif"};
  const std::vector<std::string> other = {"DejaVu Serif", "monospace", "Helvetica"};
  std::vector<Answer> before;
  for (const auto& f : asked)
    for (int w : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD}) before.push_back(look_up(f, w));
  for (const auto& f : other) before.push_back(look_up(f, FC_WEIGHT_REGULAR));

  const int shortened = shorten_missing_family_lookups(asked);
  EXPECT_GE(shortened, 1) << "this machine has none of the Windows and macOS families";

  size_t k = 0;
  for (const auto& f : asked) {
    for (int w : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD}) {
      Answer now = look_up(f, w);
      EXPECT_EQ(now.font, before[k].font) << f << " weight " << w;
      if (before[k].font.empty() && now.families == 1) EXPECT_GT(before[k].families, 1) << f;
      ++k;
    }
  }
  for (const auto& f : other) EXPECT_EQ(look_up(f, FC_WEIGHT_REGULAR).families, before[k++].families) << f;
  // A missing family's pattern asks for that family alone.
  EXPECT_EQ(look_up("Meiryo", FC_WEIGHT_REGULAR).families, 1);
}

}  // namespace
}  // namespace zvx::webext
