#include "platform/gtk/webext/font_lookups.h"

#include <fontconfig/fontconfig.h>

#include <string>
#include <vector>

#include "core/markup_escape.h"

namespace zvx::webext {
namespace {

const FcChar8* fc(const std::string& s) { return reinterpret_cast<const FcChar8*>(s.c_str()); }

FcPattern* family_pattern(const std::string& family) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, fc(family));
  return p;
}

bool has_font(FcConfig* config, const std::string& family) {
  FcPattern* p = family_pattern(family);
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(config, p, os);
  const bool any = fonts && fonts->nfont > 0;
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(os);
  FcPatternDestroy(p);
  return any;
}

// What the system's rules make of a pattern that asks for `family`: its
// family values up to the last one bound strongly or as the same. The
// engine takes the font that fontconfig matches only when its family is
// among them (the name itself, and the families that a rule prefers before
// it, as the system's rules prefer Cantarell for system-ui); the defaults
// after them never count. `aliased` tells whether another family than the
// name is bound strongly (an alias that stands for it, such as a
// metric-compatible font).
struct Deciding {
  std::vector<std::string> families;
  bool aliased = false;
};

Deciding deciding_families(FcConfig* config, const std::string& family) {
  FcPattern* p = family_pattern(family);
  FcConfigSubstitute(config, p, FcMatchPattern);
  Deciding d;
  size_t last_strong = 0;
  for (int i = 0;; ++i) {
    FcValue v;
    FcValueBinding binding;
    if (FcPatternGetWithBinding(p, FC_FAMILY, i, &v, &binding) != FcResultMatch) break;
    if (v.type != FcTypeString) continue;
    d.families.emplace_back(reinterpret_cast<const char*>(v.u.s));
    if (binding == FcValueBindingWeak) continue;
    last_strong = d.families.size();
    if (FcStrCmpIgnoreCase(v.u.s, fc(family)) != 0) d.aliased = true;
  }
  d.families.resize(last_strong);
  FcPatternDestroy(p);
  return d;
}

std::string family_test(const char* qual, const std::string& family) {
  return std::string("<test qual=\"") + qual + "\" name=\"family\" compare=\"eq\"><string>" + escape_markup(family) +
         "</string></test>";
}

}  // namespace

std::string missing_family_rules(const std::vector<std::string>& families, int* covered) {
  if (covered) *covered = 0;
  FcConfig* config = FcConfigGetCurrent();
  if (!config) return {};
  std::string rules;
  int count = 0;
  for (const auto& family : families) {
    if (family.empty()) continue;
    const Deciding d = deciding_families(config, family);
    if (d.families.empty() || d.aliased) continue;
    bool any_font = false;
    for (const auto& f : d.families) any_font = any_font || has_font(config, f);
    if (any_font) continue;
    // The rule sees the pattern after the system's rules: it is known by
    // the family they put first, and, when that is a preferred one, by the
    // name still in it.
    rules += "<match target=\"pattern\">" + family_test("first", d.families.front());
    if (FcStrCmpIgnoreCase(fc(d.families.front()), fc(family)) != 0) rules += family_test("any", family);
    rules += "<edit name=\"family\" mode=\"assign_replace\" binding=\"strong\"><string>" + escape_markup(family) +
             "</string></edit></match>";
    ++count;
  }
  if (count == 0) return {};
  if (covered) *covered = count;
  return "<?xml version=\"1.0\"?><fontconfig>" + rules + "</fontconfig>";
}

bool add_font_rules(const std::string& rules) {
  FcConfig* config = rules.empty() ? nullptr : FcConfigGetCurrent();
  return config && FcConfigParseAndLoadFromMemory(config, fc(rules), FcFalse);
}

int shorten_missing_family_lookups(const std::vector<std::string>& families) {
  int covered = 0;
  return add_font_rules(missing_family_rules(families, &covered)) ? covered : 0;
}

}  // namespace zvx::webext
