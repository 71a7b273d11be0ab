// Graphics state, matrices, the state stack and line parameters: the operator family table.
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
    {"matrix", op_unimplemented},
    {"identmatrix", op_unimplemented},
    {"currentmatrix", op_unimplemented},
    {"defaultmatrix", op_unimplemented},
    {"setmatrix", op_unimplemented},
    {"initmatrix", op_unimplemented},
    {"invertmatrix", op_unimplemented},
    {"concatmatrix", op_unimplemented},
    {"translate", op_unimplemented},
    {"scale", op_unimplemented},
    {"rotate", op_unimplemented},
    {"concat", op_unimplemented},
    {"transform", op_unimplemented},
    {"itransform", op_unimplemented},
    {"dtransform", op_unimplemented},
    {"idtransform", op_unimplemented},
    {"gsave", op_unimplemented},
    {"grestore", op_unimplemented},
    {"grestoreall", op_unimplemented},
    {"save", op_unimplemented},
    {"restore", op_unimplemented},
    {"setlinewidth", op_unimplemented},
    {"currentlinewidth", op_unimplemented},
    {"setlinecap", op_unimplemented},
    {"currentlinecap", op_unimplemented},
    {"setlinejoin", op_unimplemented},
    {"currentlinejoin", op_unimplemented},
    {"setmiterlimit", op_unimplemented},
    {"currentmiterlimit", op_unimplemented},
    {"setdash", op_unimplemented},
    {"currentdash", op_unimplemented},
    {"setflat", op_unimplemented},
    {"currentflat", op_unimplemented},
    {"setstrokeadjust", op_unimplemented},
    {"currentstrokeadjust", op_unimplemented},
    {"setoverprint", op_unimplemented},
    {"currentoverprint", op_unimplemented},
};

}  // namespace

std::span<const OperatorEntry> ops_gstate() { return kRows; }

}  // namespace zvx::eps
