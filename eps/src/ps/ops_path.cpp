// Path construction: the operator family table.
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
    {"newpath", op_unimplemented},
    {"moveto", op_unimplemented},
    {"rmoveto", op_unimplemented},
    {"lineto", op_unimplemented},
    {"rlineto", op_unimplemented},
    {"curveto", op_unimplemented},
    {"rcurveto", op_unimplemented},
    {"arc", op_unimplemented},
    {"arcn", op_unimplemented},
    {"arcto", op_unimplemented},
    {"arct", op_unimplemented},
    {"closepath", op_unimplemented},
    {"currentpoint", op_unimplemented},
    {"flattenpath", op_no_effect},
    {"reversepath", op_no_effect},
    {"strokepath", op_unimplemented},
    {"pathbbox", op_unimplemented},
};

}  // namespace

std::span<const OperatorEntry> ops_path() { return kRows; }

}  // namespace zvx::eps
