// Colour operators: the operator family table.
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
    {"setgray", op_unimplemented},
    {"currentgray", op_unimplemented},
    {"setrgbcolor", op_unimplemented},
    {"currentrgbcolor", op_unimplemented},
    {"setcmykcolor", op_unimplemented},
    {"currentcmykcolor", op_unimplemented},
    {"sethsbcolor", op_unimplemented},
    {"currenthsbcolor", op_unimplemented},
    {"setcolorspace", op_unimplemented},
    {"currentcolorspace", op_unimplemented},
    {"setcolor", op_unimplemented},
    {"currentcolor", op_unimplemented},
    {"setpattern", op_unimplemented},
    {"makepattern", op_unimplemented},
};

}  // namespace

std::span<const OperatorEntry> ops_color() { return kRows; }

}  // namespace zvx::eps
