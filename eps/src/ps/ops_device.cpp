// Device, resource, font, text and image operators.
//
// What matters to a printer but not to an SVG of the artwork is answered
// with the least that keeps a program running: operands are discarded or
// plausible empty values pushed, and font look-ups succeed with a fixed
// placeholder font. What cannot be drawn (text, raster images, shadings,
// special colour spaces) fails at once with an "未対応" text, popping
// nothing, so a `stopped` around it leaves the stack as the program made it.
#include "ps/canvas.h"
#include "ps/ops.h"

namespace zvx::eps {

namespace {

// Pops up to n operands; "stackunderflow" when the stack runs out first.
Flow discard(Interpreter& in, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (in.ostack.empty()) return raise(PsError::stackunderflow);
    in.ostack.pop_back();
  }
  return {};
}

template <size_t N>
Flow op_discard(Interpreter& in) {
  return discard(in, N);
}

Flow op_empty_proc(Interpreter& in) {
  push_object(in, new_procedure_object({}));
  return {};
}

Flow op_currentscreen(Interpreter& in) {
  push_object(in, PsObject::real(60.0));
  push_object(in, PsObject::real(45.0));
  return op_empty_proc(in);
}

// A new placeholder font dictionary; nothing is registered.
PsObject make_font_dict(std::string_view name) {
  PsObject d = new_dict_object();
  PsDict& fd = d.dict();
  dict_insert(fd, "FontName", PsObject::name(name, false));
  dict_insert(fd, "FontType", PsObject::integer(1));
  std::vector<PsObject> fm;
  for (double v : {0.001, 0.0, 0.0, 0.001, 0.0, 0.0}) fm.push_back(PsObject::real(v));
  dict_insert(fd, "FontMatrix", new_array_object(std::move(fm)));
  dict_insert(fd, "Encoding", new_array_object(repeat_object(PsObject::name(".notdef", false), 256)));
  std::vector<PsObject> bbox;
  for (int64_t v : {0, 0, 1000, 1000}) bbox.push_back(PsObject::integer(v));
  dict_insert(fd, "FontBBox", new_array_object(std::move(bbox)));
  return d;
}

// findresource and defineresource share their texts.
Flow op_findresource(Interpreter& in) {
  PS_TRY(category, pop_key(in));
  PS_TRY(key, pop_key(in));
  return unsupported("リソース " + category.text() + " /" + key.text() + "（findresource）");
}

Flow op_resourcestatus(Interpreter& in) {
  PS_CHECK(discard(in, 2));
  push_object(in, PsObject::boolean(false));
  return {};
}

Flow op_findfont(Interpreter& in) {
  PS_TRY(key, pop_key(in));
  push_object(in, make_font_dict(key.text()));
  return {};
}

Flow op_scalefont(Interpreter& in) {
  PS_TRY(scale, pop_number(in));
  (void)scale;
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  return {};
}

Flow op_makefont(Interpreter& in) {
  PS_TRY(m, pop_any(in));
  (void)m;
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  return {};
}

Flow op_currentfont(Interpreter& in) {
  push_object(in, make_font_dict("Helvetica"));
  return {};
}

Flow op_definefont(Interpreter& in) {
  PS_TRY(font, pop_any(in));
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  in.ostack.pop_back();
  push_object(in, std::move(font));
  return {};
}

Flow op_text(Interpreter&) { return unsupported("文字（テキスト描画）"); }
Flow op_image(Interpreter&) { return unsupported("ラスター画像（image / imagemask）"); }
Flow op_shfill(Interpreter&) { return unsupported("グラデーション（shfill）"); }
Flow op_spot(Interpreter&) { return unsupported("特色（Separation / DeviceN / Indexed）"); }

// Illustrator's clip helpers: clip then newpath, or newpath then clip (which
// clips to nothing and hides what follows until the state is restored).
Flow op_clp_npth(Interpreter& in) {
  write_svg_clip(in.canvas, false);
  path_clear(in.canvas.state);
  return {};
}

Flow op_eoclp_npth(Interpreter& in) {
  write_svg_clip(in.canvas, true);
  path_clear(in.canvas.state);
  return {};
}

Flow op_npth_clp(Interpreter& in) {
  path_clear(in.canvas.state);
  write_svg_clip(in.canvas, false);
  return {};
}

constexpr OperatorEntry kRows[] = {
    {"showpage", op_no_effect},
    {"copypage", op_no_effect},
    {"erasepage", op_no_effect},
    {"setpagedevice", op_discard_one},
    {"currentpagedevice", op_empty_dict},
    {"sethalftone", op_discard_one},
    {"currenthalftone", op_empty_dict},
    {"setscreen", op_discard<3>},
    {"currentscreen", op_currentscreen},
    {"setcolorscreen", op_discard<4>},
    {"settransfer", op_discard_one},
    {"currenttransfer", op_empty_proc},
    {"setcolortransfer", op_discard<4>},
    {"setblackgeneration", op_discard_one},
    {"currentblackgeneration", op_empty_proc},
    {"setundercolorremoval", op_discard_one},
    {"currentundercolorremoval", op_empty_proc},
    {"setcolorrendering", op_discard_one},
    {"currentcolorrendering", op_empty_dict},
    {"findresource", op_findresource},
    {"defineresource", op_findresource},
    {"resourcestatus", op_resourcestatus},
    {"resourceforall", op_discard<4>},
    {"undefineresource", op_discard<2>},
    {"findfont", op_findfont},
    {"scalefont", op_scalefont},
    {"makefont", op_makefont},
    {"setfont", op_discard_one},
    {"currentfont", op_currentfont},
    {"selectfont", op_discard<2>},
    {"definefont", op_definefont},
    {"undefinefont", op_discard_one},
    {"show", op_text},
    {"ashow", op_text},
    {"widthshow", op_text},
    {"awidthshow", op_text},
    {"kshow", op_text},
    {"xshow", op_text},
    {"yshow", op_text},
    {"xyshow", op_text},
    {"cshow", op_text},
    {"glyphshow", op_text},
    {"stringwidth", op_text},
    {"charpath", op_text},
    {"setcachedevice", op_text},
    {"setcharwidth", op_text},
    {"image", op_image},
    {"imagemask", op_image},
    {"colorimage", op_image},
    {"shfill", op_shfill},
    {"clp_npth", op_clp_npth},
    {"eoclp_npth", op_eoclp_npth},
    {"npth_clp", op_npth_clp},
    {"add_res", op_discard<3>},
    {"pgsv", op_no_effect},
    {"pgrs", op_no_effect},
    {"graphic_setup", op_no_effect},
    {"graphic_cleanup", op_no_effect},
    {"imageormask", op_image},
    {"sep_imageormask", op_image},
    {"devn_imageormask", op_image},
    {"indexed_imageormask", op_image},
    {"setsepcolor", op_spot},
    {"setdevicencolor", op_spot},
    {"setindexedcolor", op_spot},
    {"setsepcolorspace", op_spot},
    {"setdevicencolorspace", op_spot},
    {"setindexedcolorspace", op_spot},
    {"set_csa_crd", op_spot},
};

}  // namespace

std::span<const OperatorEntry> ops_device() { return kRows; }

}  // namespace zvx::eps
