// Colour operators: gray, RGB, CMYK and HSB into the state's RGB colour.
//
// The state keeps the colour as RGB (what SVG gets), plus the space and the
// operands of the last setting so that the current* operators can answer.
// Only the device spaces and those that reduce to them are accepted;
// patterns, indexed colour, separations and DeviceN are unsupported content.
#include <algorithm>
#include <cmath>

#include "ps/canvas.h"
#include "ps/ops.h"

namespace zvx::eps {

namespace {

// Setters pop their numbers, record the colour space in the canvas state and derive the RGB colour
// from the components, which are stored beside it. The order matters: set_color_components reads
// the space from the state and ignores a component list whose length does not fit it, so the space
// must be set first. The current* operators only read that state, converting from RGB where the
// stored components do not answer directly. Components pass through the clamp here on their way to
// RGB, so the colour stays within 0..1.
double clamp01(double v) { return v > 1 ? 1 : v >= 0 ? v : 0; }  // NaN gives 0

// Ink colours of the Ink model, per channel, as 0..255 values.
constexpr double kCyan[3] = {0, 174, 239};
constexpr double kMagenta[3] = {236, 0, 140};
constexpr double kYellow[3] = {255, 241, 0};
constexpr double kBlack[3] = {35, 31, 32};

// Also tells the setters how many operands to pop.
size_t components_of(ColorSpace s) {
  switch (s) {
    case ColorSpace::DeviceGray: return 1;
    case ColorSpace::DeviceRGB: return 3;
    case ColorSpace::DeviceCMYK: return 4;
  }
  return 1;
}

}  // namespace

// Turns clamped ink amounts into RGB by one of three models. For c = 0.2 and k = 0.3, red is 1 -
// 0.5 = 0.5 in mode 0 and 0.8 * 0.7 = 0.56 in mode 1. Any other mode value takes the ink model.
Rgb cmyk_to_rgb(double c, double m, double y, double k, CmykMode mode) {
  c = clamp01(c), m = clamp01(m), y = clamp01(y), k = clamp01(k);
  switch (uint8_t(mode)) {
    case 0:
      // The min keeps a channel from going negative: c = 0.7 with k = 0.6 sums to 1.3, counts as
      // 1, and gives 0.
      return {1 - std::min(1.0, c + k), 1 - std::min(1.0, m + k), 1 - std::min(1.0, y + k)};
    case 1:
      return {(1 - c) * (1 - k), (1 - m) * (1 - k), (1 - y) * (1 - k)};
    default: {
      double out[3];
      for (int ch = 0; ch < 3; ++ch) {
        // Each ink acts as a filter: its factor is 1 at amount 0 and the ink's own channel value
        // at amount 1. Full cyan alone gives green 174/255; with full yellow added it is 174/255 *
        // 241/255, about 0.645.
        double v = 1;
        v *= 1 - c * (1 - kCyan[ch] / 255);
        v *= 1 - m * (1 - kMagenta[ch] / 255);
        v *= 1 - y * (1 - kYellow[ch] / 255);
        v *= 1 - k * (1 - kBlack[ch] / 255);
        out[ch] = v;
      }
      return {out[0], out[1], out[2]};
    }
  }
}

void set_color_components(SvgCanvas& cv, const std::vector<double>& comps) {
  GraphicsState& gs = cv.state;
  // On a count mismatch the old colour stays, and no error is raised.
  if (comps.size() != components_of(gs.color_space)) return;
  switch (gs.color_space) {
    case ColorSpace::DeviceGray: {
      double g = clamp01(comps[0]);
      gs.color = {g, g, g};
      gs.color_components = {g};
      break;
    }
    case ColorSpace::DeviceRGB:
      gs.color = {clamp01(comps[0]), clamp01(comps[1]), clamp01(comps[2])};
      // The components are kept as given while the colour is clamped, so currentcolor can answer
      // 1.5 where the colour holds 1.
      gs.color_components = comps;
      break;
    case ColorSpace::DeviceCMYK:
      // The mode is applied when the colour is set; changing cmyk_mode later does not alter a
      // stored colour.
      gs.color = cmyk_to_rgb(comps[0], comps[1], comps[2], comps[3], cv.cmyk_mode);
      gs.color_components = comps;
      break;
  }
}

namespace {

Flow pop_numbers(Interpreter& in, size_t n, std::vector<double>& out) {
  out.assign(n, 0);
  // The last component lies on top of the stack, so the vector is filled from its end.
  for (size_t i = n; i-- > 0;) {
    PS_TRY(x, pop_number(in));
    out[i] = x;
  }
  return {};
}

Flow set_in_space(Interpreter& in, ColorSpace space) {
  std::vector<double> v;
  // All operands are popped before the state is touched, so a missing or non-numeric one leaves
  // space and colour unchanged.
  PS_CHECK(pop_numbers(in, components_of(space), v));
  in.canvas.state.color_space = space;
  set_color_components(in.canvas, v);
  return {};
}

Flow push_reals(Interpreter& in, std::initializer_list<double> vs) {
  for (double v : vs) push_object(in, PsObject::real(v));
  return {};
}

Flow op_setgray(Interpreter& in) { return set_in_space(in, ColorSpace::DeviceGray); }
Flow op_setrgbcolor(Interpreter& in) { return set_in_space(in, ColorSpace::DeviceRGB); }
Flow op_setcmykcolor(Interpreter& in) { return set_in_space(in, ColorSpace::DeviceCMYK); }

Flow op_currentgray(Interpreter& in) {
  const Rgb& c = in.canvas.state.color;
  // The weights add up to 1, so a gray level comes back as itself up to rounding, while pure red
  // answers 0.3.
  return push_reals(in, {0.3 * c.r + 0.59 * c.g + 0.11 * c.b});
}

Flow op_currentrgbcolor(Interpreter& in) {
  const Rgb& c = in.canvas.state.color;
  return push_reals(in, {c.r, c.g, c.b});
}

Flow op_currentcmykcolor(Interpreter& in) {
  const GraphicsState& gs = in.canvas.state;
  if (gs.color_space == ColorSpace::DeviceCMYK && gs.color_components.size() == 4) {
    const auto& k = gs.color_components;
    return push_reals(in, {k[0], k[1], k[2], k[3]});
  }
  // Other spaces answer with the complement of RGB and no black: gray 0.25 gives 0.75 0.75 0.75 0.
  return push_reals(in, {1 - gs.color.r, 1 - gs.color.g, 1 - gs.color.b, 0});
}

Flow op_sethsbcolor(Interpreter& in) {
  std::vector<double> v;
  PS_CHECK(pop_numbers(in, 3, v));
  double h = v[0], s = clamp01(v[1]), b = clamp01(v[2]);
  Rgb c{b, b, b};
  // With zero saturation the hue plays no part, and the colour stays the gray b.
  if (s > 0) {
    h = clamp01(h);
    // The hue circle is cut into six sectors; i is the sector and f the position in it. Hue 1
    // wraps to 0, so it is red again. For h = 0.5 with s = b = 1: x = 3, f = 0, p = 0, q = 1, and
    // case 3 gives (0, 1, 1), cyan.
    double x = std::fmod(6 * h, 6.0);
    double fi = std::floor(x);
    int64_t i = std::isnan(fi) ? 0 : int64_t(fi);
    double f = x - double(i);
    double p = b * (1 - s), q = b * (1 - s * f), t = b * (1 - s * (1 - f));
    switch (i) {
      case 0: c = {b, t, p}; break;
      case 1: c = {q, b, p}; break;
      case 2: c = {p, b, t}; break;
      case 3: c = {p, q, b}; break;
      case 4: c = {t, p, b}; break;
      default: c = {b, p, q}; break;
    }
  }
  GraphicsState& gs = in.canvas.state;
  // The result is stored as an RGB colour, so currentcolor afterwards answers three RGB values,
  // not the HSB operands.
  gs.color_space = ColorSpace::DeviceRGB;
  gs.color = c;
  gs.color_components = {c.r, c.g, c.b};
  return {};
}

Flow op_currenthsbcolor(Interpreter& in) {
  const Rgb& c = in.canvas.state.color;
  double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn;
  // The test on mx avoids dividing by zero for black; grays, where d is 0, answer hue 0.
  double s = mx > 0 ? d / mx : 0, h = 0;
  if (d > 0) {
    if (c.r == mx) {
      // Negative here when blue exceeds green, hence the turn added below: (1, 0, 0.5) gives -0.5,
      // then 5.5, and hue 5.5 / 6, about 0.917.
      h = std::fmod((c.g - c.b) / d, 6.0);
      if (h < 0) h += 6;
      h /= 6;
    } else if (c.g == mx) {
      h = ((c.b - c.r) / d + 2) / 6;
    } else {
      // Blue as the largest channel is centred on 4 sixths: (0, 0.5, 1) gives (-0.5 + 4) / 6,
      // about 0.583.
      h = ((c.r - c.g) / d + 4) / 6;
    }
  }
  return push_reals(in, {h, s, mx});
}

// The space a family name selects, or the unsupported text.
Flow space_by_name(const std::string& n, ColorSpace& out) {
  // The calibrated spaces are treated as their device counterparts. out is written only when the
  // name is accepted.
  if (n == "DeviceGray" || n == "CalGray" || n == "G") out = ColorSpace::DeviceGray;
  else if (n == "DeviceRGB" || n == "CalRGB" || n == "RGB") out = ColorSpace::DeviceRGB;
  else if (n == "DeviceCMYK" || n == "CMYK") out = ColorSpace::DeviceCMYK;
  else if (n == "Indexed" || n == "I") return unsupported("インデックス色空間");
  else if (n == "Separation" || n == "DeviceN") return unsupported("特色（Separation / DeviceN）");
  else if (n == "Pattern") return unsupported("パターン塗り");
  else return unsupported("色空間 " + n);
  return {};
}

Flow op_setcolorspace(Interpreter& in) {
  PS_TRY(o, pop_any(in));
  ColorSpace space = ColorSpace::DeviceGray;
  if (o.is_name()) {
    PS_CHECK(space_by_name(o.name_text(), space));
  } else if (o.is_array_like()) {
    const auto& e = o.elems();
    if (e.empty() || !e[0].is_name()) return raise(PsError::typecheck, "setcolorspace");
    if (e[0].name_text() == "ICCBased") {
      const char* unknown = "ICCBased 色空間（成分数不明）";
      if (e.size() < 2 || e[1].tag != Tag::Dict) return unsupported(unknown);
      // Only the component count N of an ICCBased dictionary is used, not the profile: N = 4
      // selects DeviceCMYK. A missing or non-integer N is reported as unsupported.
      const PsObject* n = e[1].dict().find("N");
      std::optional<int64_t> count = n ? integer_like(*n) : std::nullopt;
      if (!count) return unsupported(unknown);
      if (*count == 1) space = ColorSpace::DeviceGray;
      else if (*count == 3) space = ColorSpace::DeviceRGB;
      else if (*count == 4) space = ColorSpace::DeviceCMYK;
      else return unsupported(unknown);
    } else {
      PS_CHECK(space_by_name(e[0].name_text(), space));
    }
  } else {
    return raise(PsError::typecheck, std::string("setcolorspace（") + type_name(o) + "）");
  }
  // Reached only once the operand has been accepted, so a rejected space leaves the state alone.
  in.canvas.state.color_space = space;
  // A new space starts with black. For CMYK that means full black ink, which the ink model renders
  // as (35, 31, 32) / 255 and not as zero.
  switch (space) {
    case ColorSpace::DeviceGray: set_color_components(in.canvas, {0}); break;
    case ColorSpace::DeviceRGB: set_color_components(in.canvas, {0, 0, 0}); break;
    case ColorSpace::DeviceCMYK: set_color_components(in.canvas, {0, 0, 0, 1}); break;
  }
  return {};
}

// Answers with a new one-element array. A space chosen as CalRGB or ICCBased comes back under its
// device name.
Flow op_currentcolorspace(Interpreter& in) {
  const char* name = "DeviceGray";
  if (in.canvas.state.color_space == ColorSpace::DeviceRGB) name = "DeviceRGB";
  if (in.canvas.state.color_space == ColorSpace::DeviceCMYK) name = "DeviceCMYK";
  std::vector<PsObject> e;
  e.push_back(PsObject::name(name, false));
  push_object(in, new_array_object(std::move(e)));
  return {};
}

Flow op_setcolor(Interpreter& in) {
  // Looked at before popping, so that a pattern dictionary is reported as unsupported content and
  // not as a wrong operand type.
  if (!in.ostack.empty() && in.ostack.back().tag == Tag::Dict)
    return unsupported("パターン塗り（setcolor にパターン辞書）");
  std::vector<double> v;
  PS_CHECK(pop_numbers(in, components_of(in.canvas.state.color_space), v));
  set_color_components(in.canvas, v);
  return {};
}

Flow op_currentcolor(Interpreter& in) {
  // Pushes the stored components in order, so their number follows the last setting.
  for (double v : in.canvas.state.color_components) push_object(in, PsObject::real(v));
  return {};
}

Flow op_pattern(Interpreter&) { return unsupported("パターン塗り"); }

constexpr OperatorEntry kRows[] = {
    {"setgray", op_setgray},
    {"currentgray", op_currentgray},
    {"setrgbcolor", op_setrgbcolor},
    {"currentrgbcolor", op_currentrgbcolor},
    {"setcmykcolor", op_setcmykcolor},
    {"currentcmykcolor", op_currentcmykcolor},
    {"sethsbcolor", op_sethsbcolor},
    {"currenthsbcolor", op_currenthsbcolor},
    {"setcolorspace", op_setcolorspace},
    {"currentcolorspace", op_currentcolorspace},
    {"setcolor", op_setcolor},
    {"currentcolor", op_currentcolor},
    {"setpattern", op_pattern},
    {"makepattern", op_pattern},
};

}  // namespace

std::span<const OperatorEntry> ops_color() { return kRows; }

}  // namespace zvx::eps
