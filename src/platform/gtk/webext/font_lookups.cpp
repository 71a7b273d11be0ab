#include "platform/gtk/webext/font_lookups.h"

#include <fontconfig/fontconfig.h>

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

// Whether the system's rules add another family to the name with a strong
// binding (an alias that stands for it, such as a metric-compatible font).
bool has_strong_alias(FcConfig* config, const std::string& family) {
  FcPattern* p = family_pattern(family);
  FcConfigSubstitute(config, p, FcMatchPattern);
  bool strong = false;
  for (int i = 0;; ++i) {
    FcValue v;
    FcValueBinding binding;
    if (FcPatternGetWithBinding(p, FC_FAMILY, i, &v, &binding) != FcResultMatch) break;
    if (v.type != FcTypeString || FcStrCmpIgnoreCase(v.u.s, fc(family)) == 0) continue;
    if (binding == FcValueBindingStrong || binding == FcValueBindingSame) {
      strong = true;
      break;
    }
  }
  FcPatternDestroy(p);
  return strong;
}

}  // namespace

int shorten_missing_family_lookups(const std::vector<std::string>& families) {
  FcConfig* config = FcConfigGetCurrent();
  if (!config) return 0;
  std::string rules;
  int count = 0;
  for (const auto& family : families) {
    if (family.empty() || has_font(config, family) || has_strong_alias(config, family)) continue;
    const std::string name = escape_markup(family);
    rules += "<match target=\"pattern\"><test qual=\"first\" name=\"family\" compare=\"eq\"><string>" + name +
             "</string></test><edit name=\"family\" mode=\"assign_replace\" binding=\"strong\"><string>" + name +
             "</string></edit></match>";
    ++count;
  }
  if (count == 0) return 0;
  const std::string xml = "<?xml version=\"1.0\"?><fontconfig>" + rules + "</fontconfig>";
  return FcConfigParseAndLoadFromMemory(config, fc(xml), FcFalse) ? count : 0;
}

}  // namespace zvx::webext
