// JSON in and out of the native side (see json_text.h).
#include "core/json_text.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/utf8.h"

namespace zvx {

bool json_nests_deeper(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_str = false, esc = false;
  for (char c : text) {
    if (in_str) {
      if (esc) esc = false;
      else if (c == '\\') esc = true;
      else if (c == '"') in_str = false;
    } else if (c == '"') {
      in_str = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

namespace {

std::string too_deep(int max_depth) {
  return "JSON が深すぎます（入れ子は " + std::to_string(max_depth) + " 段まで）";
}

// The value of a parsed simdjson element, or false when it nests deeper
// than `depth_left` allows. Objects keep the last of repeated keys, as
// nlohmann's own parser does.
bool from_element(simdjson::dom::element e, int depth_left, Json& out) {
  using simdjson::dom::element_type;
  switch (e.type()) {
    case element_type::ARRAY: {
      if (depth_left == 0) return false;
      out = Json::array();
      auto& items = out.get_ref<Json::array_t&>();
      simdjson::dom::array a;
      if (e.get_array().get(a) != simdjson::SUCCESS) return false;
      items.reserve(a.size());
      for (simdjson::dom::element item : a)
        if (!from_element(item, depth_left - 1, items.emplace_back())) return false;
      return true;
    }
    case element_type::OBJECT: {
      if (depth_left == 0) return false;
      out = Json::object();
      auto& members = out.get_ref<Json::object_t&>();
      simdjson::dom::object o;
      if (e.get_object().get(o) != simdjson::SUCCESS) return false;
      for (simdjson::dom::key_value_pair kv : o) {
        Json& slot = members[std::string(kv.key)];
        slot = Json();
        if (!from_element(kv.value, depth_left - 1, slot)) return false;
      }
      return true;
    }
    case element_type::STRING: out = std::string(e.get_string().value_unsafe()); return true;
    case element_type::INT64: {
      // nlohmann keeps every integer written without a minus as unsigned.
      const std::int64_t v = e.get_int64().value_unsafe();
      if (v >= 0) out = std::uint64_t(v);
      else out = v;
      return true;
    }
    case element_type::UINT64: out = e.get_uint64().value_unsafe(); return true;
    case element_type::DOUBLE: out = e.get_double().value_unsafe(); return true;
    case element_type::BOOL: out = e.get_bool().value_unsafe(); return true;
    case element_type::NULL_VALUE: out = nullptr; return true;
  }
  return false;
}

// Whether the text may hold the number -0, which nlohmann keeps as a
// signed integer and simdjson reads as 0 like any other: "-0" not followed
// by a digit, a point or an exponent (inside strings too, where it is rare).
bool may_hold_minus_zero(std::string_view text) {
  for (std::size_t at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 2)) {
    const char next = at + 2 < text.size() ? text[at + 2] : ' ';
    if (!(next >= '0' && next <= '9') && next != '.' && next != 'e' && next != 'E') return true;
  }
  return false;
}

}  // namespace

Result<Json> parse_json_text(std::string_view text, int max_depth) {
  // A call can carry a whole document as one string: simdjson reads it at
  // memory speed, where nlohmann's parser copies it a byte at a time. It
  // accepts strictly less than nlohmann does (no byte-order mark, no
  // integers past 64 bits, no nesting past its own limit), and reads what
  // both accept as the same value (given the integer kinds and repeated
  // keys as below, and -0 left to nlohmann); whatever it refuses goes to
  // the original road below, so the answers and their texts stay the same.
  if (!may_hold_minus_zero(text)) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size(), /*realloc_if_needed=*/true).get(root) == simdjson::SUCCESS) {
      Json value;
      if (!from_element(root, max_depth, value)) return fail(too_deep(max_depth));
      return value;
    }
  }
  if (json_nests_deeper(text, max_depth)) return fail(too_deep(max_depth));
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail("JSON として読めません");
  return value;
}

namespace {

// The bytes of `w` that are below 0x20, a quote or a backslash, as the high
// bit of each (the word tests of "Bit Twiddling Hacks"; bytes from 0x80 up,
// the UTF-8 of everything beyond ASCII, never match). A borrow can also
// mark a byte above a true match, so only the lowest mark is exact.
std::uint64_t escape_marks(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  return ((w - kOnes * 0x20) & ~w & kHigh) | zero_bytes(w ^ (kOnes * '"')) | zero_bytes(w ^ (kOnes * '\\'));
}

// The JSON text of a valid UTF-8 string, escaped as the library's dump
// escapes it (quote, backslash and the C0 controls; everything else as it
// is). A reply that is one file's text (tens of megabytes) goes through
// here: copying runs of plain bytes is many times faster than the
// library's byte-by-byte state machine.
std::string quoted_utf8(const std::string& text) {
  static const char* const kHex = "0123456789abcdef";
  // Written through a pointer into room made beforehand: an HTML text has
  // a quote or a line end every few words, and each std::string append
  // would check and grow the string again.
  std::string out(text.size() + text.size() / 8 + 16, '\0');
  char* o = out.data();
  const auto room = [&](std::size_t n) {
    const std::size_t used = std::size_t(o - out.data());
    if (out.size() - used >= n) return;
    out.resize(std::max(out.size() * 2, used + n));
    o = out.data() + used;
  };
  const auto put = [&](const char* from, std::size_t n) {
    room(n);
    std::memcpy(o, from, n);
    o += n;
  };
  *o++ = '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Eight plain bytes at a time, then straight to the first that needs
    // escaping: a long text is mostly runs of plain bytes.
    for (std::uint64_t w; i + 8 <= text.size(); i += 8) {
      std::memcpy(&w, text.data() + i, 8);
      if (const std::uint64_t marks = escape_marks(w)) {
        // The lowest mark is the first such byte in memory where the word
        // is little-endian; elsewhere the bytes are looked at one by one.
        if constexpr (std::endian::native == std::endian::little) i += std::countr_zero(marks) / 8;
        break;
      }
    }
    if (i >= text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    put(text.data() + run, i - run);
    run = i + 1;
    room(6);
    *o++ = '\\';
    switch (c) {
      case '"': *o++ = '"'; break;
      case '\\': *o++ = '\\'; break;
      case '\b': *o++ = 'b'; break;
      case '\f': *o++ = 'f'; break;
      case '\n': *o++ = 'n'; break;
      case '\r': *o++ = 'r'; break;
      case '\t': *o++ = 't'; break;
      default:
        *o++ = 'u', *o++ = '0', *o++ = '0';
        *o++ = kHex[c >> 4];
        *o++ = kHex[c & 15];
    }
  }
  put(text.data() + run, text.size() - run);
  room(1);
  *o++ = '"';
  out.resize(std::size_t(o - out.data()));
  return out;
}

}  // namespace

std::string json_text(const Json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // simdjson's validator checks what is_valid_utf8 checks, many bytes at
    // a time: a reply of a whole document's text is checked at memory speed.
    if (simdjson::validate_utf8(text.data(), text.size())) return quoted_utf8(text);
  }
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// The first `max_chars` characters of `text` (invalid bytes as U+FFFD);
// `cut` tells whether anything was left off.
std::string first_chars(std::string_view text, std::size_t max_chars, bool& cut) {
  // Four bytes per character at most, so this prefix holds enough.
  const std::string_view head = text.substr(0, max_chars * 4 + 1);
  std::u32string chars = utf8_decode(head);
  cut = chars.size() > max_chars || head.size() < text.size();
  if (chars.size() > max_chars) chars.resize(max_chars);
  return utf8_encode(chars);
}

std::string with_total(std::string head, std::size_t total) {
  return head + "…（全 " + std::to_string(total) + " バイト）";
}

}  // namespace

std::string quoted_excerpt(std::string_view text, std::size_t max_chars) {
  bool cut = false;
  std::string head = first_chars(text, max_chars, cut);
  return cut ? with_total(std::move(head), text.size()) : head;
}

std::string json_excerpt(const Json& value, std::size_t max_chars) {
  // A long string is cut before it is encoded, so quoting a huge argument
  // costs no copy of it.
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    bool cut = false;
    std::string head = first_chars(s, max_chars, cut);
    return cut ? with_total("\"" + head, s.size()) : json_text(Json(head));
  }
  return quoted_excerpt(json_text(value), max_chars);
}

}  // namespace zvx
