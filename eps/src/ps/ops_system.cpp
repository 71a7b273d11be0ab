// System and VM operators: fixed answers for one memory and no device.
//
// Nothing here changes interpreter state; operands are not tested for kind.
#include "ps/ops.h"

namespace zvx::eps {

namespace {

Flow op_zero(Interpreter& in) {
  push_object(in, PsObject::integer(0));
  return {};
}

Flow op_false(Interpreter& in) {
  push_object(in, PsObject::boolean(false));
  return {};
}

Flow op_vmstatus(Interpreter& in) {
  // The push order is part of the result: 0 ends up lowest and 16777216 on top, so a program pops
  // them in reverse.
  push_object(in, PsObject::integer(0));
  push_object(in, PsObject::integer(1048576));
  push_object(in, PsObject::integer(16777216));
  return {};
}

Flow op_version(Interpreter& in) {
  // Each call allocates a new string, so a program that writes into the result does not change
  // later answers.
  push_object(in, new_string_object("3010"));
  return {};
}

Flow op_languagelevel(Interpreter& in) {
  push_object(in, PsObject::integer(3));
  return {};
}

Flow op_product(Interpreter& in) {
  push_object(in, new_string_object("vorkalinex"));
  return {};
}

// The set rows drop their operand, so the matching current rows do not reflect it: currentglobal
// pushes false even after true setglobal. The shared handlers op_discard_one, op_no_effect and
// op_empty_dict are defined beside the operator table.
constexpr OperatorEntry kRows[] = {
    {"countexecstack", op_zero}, {"setglobal", op_discard_one}, {"currentglobal", op_false},
    {"setshared", op_discard_one}, {"currentshared", op_false}, {"setvmthreshold", op_discard_one},
    {"vmreclaim", op_discard_one}, {"vmstatus", op_vmstatus}, {"setsystemparams", op_discard_one},
    {"setuserparams", op_discard_one}, {"currentsystemparams", op_empty_dict},
    {"currentuserparams", op_empty_dict}, {"version", op_version}, {"languagelevel", op_languagelevel},
    {"product", op_product}, {"revision", op_zero}, {"serialnumber", op_zero}, {"realtime", op_zero},
    {"usertime", op_zero}, {"nulldevice", op_no_effect}, {"setobjectformat", op_discard_one},
};

}  // namespace

std::span<const OperatorEntry> ops_system() { return kRows; }

}  // namespace zvx::eps
