// Readable object text (see show.h).
#include "ps/show.h"

#include <cstdio>
#include <unordered_set>

#include "ps/ops.h"

namespace zvx::eps {

std::string real_text(double v);  // ops_array.cpp's cvs rule, shared below

namespace {

// `path` holds the storage of the arrays that are open on the current recursion chain, not of all
// arrays met so far. Meeting one of them again means that the array contains itself.
void show(std::string& out, const PsObject& o, int depth, std::unordered_set<const void*>& path) {
  switch (o.tag) {
    case Tag::Null: out += "null"; return;
    case Tag::Mark: out += "-mark-"; return;
    case Tag::Boolean: out += o.as_bool() ? "true" : "false"; return;
    case Tag::Integer: out += std::to_string(o.as_int()); return;
    case Tag::Real: out += real_text(o.as_real()); return;
    case Tag::ExecName: out += o.name_text(); return;
    case Tag::LitName: out += "/" + o.name_text(); return;
    case Tag::String:
      out.push_back('(');
      // Read as unsigned so that high bytes stay in 128..255: 0xE9 prints as \351. As a negative
      // char it would be widened to a much longer octal number.
      for (unsigned char c : o.bytes()) {
        if (c == '(' || c == ')' || c == '\\') { out.push_back('\\'); out.push_back(char(c)); }
        else if (c >= 0x20 && c < 0x7F) out.push_back(char(c));
        else { char b[8]; std::snprintf(b, sizeof b, "\\%03o", c); out += b; }
      }
      out.push_back(')');
      return;
    case Tag::Array: case Tag::Procedure: {
      bool proc = o.tag == Tag::Procedure;
      // The outermost array has depth 0, so levels 0 to 31 are written and an array at depth 32 is
      // cut.
      if (depth >= kShowDepth || path.count(o.storage())) { out += proc ? "{...}" : "[...]"; return; }
      path.insert(o.storage());
      out.push_back(proc ? '{' : '[');
      bool first = true;
      for (const auto& e : o.elems()) {
        if (!first) out.push_back(' ');
        first = false;
        show(out, e, depth + 1, path);
      }
      out.push_back(proc ? '}' : ']');
      // Leaving the array takes it off the path, so one array stored twice side by side is printed
      // in full both times.
      path.erase(o.storage());
      return;
    }
    case Tag::Dict: out += "-dict-"; return;
    case Tag::Operator: out += std::string("--") + o.op().name + "--"; return;
    case Tag::File: out += "-file-"; return;
    case Tag::Save: out += "-save-"; return;
  }
}

}  // namespace

std::string show_object(const PsObject& o) {
  std::string out;
  std::unordered_set<const void*> path;
  show(out, o, 0, path);
  return out;
}

std::string show_stack(const Interpreter& in) {
  std::string out;
  for (size_t i = 0; i < in.ostack.size(); ++i) {
    if (i) out.push_back(' ');
    // Every entry starts with an empty path and depth 0, so what one entry printed does not
    // shorten another.
    out += show_object(in.ostack[i]);
  }
  return out;
}

}  // namespace zvx::eps
