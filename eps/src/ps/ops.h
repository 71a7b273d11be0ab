// The operator table and the operator families.
//
// `operator_table()` is the fixed, ordered list of the 284 operators that
// new_interpreter registers in systemdict. Its row order lives in one list
// in ops_table.cpp (ORDER OPERATORS); the handlers come from the family
// tables below, matched by name. A family adds or replaces an operator by
// editing only its own table: the order list places it.
//
// Handler contract: take operands with the typed pops (interp.h), push the
// results, return a Flow. Error texts start with a PostScript error name;
// call_operator appends " [name]" unless the text already has a "[".
#pragma once

#include <span>
#include <string_view>

#include "ps/interp.h"

namespace zvx::eps {

using OpHandler = Flow (*)(Interpreter&);

// Operators that the procedure loop does itself for the common operands
// (integers, a big enough stack): those of a bound recursion's every turn.
// Other operands go to the handler, which gives the same results and errors.
enum class InlineOp : uint8_t { None, Pop, Dup, Exch, Index, Add, Sub, Eq, Ne, Lt, Le, Gt, Ge, If, Ifelse };

struct OperatorEntry {
  const char* name;
  OpHandler fn;
  // Set on the rows of the graphics families, the only code that changes
  // the canvas (the table sets it; family tables leave it out).
  bool draws = false;
  InlineOp inline_op = InlineOp::None;  // set by the table from the name
};

inline constexpr size_t kOperatorCount = 284;

// The whole table in row order (built once; rows never move afterwards).
std::span<const OperatorEntry> operator_table();
// The row of an operator by name, or null.
const OperatorEntry* find_operator(std::string_view name);

// One table per family, each in any order.
std::span<const OperatorEntry> ops_stack();        // pop ... counttomark
std::span<const OperatorEntry> ops_arith();        // add ... rrand
std::span<const OperatorEntry> ops_relational();   // eq ... bitshift
std::span<const OperatorEntry> ops_control();      // exec ... quit, forall
std::span<const OperatorEntry> ops_dict();         // dict ... cleardictstack
std::span<const OperatorEntry> ops_array();        // array ... bind
std::span<const OperatorEntry> ops_file();         // token ... echo
std::span<const OperatorEntry> ops_system();       // countexecstack, setglobal ... setobjectformat
// Graphics layer families.
std::span<const OperatorEntry> ops_gstate();       // matrix ... restore, setlinewidth ... currentoverprint
std::span<const OperatorEntry> ops_path();         // newpath ... pathbbox
std::span<const OperatorEntry> ops_paint();        // clippath ... stroke
std::span<const OperatorEntry> ops_color();        // setgray ... makepattern
std::span<const OperatorEntry> ops_device();       // showpage ... currentcolorrendering, findresource ... set_csa_crd

// Shared handlers.
Flow op_discard_one(Interpreter& in);   // removes one operand of any kind
Flow op_no_effect(Interpreter& in);     // does nothing
Flow op_empty_dict(Interpreter& in);    // pushes a new empty dictionary
// Placeholder for operators whose family has not been written yet.
Flow op_unimplemented(Interpreter& in);

}  // namespace zvx::eps
