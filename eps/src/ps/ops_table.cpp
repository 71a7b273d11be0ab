// The operator table: the fixed row order and its assembly from the
// family tables.
//
// Invariant (checked when the table is built and by the tests): every name
// of kOrder appears in exactly one family table, and every family row has
// a place in kOrder.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "ps/ops.h"

namespace zvx::eps {

namespace {

// ORDER OPERATORS: the row order of systemdict registration.
constexpr std::array<const char*, kOperatorCount> kOrder = {
    // 0-14 stack
    "pop", "dup", "exch", "copy", "index", "roll", "clear", "count", "mark", "[", "]", "<<", ">>",
    "cleartomark", "counttomark",
    // 15-38 arithmetic
    "add", "sub", "mul", "div", "idiv", "mod", "neg", "abs", "sqrt", "sin", "cos", "atan", "exp", "ln",
    "log", "round", "truncate", "floor", "ceiling", "cvi", "cvr", "rand", "srand", "rrand",
    // 39-49 relational, boolean, bitwise
    "eq", "ne", "gt", "ge", "lt", "le", "and", "or", "xor", "not", "bitshift",
    // 50-59 control
    "exec", "if", "ifelse", "for", "repeat", "loop", "exit", "stop", "stopped", "quit",
    // 60
    "countexecstack",
    // 61-76 dictionary
    "dict", "begin", "end", "def", "load", "store", "known", "where", "get", "put", "undef", "length",
    "maxlength", "currentdict", "countdictstack", "cleardictstack",
    // 77
    "forall",
    // 78-98 array, string, conversion
    "array", "astore", "aload", "getinterval", "putinterval", "string", "search", "anchorsearch", "cvs",
    "cvrs", "cvn", "cvx", "cvlit", "xcheck", "type", "readonly", "executeonly", "noaccess", "rcheck",
    "wcheck", "bind",
    // 99-116 files
    "token", "currentfile", "filter", "readline", "readstring", "read", "bytesavailable", "closefile",
    "flushfile", "resetfile", "status", "print", "=", "==", "stack", "pstack", "flush", "echo",
    // 117-137 matrices and the state stack
    "matrix", "identmatrix", "currentmatrix", "defaultmatrix", "setmatrix", "initmatrix",
    "invertmatrix", "concatmatrix", "translate", "scale", "rotate", "concat", "transform", "itransform",
    "dtransform", "idtransform", "gsave", "grestore", "grestoreall", "save", "restore",
    // 138-154 path construction
    "newpath", "moveto", "rmoveto", "lineto", "rlineto", "curveto", "rcurveto", "arc", "arcn", "arcto",
    "arct", "closepath", "currentpoint", "flattenpath", "reversepath", "strokepath", "pathbbox",
    // 155-164 painting and clipping
    "clippath", "clip", "eoclip", "initclip", "rectclip", "rectfill", "rectstroke", "fill", "eofill",
    "stroke",
    // 165-180 line parameters
    "setlinewidth", "currentlinewidth", "setlinecap", "currentlinecap", "setlinejoin",
    "currentlinejoin", "setmiterlimit", "currentmiterlimit", "setdash", "currentdash", "setflat",
    "currentflat", "setstrokeadjust", "currentstrokeadjust", "setoverprint", "currentoverprint",
    // 181-194 colour
    "setgray", "currentgray", "setrgbcolor", "currentrgbcolor", "setcmykcolor", "currentcmykcolor",
    "sethsbcolor", "currenthsbcolor", "setcolorspace", "currentcolorspace", "setcolor", "currentcolor",
    "setpattern", "makepattern",
    // 195-213 device
    "showpage", "copypage", "erasepage", "setpagedevice", "currentpagedevice", "sethalftone",
    "currenthalftone", "setscreen", "currentscreen", "setcolorscreen", "settransfer", "currenttransfer",
    "setcolortransfer", "setblackgeneration", "currentblackgeneration", "setundercolorremoval",
    "currentundercolorremoval", "setcolorrendering", "currentcolorrendering",
    // 214-233 system and VM
    "setglobal", "currentglobal", "setshared", "currentshared", "setvmthreshold", "vmreclaim",
    "vmstatus", "setsystemparams", "setuserparams", "currentsystemparams", "currentuserparams",
    "version", "languagelevel", "product", "revision", "serialnumber", "realtime", "usertime",
    "nulldevice", "setobjectformat",
    // 234-283 resources, fonts, text, images, Illustrator helpers
    "findresource", "defineresource", "resourcestatus", "resourceforall", "undefineresource",
    "findfont", "scalefont", "makefont", "setfont", "currentfont", "selectfont", "definefont",
    "undefinefont", "show", "ashow", "widthshow", "awidthshow", "kshow", "xshow", "yshow", "xyshow",
    "cshow", "glyphshow", "stringwidth", "charpath", "setcachedevice", "setcharwidth", "image",
    "imagemask", "colorimage", "shfill", "clp_npth", "eoclp_npth", "npth_clp", "add_res", "pgsv",
    "pgrs", "graphic_setup", "graphic_cleanup", "imageormask", "sep_imageormask", "devn_imageormask",
    "indexed_imageormask", "setsepcolor", "setdevicencolor", "setindexedcolor", "setsepcolorspace",
    "setdevicencolorspace", "setindexedcolorspace", "set_csa_crd",
};

// Callers rely on this not returning: the Table constructor dereferences its iterator right after
// the check that reports a missing handler.
[[noreturn]] void table_fault(const std::string& what) {
  // A fault of the program's own tables, found at the first use: not input.
  std::fprintf(stderr, "operator table: %s\n", what.c_str());
  std::abort();
}

// A linear scan is enough because this runs once per row while the table is built, and the result
// is stored in the row. Names outside the list get InlineOp::None.
InlineOp inline_op_of(std::string_view name) {
  static const std::pair<const char*, InlineOp> kInline[] = {
      {"pop", InlineOp::Pop}, {"dup", InlineOp::Dup}, {"exch", InlineOp::Exch}, {"index", InlineOp::Index},
      {"add", InlineOp::Add}, {"sub", InlineOp::Sub}, {"eq", InlineOp::Eq}, {"ne", InlineOp::Ne},
      {"lt", InlineOp::Lt}, {"le", InlineOp::Le}, {"gt", InlineOp::Gt}, {"ge", InlineOp::Ge},
      {"if", InlineOp::If}, {"ifelse", InlineOp::Ifelse},
  };
  for (auto& [n, op] : kInline)
    if (name == n) return op;
  return InlineOp::None;
}

// by_name holds pointers into `rows` of the same object, so a copied or moved Table would still
// point into the old one. Keep it as the single static in table().
struct Table {
  std::array<OperatorEntry, kOperatorCount> rows{};
  std::unordered_map<std::string_view, const OperatorEntry*> by_name;

  Table() {
    std::unordered_map<std::string_view, OperatorEntry> handlers;
    auto add = [&](std::span<const OperatorEntry> family, bool draws) {
      // The entry is taken by value because the family spans are const and `draws` has to be set
      // on the copy.
      for (OperatorEntry e : family) {
        e.draws = draws;
        // emplace reports false for a name already present, so a duplicate stops the program
        // whether it sits within one family or across two.
        if (!handlers.emplace(e.name, e).second) table_fault(std::string("twice: ") + e.name);
      }
    };
    for (auto family : {ops_stack(), ops_arith(), ops_relational(), ops_control(), ops_dict(), ops_array(),
                        ops_file(), ops_system()})
      add(family, false);
    // `draws` is decided by the family and overwrites whatever the row carried. An operator moved
    // to a family in the other loop therefore changes its flag.
    for (auto family : {ops_gstate(), ops_path(), ops_paint(), ops_color(), ops_device()}) add(family, true);
    // Walking kOrder makes a row's index equal its place there: "pop" is row 0 and "add" is row
    // 15, whatever the order inside the family tables.
    for (size_t i = 0; i < kOperatorCount; ++i) {
      auto it = handlers.find(kOrder[i]);
      if (it == handlers.end()) table_fault(std::string("no handler: ") + kOrder[i]);
      // The name comes from kOrder and the inline code is derived from that name; the family row
      // supplies the function and the flag.
      rows[i] = {kOrder[i], it->second.fn, it->second.draws, inline_op_of(kOrder[i])};
      // Used handlers are removed for two checks. A name listed twice in kOrder finds no handler
      // the second time, and whatever remains after the loop has no place in the order.
      handlers.erase(it);
      // The key is a view of the literal in kOrder, which outlives the map, and the address stays
      // valid because `rows` is a fixed array inside the Table.
      by_name.emplace(rows[i].name, &rows[i]);
    }
    // The map is unordered, so with several leftovers the one named in the message is arbitrary.
    // Fixing one may bring up the next.
    if (!handlers.empty()) table_fault(std::string("not in the order: ") + std::string(handlers.begin()->first));
  }
};

const Table& table() {
  // Built on the first call, with initialization that C++ guarantees to happen once even when
  // threads race. A fault in the tables thus shows up at the first lookup, not at program start.
  static const Table t;
  return t;
}

}  // namespace

std::span<const OperatorEntry> operator_table() { return table().rows; }

// Returns nullptr for an unknown name. Otherwise the pointer addresses the row inside
// operator_table(), so two lookups of one name give the same address and pointers can be compared
// for identity.
const OperatorEntry* find_operator(std::string_view name) {
  auto& m = table().by_name;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

// Stands in for setters whose value is ignored. The operand's kind is not tested, but one must be
// present.
Flow op_discard_one(Interpreter& in) {
  if (in.ostack.empty()) return raise(PsError::stackunderflow);
  in.ostack.pop_back();
  return {};
}

Flow op_no_effect(Interpreter&) { return {}; }

Flow op_empty_dict(Interpreter& in) {
  // Allocated per call, so entries a program stores in one result do not appear in the next.
  push_object(in, new_dict_object());
  return {};
}

// Fails without touching the operand stack, so the operands are still there when the failure is
// reported.
Flow op_unimplemented(Interpreter&) { return unsupported("グラフィックス演算子"); }

}  // namespace zvx::eps
