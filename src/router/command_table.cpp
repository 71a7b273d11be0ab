// Argument decoding and dispatch for the command table.
//
// Decoding follows the table's argument order and stops at the first bad
// argument, so the failure always names the first offending key. No value is
// converted between kinds: "5" is not a number, 2.5 is not an integer and -1
// is not a count.
#include "router/command_table.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string>

#include "core/json_text.h"
#include "core/path_text.h"

namespace zvx {
namespace {

// Checks a call's JSON arguments against the command's spec and runs the body bound to its name.
// The constructor makes one entry per spec with an empty body, and bind fills the bodies in before
// calls can succeed. A call then goes through lookup, decode_args, the restoring of escaped path
// bytes and finally the body. The helpers after value_fits rely on its kind check having passed,
// so decode_args has to come first.
const char* kind_name(ArgKind k) {
  switch (k) {
    case ArgKind::Text: return "a string";
    case ArgKind::Flag: return "a boolean";
    case ArgKind::Byte: return "an integer from 0 to 255";
    case ArgKind::Int32: return "an integer from -2147483648 to 2147483647";
    case ArgKind::Uint32: return "an integer from 0 to 4294967295";
    case ArgKind::Int64: return "a 64-bit signed integer";
    case ArgKind::Count: return "a non-negative integer";
    case ArgKind::Number: return "a number";
    case ArgKind::AnyJson: return "any JSON value";
    case ArgKind::TextList: return "an array of strings";
    case ArgKind::ByteList: return "an array of integers from 0 to 255";
    case ArgKind::Path: return "a string";
    case ArgKind::PathList: return "an array of strings";
    case ArgKind::ByteListOrBase64: return "an array of integers from 0 to 255 or a Base64 string";
  }
  return "?";
}

// Integer range check without conversion: floats never pass, whatever
// their value, because the page must send integers for integer kinds.
bool integer_in(const Json& v, std::int64_t lo, std::uint64_t hi) {
  // Stored unsigned values skip the lower bound because the callers here pass a lo of zero or
  // less. For a Byte, 300 stops here since 300 <= 255 is false.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= hi;
  if (v.is_number_integer()) {
    auto x = v.get<std::int64_t>();
    if (x < lo) return false;
    // A negative that reached lo is accepted before the cast; cast first, -5 would become
    // 18446744073709551611 and fail an Int32's upper bound.
    return x < 0 || static_cast<std::uint64_t>(x) <= hi;
  }
  return false;
}

bool value_fits(ArgKind kind, const Json& v) {
  constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
  // Held unsigned to match integer_in's hi, so 9223372036854775808, which only fits unsigned, is
  // refused for Int64.
  constexpr auto i64max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  switch (kind) {
    case ArgKind::Text: return v.is_string();
    case ArgKind::Flag: return v.is_boolean();
    case ArgKind::Byte: return integer_in(v, 0, 255);
    case ArgKind::Int32: return integer_in(v, -2147483648LL, 2147483647ULL);
    case ArgKind::Uint32: return integer_in(v, 0, 4294967295ULL);
    case ArgKind::Int64: return integer_in(v, i64min, i64max);
    case ArgKind::Count: return integer_in(v, 0, std::numeric_limits<std::uint64_t>::max());
    case ArgKind::Number: return v.is_number();
    case ArgKind::AnyJson: return true;
    case ArgKind::TextList:
      if (!v.is_array()) return false;
      // An empty array has no element to refuse, so it passes.
      for (const auto& e : v)
        if (!e.is_string()) return false;
      return true;
    case ArgKind::ByteList:
      if (!v.is_array()) return false;
      for (const auto& e : v)
        if (!integer_in(e, 0, 255)) return false;
      return true;
    case ArgKind::Path: return v.is_string();
    case ArgKind::PathList: return value_fits(ArgKind::TextList, v);
    case ArgKind::ByteListOrBase64: return v.is_string() || value_fits(ArgKind::ByteList, v);
  }
  return false;
}

bool is_path_kind(ArgKind k) { return k == ArgKind::Path || k == ArgKind::PathList; }

// Searches the whole std::string by its length, so text after an embedded NUL counts too. A list
// recurses into its elements.
bool holds_nul(const Json& v) {
  if (v.is_string()) return v.get_ref<const std::string&>().find('\0') != std::string::npos;
  for (const auto& e : v)
    if (holds_nul(e)) return true;
  return false;
}

bool holds_escapes(const Json& v) {
  if (v.is_string()) return has_path_escapes(v.get_ref<const std::string&>());
  for (const auto& e : v)
    if (holds_escapes(e)) return true;
  return false;
}

// Text gives text and a list gives a new list in the same order. get_ref throws on an element that
// is not a string, so this runs only on values that passed value_fits.
Json paths_from_page(const Json& v) {
  if (v.is_string()) return path_from_page(v.get_ref<const std::string&>());
  Json out = Json::array();
  for (const auto& e : v) out.push_back(path_from_page(e.get_ref<const std::string&>()));
  return out;
}

// The body with the path arguments' escaped bytes restored; null when no
// path argument holds an escape (the common case: no copy is made).
Json with_path_bytes(const CommandSpec& spec, const Json& body) {
  if (!body.is_object()) return nullptr;
  Json out;
  for (const auto& arg : spec.args) {
    if (!is_path_kind(arg.kind)) continue;
    auto it = body.find(arg.key);
    if (it == body.end() || it->is_null() || !holds_escapes(*it)) continue;
    // A null out doubles as the mark that no copy exists yet. The first escaped path copies the
    // body, and later ones write into that same copy while still reading from the untouched body.
    if (out.is_null()) out = body;
    out[arg.key] = paths_from_page(*it);
  }
  return out;
}

std::string invalid_args(const CommandSpec& spec, const char* key, const std::string& reason) {
  return std::string("invalid args `") + key + "` for command `" + spec.name + "`: " + reason;
}

}  // namespace

Status decode_args(const CommandSpec& spec, const Json& body) {
  static const Json empty = Json::object();
  // A body that is not an object counts as one without keys: it passes when every argument is
  // optional, and otherwise fails on the first required key.
  const Json& obj = body.is_object() ? body : empty;
  // The walk goes over the spec, not the body, so keys the spec does not list are never looked at.
  for (const auto& arg : spec.args) {
    auto it = obj.find(arg.key);
    bool absent = it == obj.end() || it->is_null();
    if (absent) {
      // JSON null is a value for the "any JSON" kind: save_app_json stores it.
      if (arg.kind == ArgKind::AnyJson && it != obj.end()) continue;
      // An explicit null on an optional argument is treated like a missing key and gets no kind
      // check.
      if (arg.optional) continue;
      return fail(invalid_args(spec, arg.key, std::string("missing required key ") + arg.key));
    }
    if (!value_fits(arg.kind, *it))
      return fail(invalid_args(spec, arg.key,
                               std::string("invalid type: ") + it->type_name() + " " + json_excerpt(*it) +
                                   ", expected " + kind_name(arg.kind)));
    // Comes after the kind check, so holds_nul sees only a string or an array of strings.
    if (is_path_kind(arg.kind) && holds_nul(*it))
      return fail(invalid_args(spec, arg.key, "パスに NUL 文字は使えません"));
  }
  return ok_status();
}

CommandTable::CommandTable() {
  // Each entry points into the list command_specs() returns, so that list must outlive the table
  // and never reallocate. If a name came twice, emplace would keep the first.
  for (const auto& spec : command_specs()) entries_.emplace(spec.name, Entry{&spec, nullptr});
}

void CommandTable::bind(std::string_view name, CommandBody body) {
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    // A string_view need not end in NUL, so the length is passed along with the pointer.
    std::fprintf(stderr, "bind: %.*s is not in the command table\n", int(name.size()), name.data());
    std::abort();
  }
  // Binding the same name again replaces the earlier body.
  it->second.body = std::move(body);
}

bool CommandTable::knows(std::string_view name) const { return entries_.find(name) != entries_.end(); }

bool CommandTable::bound(std::string_view name) const {
  auto it = entries_.find(name);
  // A known command still holding the empty function from the constructor gives false here, while
  // knows() gives true.
  return it != entries_.end() && static_cast<bool>(it->second.body);
}

bool CommandTable::runs_off_main_thread(std::string_view name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.spec->off_main_thread;
}

bool CommandTable::takes_view(std::string_view name, std::string_view key) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return false;
  for (const ArgSpec& a : it->second.spec->args)
    if (a.by_view && key == a.key) return true;
  return false;
}

Result<Json> CommandTable::call(std::string_view name, const Json& body, CommandContext& ctx) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return fail("command " + quoted_excerpt(name) + " not found");
  const Entry& e = it->second;
  // Arguments are checked before the body's presence, so a bad argument to an unbound command is
  // reported as the argument error.
  if (auto st = decode_args(*e.spec, body); !st) return st.failure();
  if (!e.body) return fail(std::string("このコマンドはまだ使えません: ") + e.spec->name);
  static const Json empty = Json::object();
  const Json restored = with_path_bytes(*e.spec, body);
  // Picks the restored copy if one was made, else the caller's body, else an empty object. This is
  // a reference, so restored has to stay alive until the body returns.
  const Json& args = !restored.is_null() ? restored : body.is_object() ? body : empty;
  try {
    return e.body(Args(args), ctx);
  } catch (const std::exception& ex) {
    return fail(std::string(e.spec->name) + ": " + ex.what());
  } catch (...) {
    // A thrown value outside std::exception carries no text to read, so a fixed message stands in.
    return fail(std::string(e.spec->name) + ": 予期しないエラーが発生しました");
  }
}

const Json& Args::json(const char* key) const {
  // Static, so the returned reference stays valid after the call. A missing key and an explicit
  // null look the same to the caller.
  static const Json null_value;
  auto it = body_.find(key);
  return it == body_.end() ? null_value : *it;
}

std::vector<std::uint8_t> Args::byte_list(const char* key) const {
  std::vector<std::uint8_t> out;
  const Json& arr = body_.at(key);
  out.reserve(arr.size());
  // The narrowing cast keeps values intact only because ByteList was checked as 0 to 255;
  // unchecked, 256 would become 0. A Base64 string makes get throw, so a body taking either form
  // must tell them apart first.
  for (const auto& e : arr) out.push_back(static_cast<std::uint8_t>(e.get<std::uint64_t>()));
  return out;
}

}  // namespace zvx
