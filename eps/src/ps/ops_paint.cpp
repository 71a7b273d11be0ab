// Painting and clipping: the operator family table.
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
    {"clippath", op_unimplemented},
    {"clip", op_unimplemented},
    {"eoclip", op_unimplemented},
    {"initclip", op_no_effect},
    {"rectclip", op_unimplemented},
    {"rectfill", op_unimplemented},
    {"rectstroke", op_unimplemented},
    {"fill", op_unimplemented},
    {"eofill", op_unimplemented},
    {"stroke", op_unimplemented},
};

}  // namespace

std::span<const OperatorEntry> ops_paint() { return kRows; }

}  // namespace zvx::eps
