// Device, resource, font, text and image operators: the operator family table.
//
// Placeholder rows until the graphics layer writes this family: each row
// names its operator; rows still on op_unimplemented fail at once with a
// "未対応" text (reported by the driver as unsupported content). Rows on the
// shared handlers (op_discard_one, op_no_effect, op_empty_dict) already
// behave as they will. Replace a handler here to implement the operator;
// the row order of the table is kept in ops_table.cpp.
#include "ps/ops.h"

namespace zvx::eps {

namespace {

constexpr OperatorEntry kRows[] = {
    {"showpage", op_no_effect},
    {"copypage", op_no_effect},
    {"erasepage", op_no_effect},
    {"setpagedevice", op_discard_one},
    {"currentpagedevice", op_unimplemented},
    {"sethalftone", op_discard_one},
    {"currenthalftone", op_unimplemented},
    {"setscreen", op_unimplemented},
    {"currentscreen", op_unimplemented},
    {"setcolorscreen", op_unimplemented},
    {"settransfer", op_discard_one},
    {"currenttransfer", op_unimplemented},
    {"setcolortransfer", op_unimplemented},
    {"setblackgeneration", op_discard_one},
    {"currentblackgeneration", op_unimplemented},
    {"setundercolorremoval", op_discard_one},
    {"currentundercolorremoval", op_unimplemented},
    {"setcolorrendering", op_discard_one},
    {"currentcolorrendering", op_empty_dict},
    {"findresource", op_unimplemented},
    {"defineresource", op_unimplemented},
    {"resourcestatus", op_unimplemented},
    {"resourceforall", op_unimplemented},
    {"undefineresource", op_unimplemented},
    {"findfont", op_unimplemented},
    {"scalefont", op_unimplemented},
    {"makefont", op_unimplemented},
    {"setfont", op_discard_one},
    {"currentfont", op_unimplemented},
    {"selectfont", op_unimplemented},
    {"definefont", op_unimplemented},
    {"undefinefont", op_discard_one},
    {"show", op_unimplemented},
    {"ashow", op_unimplemented},
    {"widthshow", op_unimplemented},
    {"awidthshow", op_unimplemented},
    {"kshow", op_unimplemented},
    {"xshow", op_unimplemented},
    {"yshow", op_unimplemented},
    {"xyshow", op_unimplemented},
    {"cshow", op_unimplemented},
    {"glyphshow", op_unimplemented},
    {"stringwidth", op_unimplemented},
    {"charpath", op_unimplemented},
    {"setcachedevice", op_unimplemented},
    {"setcharwidth", op_unimplemented},
    {"image", op_unimplemented},
    {"imagemask", op_unimplemented},
    {"colorimage", op_unimplemented},
    {"shfill", op_unimplemented},
    {"clp_npth", op_unimplemented},
    {"eoclp_npth", op_unimplemented},
    {"npth_clp", op_unimplemented},
    {"add_res", op_unimplemented},
    {"pgsv", op_no_effect},
    {"pgrs", op_no_effect},
    {"graphic_setup", op_no_effect},
    {"graphic_cleanup", op_no_effect},
    {"imageormask", op_unimplemented},
    {"sep_imageormask", op_unimplemented},
    {"devn_imageormask", op_unimplemented},
    {"indexed_imageormask", op_unimplemented},
    {"setsepcolor", op_unimplemented},
    {"setdevicencolor", op_unimplemented},
    {"setindexedcolor", op_unimplemented},
    {"setsepcolorspace", op_unimplemented},
    {"setdevicencolorspace", op_unimplemented},
    {"setindexedcolorspace", op_unimplemented},
    {"set_csa_crd", op_unimplemented},
};

}  // namespace

std::span<const OperatorEntry> ops_device() { return kRows; }

}  // namespace zvx::eps
