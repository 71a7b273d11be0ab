// JSON in and out of the native side (see json_text.h).
#include "core/json_text.h"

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

Result<Json> parse_json_text(std::string_view text, int max_depth) {
  if (json_nests_deeper(text, max_depth))
    return fail("JSON が深すぎます（入れ子は " + std::to_string(max_depth) + " 段まで）");
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail("JSON として読めません");
  return value;
}

namespace {

// The JSON text of a valid UTF-8 string, escaped as the library's dump
// escapes it (quote, backslash and the C0 controls; everything else as it
// is). A reply that is one file's text (tens of megabytes) goes through
// here: copying runs of plain bytes is many times faster than the
// library's byte-by-byte state machine.
std::string quoted_utf8(const std::string& text) {
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + text.size() / 64 + 2);
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(text, run, std::string::npos);
  out.push_back('"');
  return out;
}

}  // namespace

std::string json_text(const Json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (is_valid_utf8(text)) return quoted_utf8(text);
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
