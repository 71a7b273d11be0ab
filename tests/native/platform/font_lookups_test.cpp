// The web extension's fontconfig rules change how long a look-up of a
// family takes, never its answer, and leave the fallback for characters
// alone. The answer is the web engine's
// font manager's: the font that fontconfig matches for the pattern, taken
// only when its family comes no later than the pattern's last strongly
// bound family (the name asked for, or an alias that stands for it): the
// families that rules prefer before the name count, the defaults after it
// do not.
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
  std::vector<std::string> deciding;
  size_t last_strong = 0;
  FcValue v;
  FcValueBinding b;
  for (int i = 0; FcPatternGetWithBinding(p, FC_FAMILY, i, &v, &b) == FcResultMatch; ++i, ++a.families) {
    if (v.type != FcTypeString) continue;
    deciding.emplace_back(reinterpret_cast<const char*>(v.u.s));
    if (b != FcValueBindingWeak) last_strong = deciding.size();
  }
  deciding.resize(last_strong);
  FcResult r;
  FcPattern* m = FcFontMatch(nullptr, p, &r);
  FcChar8* got = nullptr;
  if (m && FcPatternGetString(m, FC_FAMILY, 0, &got) == FcResultMatch) {
    for (const auto& s : deciding) {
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

// The family that this machine gives for a generic name.
std::string installed_family(const char* generic) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult r;
  FcPattern* m = FcFontMatch(nullptr, p, &r);
  FcChar8* got = nullptr;
  std::string name;
  if (m && FcPatternGetString(m, FC_FAMILY, 0, &got) == FcResultMatch) name = reinterpret_cast<const char*>(got);
  if (m) FcPatternDestroy(m);
  FcPatternDestroy(p);
  return name;
}

// The first family that the system's rules put in a pattern asking for `name`.
std::string first_preferred(const char* name) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcChar8* got = nullptr;
  std::string first;
  if (FcPatternGetString(p, FC_FAMILY, 0, &got) == FcResultMatch) first = reinterpret_cast<const char*>(got);
  FcPatternDestroy(p);
  return first;
}

// The fonts that the engine's fallback for a character tries, in order:
// a sort for scalable fonts of the document's language that have it.
std::vector<std::string> fallback_fonts(const std::string& family, FcChar32 character) {
  FcPattern* p = FcPatternCreate();
  if (!family.empty()) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(p, FC_LANG, langs);
  FcLangSetDestroy(langs);
  FcCharSet* chars = FcCharSetCreate();
  FcCharSetAddChar(chars, character);
  FcPatternAddCharSet(p, FC_CHARSET, chars);
  FcCharSetDestroy(chars);
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult r;
  FcFontSet* set = FcFontSort(nullptr, p, FcTrue, nullptr, &r);
  std::vector<std::string> order;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetString(set->fonts[i], FC_FILE, 0, &file);
    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
    order.push_back(std::string(file ? reinterpret_cast<const char*>(file) : "?") + "#" + std::to_string(index));
  }
  if (set) FcFontSetDestroy(set);
  FcPatternDestroy(p);
  return order;
}

TEST(FontLookups, FamiliesAnswerTheSameInShort) {
  // A family without a font of its own for which a rule prefers an
  // installed one, weakly, the way the system's rules prefer Cantarell for
  // system-ui: its look-up ends on that font, and must go on doing so.
  const std::string installed = installed_family("sans-serif");
  ASSERT_FALSE(installed.empty()) << "this machine has no font";
  // A family for which a rule prefers one that no machine has, the way
  // they prefer Cantarell for system-ui where it is not installed: nothing
  // decides its look-up but missing families, which may then be made short.
  const std::string prefer = "<?xml version=\"1.0\"?><fontconfig><alias><family>ZVX Weak Prefer</family><prefer><family>" +
                             installed + "</family></prefer></alias><alias><family>ZVX Weak Missing</family><prefer>"
                             "<family>ZVX Not Installed</family></prefer></alias></fontconfig>";
  ASSERT_TRUE(FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(prefer.c_str()), FcFalse));

  // Names the page asks for that a Linux desktop lacks, and names it has.
  const std::vector<std::string> asked = {"Yu Gothic", "Meiryo", "Hiragino Kaku Gothic ProN", "ZVX Yen", "MS PGothic",
                                          "DejaVu Sans", "Noto Sans CJK JP", "Arial", "system-ui",
                                          "ZVX Weak Prefer", "ZVX Weak Missing", "ui-serif"};
  // The generic names get rules without being asked for; a pattern that
  // asks for the first family preferred for one of them starts the same way.
  const std::vector<std::string> generic = {"sans-serif", "serif", "monospace", first_preferred("sans-serif")};
  const std::vector<std::string> other = {"DejaVu Serif", "Helvetica", "ZVX Not Installed"};
  std::vector<std::string> looked = asked;
  looked.insert(looked.end(), generic.begin(), generic.end());
  const std::vector<int> weights = {FC_WEIGHT_LIGHT, FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD};
  std::vector<Answer> before;
  for (const auto& f : looked)
    for (int w : weights) before.push_back(look_up(f, w));
  for (const auto& f : other) before.push_back(look_up(f, FC_WEIGHT_REGULAR));
  // The fallback's order for Japanese and for a Latin letter, from a font
  // of the page and from none.
  const std::vector<std::string> fallback_from = {"", installed, "Noto Sans CJK JP", "Meiryo"};
  std::vector<std::vector<std::string>> fallback_before;
  for (const auto& f : fallback_from)
    for (FcChar32 c : {FcChar32{0x65E5}, FcChar32{'a'}}) fallback_before.push_back(fallback_fonts(f, c));
  EXPECT_FALSE(look_up("ZVX Weak Prefer", FC_WEIGHT_REGULAR).font.empty());

  const int shortened = shorten_family_lookups(asked);
  EXPECT_GE(shortened, 1 + static_cast<int>(generic.size())) << "this machine has none of the Windows and macOS families";

  size_t k = 0;
  for (const auto& f : looked) {
    for (int w : weights) {
      Answer now = look_up(f, w);
      EXPECT_EQ(now.font, before[k].font) << f << " weight " << w;
      EXPECT_LE(now.families, before[k].families) << f;
      ++k;
    }
  }
  for (const auto& f : other) EXPECT_EQ(look_up(f, FC_WEIGHT_REGULAR).families, before[k++].families) << f;
  k = 0;
  for (const auto& f : fallback_from)
    for (FcChar32 c : {FcChar32{0x65E5}, FcChar32{'a'}}) EXPECT_EQ(fallback_fonts(f, c), fallback_before[k++]) << f << " U+" << c;

  // A missing family's pattern asks for that family alone, and so does one
  // whose preferred families are all missing; one that prefers an installed
  // family keeps its list. A generic name keeps its list up to the family
  // matched: a few values of over a hundred.
  EXPECT_EQ(look_up("Meiryo", FC_WEIGHT_REGULAR).families, 1);
  EXPECT_EQ(look_up("ZVX Weak Missing", FC_WEIGHT_REGULAR).families, 1);
  EXPECT_GT(look_up("ZVX Weak Prefer", FC_WEIGHT_REGULAR).families, 1);
  const Answer sans = look_up("sans-serif", FC_WEIGHT_REGULAR);
  EXPECT_FALSE(sans.font.empty());
  EXPECT_LE(sans.families, 8);
}

}  // namespace
}  // namespace zvx::webext
