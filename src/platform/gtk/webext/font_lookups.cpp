#include "platform/gtk/webext/font_lookups.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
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

// A pattern's family values after the system's rules, in order, with
// their bindings.
struct FamilyValue {
  std::string name;
  FcValueBinding binding = FcValueBindingWeak;
  bool weak() const { return binding == FcValueBindingWeak; }
};

std::vector<FamilyValue> substituted_families(FcConfig* config, const std::string& family) {
  FcPattern* p = family_pattern(family);
  FcConfigSubstitute(config, p, FcMatchPattern);
  std::vector<FamilyValue> values;
  for (int i = 0;; ++i) {
    FcValue v;
    FcValueBinding binding;
    if (FcPatternGetWithBinding(p, FC_FAMILY, i, &v, &binding) != FcResultMatch) break;
    if (v.type == FcTypeString) values.push_back({reinterpret_cast<const char*>(v.u.s), binding});
  }
  FcPatternDestroy(p);
  return values;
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

Deciding deciding_families(const std::vector<FamilyValue>& values, const std::string& family) {
  Deciding d;
  size_t last_strong = 0;
  for (const FamilyValue& v : values) {
    d.families.push_back(v.name);
    if (v.weak()) continue;
    last_strong = d.families.size();
    if (FcStrCmpIgnoreCase(fc(v.name), fc(family)) != 0) d.aliased = true;
  }
  d.families.resize(last_strong);
  return d;
}

// The family of the font that fontconfig matches for `family`, as a look-up
// of the engine's gets it; empty without one.
std::string matched_family(FcConfig* config, const std::string& family) {
  FcPattern* p = family_pattern(family);
  FcConfigSubstitute(config, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result;
  FcPattern* font = FcFontMatch(config, p, &result);
  FcChar8* name = nullptr;
  std::string matched;
  if (font && FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch) matched = reinterpret_cast<const char*>(name);
  if (font) FcPatternDestroy(font);
  FcPatternDestroy(p);
  return matched;
}

std::string family_test(const char* qual, const std::string& family) {
  return std::string("<test qual=\"") + qual + "\" name=\"family\" compare=\"eq\"><string>" + escape_markup(family) +
         "</string></test>";
}

const char* binding_name(FcValueBinding b) {
  return b == FcValueBindingStrong ? "strong" : b == FcValueBindingSame ? "same" : "weak";
}

// The rule is known by the family the system's rules put first, and, when
// that is not the name itself, by the name still in the list.
std::string pattern_tests(const std::string& first, const std::string& family) {
  std::string tests = family_test("first", first);
  if (FcStrCmpIgnoreCase(fc(first), fc(family)) != 0) tests += family_test("any", family);
  return tests;
}

std::string missing_family_rule(FcConfig* config, const std::string& family, const std::vector<FamilyValue>& values) {
  const Deciding d = deciding_families(values, family);
  if (d.families.empty() || d.aliased) return {};
  for (const auto& f : d.families)
    if (has_font(config, f)) return {};
  return "<match target=\"pattern\">" + pattern_tests(d.families.front(), family) +
         "<edit name=\"family\" mode=\"assign_replace\" binding=\"strong\"><string>" + escape_markup(family) +
         "</string></edit></match>";
}

// A generic name keeps its answer through a list that ends where it is
// decided: the families that the system's rules prefer for it up to the
// family of the font matched, then the name itself, bound strongly as in
// the full list, so that the matched family stays among the deciding ones.
// Every value before the matched family keeps its place and binding, and
// fontconfig ranks no font higher than before. `heads` gets the families
// before the matched one (none of which has a font): a pattern that asks
// for one of them starts the same way, and is made short by the missing
// families' rule before this one can know it.
std::string generic_family_rule(FcConfig* config, const std::string& generic, const std::vector<FamilyValue>& values,
                                std::vector<std::string>& heads) {
  const std::string matched = matched_family(config, generic);
  if (matched.empty()) return {};
  size_t at = values.size(), named = values.size();
  for (size_t i = 0; i < values.size(); ++i) {
    if (at == values.size() && FcStrCmpIgnoreCase(fc(values[i].name), fc(matched)) == 0) at = i;
    if (named == values.size() && FcStrCmpIgnoreCase(fc(values[i].name), fc(generic)) == 0) named = i;
  }
  // The name itself, strongly bound, after the family matched: any other
  // list is one the engine may read otherwise.
  if (at == 0 || named == values.size() || at > named || values[named].weak()) return {};
  for (size_t i = 0; i < at; ++i) {
    if (has_font(config, values[i].name)) return {};
  }
  std::vector<FamilyValue> kept(values.begin(), values.begin() + static_cast<long>(at) + 1);
  if (at < named) kept.push_back(values[named]);
  if (kept.size() + 2 > values.size()) return {};
  for (size_t i = 0; i < at; ++i) heads.push_back(values[i].name);
  std::string rule = "<match target=\"pattern\">" + pattern_tests(values.front().name, generic);
  for (size_t i = 0; i < kept.size(); ++i)
    rule += std::string("<edit name=\"family\" mode=\"") + (i == 0 ? "assign_replace" : "append_last") +
            "\" binding=\"" + binding_name(kept[i].binding) + "\"><string>" + escape_markup(kept[i].name) +
            "</string></edit>";
  return rule + "</match>";
}

// The engine's fallback for characters that a font lacks sorts all fonts
// with a pattern that asks for scalable ones: its list of families orders
// the fonts that have those characters (which CJK font draws Japanese),
// so it is left whole. A mark put first keeps the rules from knowing it,
// and goes again after them.
const char* kKeepMark = "zvx-keep-families";

std::string keep_mark_rules(bool opening) {
  if (opening)
    return std::string("<match target=\"pattern\"><test name=\"scalable\" compare=\"eq\"><bool>true</bool></test>"
                       "<edit name=\"family\" mode=\"prepend_first\" binding=\"weak\"><string>") +
           kKeepMark + "</string></edit></match>";
  return "<match target=\"pattern\">" + family_test("first", kKeepMark) + "<edit name=\"family\" mode=\"delete\"/></match>";
}

}  // namespace

std::string family_lookup_rules(const std::vector<std::string>& families, int* covered,
                                std::vector<std::string>* missing_families) {
  if (covered) *covered = 0;
  if (missing_families) missing_families->clear();
  FcConfig* config = FcConfigGetCurrent();
  if (!config) return {};
  // The generic names are looked up for every page, as its default font,
  // and end every font list of the page's stylesheets.
  std::string generic_rules;
  std::vector<std::string> asked = families;
  int count = 0;
  for (const char* generic : {"sans-serif", "serif", "monospace"}) {
    std::vector<std::string> heads;
    const std::string rule = generic_family_rule(config, generic, substituted_families(config, generic), heads);
    if (rule.empty()) continue;
    generic_rules += rule;
    ++count;
    for (auto& h : heads)
      if (std::find(asked.begin(), asked.end(), h) == asked.end()) asked.push_back(std::move(h));
  }
  std::string missing;
  for (const auto& family : asked) {
    if (family.empty()) continue;
    const std::string rule = missing_family_rule(config, family, substituted_families(config, family));
    if (rule.empty()) continue;
    missing += rule;
    if (missing_families) missing_families->push_back(family);
    ++count;
  }
  if (count == 0) return {};
  if (covered) *covered = count;
  return "<?xml version=\"1.0\"?><fontconfig>" + keep_mark_rules(true) + missing + generic_rules +
         keep_mark_rules(false) + "</fontconfig>";
}

bool add_font_rules(const std::string& rules) {
  FcConfig* config = rules.empty() ? nullptr : FcConfigGetCurrent();
  return config && FcConfigParseAndLoadFromMemory(config, fc(rules), FcFalse);
}

int shorten_family_lookups(const std::vector<std::string>& families) {
  int covered = 0;
  return add_font_rules(family_lookup_rules(families, &covered)) ? covered : 0;
}

}  // namespace zvx::webext
