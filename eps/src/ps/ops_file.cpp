// File operators: currentfile, filter, the readers of the current input and
// the file operators that are accepted and ignored.
//
// Reading works only on the current input (the top input source), from the
// position just after the operator's name; filters are only ever executed.
// Nothing here prints or writes anywhere.
#include <algorithm>
#include <cmath>

#include "ps/ops.h"

namespace zvx::eps {

namespace {

// Runs the file operators against the program text itself: `currentfile` pushes a marker object,
// and the readers check for it and then take bytes from the top input source. Advancing that
// source's `pos` is what keeps the interpreter from executing the bytes just read. `filter` reads
// no data; it wraps a string or file in an object recording which decoder applies. Readers accept
// the plain current file only and report anything else, a filtered file included, as unsupported.
Flow op_token(Interpreter&) { return unsupported("token 演算子"); }

// The object holds no position of its own; the readers look up the top input source afresh at
// every call.
Flow op_currentfile(Interpreter& in) {
  push_object(in, new_current_file_object());
  return {};
}

// EarlyChange 0 (or a real that truncates to 0) turns early change off.
bool early_change(const PsObject* v) {
  // An absent entry means early change stays on, as does a value that is no number or not finite.
  // A real is truncated first: 0.5 becomes 0 and turns it off, 1.9 becomes 1 and leaves it on.
  if (!v) return true;
  if (v->tag == Tag::Integer) return v->as_int() != 0;
  if (v->tag == Tag::Real && std::isfinite(v->as_real())) return std::trunc(v->as_real()) != 0;
  return true;
}

Flow op_filter(Interpreter& in) {
  PS_TRY(name_key, pop_key(in));
  const std::string& name = name_key.text();
  bool early = true;
  // The optional parameter dictionary lies above the data source, so it has to come off before the
  // source is popped. EarlyChange is the one entry read from it.
  if (!in.ostack.empty() && in.ostack.back().tag == Tag::Dict) {
    PsObject params = std::move(in.ostack.back());
    in.ostack.pop_back();
    early = early_change(params.dict().find("EarlyChange"));
  }
  static const std::pair<const char*, FilterKind> kNames[] = {
      {"ASCII85Decode", FilterKind::Ascii85}, {"ASCIIHexDecode", FilterKind::AsciiHex},
      {"LZWDecode", FilterKind::Lzw}, {"RunLengthDecode", FilterKind::RunLength},
      {"FlateDecode", FilterKind::Flate}, {"DCTDecode", FilterKind::Dct},
      {"SubFileDecode", FilterKind::SubFile},
  };
  // An unknown name raises no error here: it stays Other, and the name travels with the file
  // object further down.
  FilterKind kind = FilterKind::Other;
  for (auto& [n, k] : kNames)
    if (name == n) kind = k;
  if (kind == FilterKind::SubFile) {
    // Two further operands lie above the source for this filter; they are dropped unread so that
    // the next pop reaches the source.
    for (int i = 0; i < 2; ++i) {
      if (in.ostack.empty()) return raise(PsError::stackunderflow);
      in.ostack.pop_back();
    }
  }
  PS_TRY(src, pop_any(in));
  PsObject source;
  // A string is wrapped as a file, so a filter's source is a file object in either case and
  // filters can be chained.
  if (src.tag == Tag::String) source = new_data_file_object(std::move(src));
  else if (src.tag == Tag::File) source = std::move(src);
  else return raise(PsError::typecheck, std::string("filter のデータ源（") + type_name(src) + "）");
  push_object(in, new_filtered_file_object(kind, early, kind == FilterKind::Other ? name : std::string(),
                                           std::move(source)));
  return {};
}

// The string and the current file of the readers, or the error.
Flow reader_operands(Interpreter& in, const char* op, PsObject* str) {
  // The string lies above the file, so it is popped first. `read` takes no string and passes null.
  if (str) {
    PS_TRY(s, pop_string(in));
    *str = std::move(s);
  }
  PS_TRY(f, pop_any(in));
  if (f.tag != Tag::File || f.file().file_kind != PsFile::Kind::CurrentFile)
    return unsupported(std::string("フィルタ付きファイルからの ") + op);
  return {};
}

Flow op_readline(Interpreter& in) {
  PsObject s;
  PS_CHECK(reader_operands(in, "readline", &s));
  // At the end of the input the operand string goes back with its bytes untouched, under false.
  if (in.input.empty() || in.input.back().pos >= in.input.back().size()) {
    s.flag = 0;
    push_object(in, std::move(s));
    push_object(in, PsObject::boolean(false));
    return {};
  }
  InputSource& src = in.input.back();
  const uint8_t* p = src.data();
  size_t end = src.pos;
  while (end < src.size() && p[end] != '\n' && p[end] != '\r') ++end;
  std::string line(reinterpret_cast<const char*>(p) + src.pos, end - src.pos);
  if (end < src.size()) {
    // CR LF counts as one line end; a lone CR or LF counts as one too. Taking only the CR would
    // make the next call see an empty line.
    if (p[end] == '\r' && end + 1 < src.size() && p[end + 1] == '\n') end += 2;
    else end += 1;
  }
  src.pos = end;
  std::string& buf = s.bytes();
  // The position has already moved past the whole line, so what does not fit is dropped: a 4-byte
  // string reading "abcdefg" gets "abcd", and the next read starts on the following line.
  size_t n = std::min(line.size(), buf.size());
  std::copy_n(line.begin(), n, buf.begin());
  line.resize(n);
  push_object(in, new_string_object(std::move(line)));
  push_object(in, PsObject::boolean(true));
  return {};
}

Flow op_readstring(Interpreter& in) {
  PsObject s;
  PS_CHECK(reader_operands(in, "readstring", &s));
  std::string& buf = s.bytes();
  std::string got;
  if (!in.input.empty()) {
    InputSource& src = in.input.back();
    // The inner min keeps the unsigned subtraction from wrapping if the position lies past the
    // end.
    size_t n = std::min(buf.size(), src.size() - std::min(src.pos, src.size()));
    got.assign(reinterpret_cast<const char*>(src.data()) + src.pos, n);
    src.pos += n;
  }
  std::copy(got.begin(), got.end(), buf.begin());
  // False means the input ran out before the string was filled. An empty string counts as full
  // even at the end of the input.
  bool full = got.size() == buf.size();
  push_object(in, new_string_object(std::move(got)));
  push_object(in, PsObject::boolean(full));
  return {};
}

Flow op_read(Interpreter& in) {
  PS_CHECK(reader_operands(in, "read", nullptr));
  // The byte is pushed as 0 to 255 with true above it; at the end of the input false comes alone,
  // with no byte below.
  if (!in.input.empty() && in.input.back().pos < in.input.back().size()) {
    InputSource& src = in.input.back();
    push_object(in, PsObject::integer(src.data()[src.pos]));
    src.pos += 1;
    push_object(in, PsObject::boolean(true));
  } else {
    push_object(in, PsObject::boolean(false));
  }
  return {};
}

Flow op_bytesavailable(Interpreter& in) {
  PS_TRY(o, pop_any(in));
  // The answer is -1 whatever the operand is; its type is not checked.
  push_object(in, PsObject::integer(-1));
  return {};
}

Flow op_status(Interpreter& in) {
  PS_TRY(o, pop_any(in));
  push_object(in, PsObject::boolean(false));
  return {};
}

constexpr OperatorEntry kRows[] = {
    {"token", op_token}, {"currentfile", op_currentfile}, {"filter", op_filter},
    {"readline", op_readline}, {"readstring", op_readstring}, {"read", op_read},
    {"bytesavailable", op_bytesavailable}, {"closefile", op_discard_one},
    {"flushfile", op_discard_one}, {"resetfile", op_discard_one}, {"status", op_status},
    {"print", op_discard_one}, {"=", op_discard_one}, {"==", op_discard_one},
    {"stack", op_no_effect}, {"pstack", op_no_effect}, {"flush", op_no_effect},
    {"echo", op_discard_one},
};

}  // namespace

std::span<const OperatorEntry> ops_file() { return kRows; }

}  // namespace zvx::eps
