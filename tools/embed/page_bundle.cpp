#include "page_bundle.h"

#include "ascii_script.h"
#include "compact_script.h"

#include <stdexcept>
#include <string_view>
#include <vector>

namespace zvx::embed {
namespace {

constexpr std::string_view kOpen = "<script src=\"";
constexpr std::string_view kClose = "\"></script>";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One value of a source map's mappings, as base-64 VLQ.
void append_vlq(std::string& out, long value) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  unsigned long v = value < 0 ? ((static_cast<unsigned long>(-value)) << 1) | 1 : static_cast<unsigned long>(value) << 1;
  do {
    unsigned long digit = v & 31;
    v >>= 5;
    if (v) digit |= 32;
    out += digits[digit];
  } while (v);
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::optional<PageBundle> bundle_page_scripts(const std::string& html, const std::string& script_path,
                                              const std::function<std::optional<std::string>(const std::string&)>& read) {
  size_t first = html.find(kOpen);
  if (first == std::string::npos) return std::nullopt;

  std::vector<std::string> sources;
  size_t pos = first, run_end = first;
  for (;;) {
    size_t at = pos;
    while (at < html.size() && is_space(html[at])) ++at;
    if (html.compare(at, kOpen.size(), kOpen) != 0) break;
    size_t name_start = at + kOpen.size();
    size_t name_end = html.find('"', name_start);
    if (name_end == std::string::npos || html.compare(name_end, kClose.size(), kClose) != 0) break;
    sources.push_back(html.substr(name_start, name_end - name_start));
    run_end = pos = name_end + kClose.size();
  }
  if (sources.empty()) return std::nullopt;

  PageBundle b;
  b.html = html.substr(0, first) + std::string(kOpen) + script_path + std::string(kClose) + html.substr(run_end);

  // Each file starts on a line of its own and is followed by a line holding
  // ";" so that a file ending without a semicolon never runs into the next
  // one's opening parenthesis. Every line of a file maps to the same line of
  // that file, which is all a debugger needs to show the original files.
  std::string mappings;
  long prev_source = 0, prev_line = 0;
  for (size_t i = 0; i < sources.size(); ++i) {
    auto text = read(sources[i]);
    if (!text) throw std::runtime_error("cannot read " + sources[i] + ", named by the page");
    if (!text->empty() && text->back() != '\n') *text += '\n';
    try {
      *text = compact_script(*text);  // the same lines: the map below holds
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(sources[i] + ", " + e.what());
    }
    long line = 0;
    for (size_t p = 0; p < text->size(); ++line) {
      size_t nl = text->find('\n', p);
      mappings += 'A';  // column 0 of the joined line
      append_vlq(mappings, static_cast<long>(i) - prev_source);
      append_vlq(mappings, line - prev_line);
      mappings += 'A';  // column 0 of the original line
      mappings += ';';
      prev_source = static_cast<long>(i);
      prev_line = line;
      p = nl + 1;
    }
    b.script += *text;
    b.script += ";\n";
    mappings += ';';  // the separator line maps to nothing
  }
  b.script = ascii_script(b.script);  // the same lines: the map still holds
  std::string map_name = script_path.substr(script_path.find_last_of('/') + 1) + ".map";
  b.script += "//# sourceMappingURL=" + map_name + "\n";

  b.source_map = "{\"version\":3,\"file\":" + json_string(script_path.substr(script_path.find_last_of('/') + 1)) +
                 ",\"sourceRoot\":\"\",\"sources\":[";
  // Sources are named relative to the joined file's folder.
  size_t depth = 0;
  for (char c : script_path) depth += c == '/';
  std::string up;
  for (size_t d = 0; d < depth; ++d) up += "../";
  for (size_t i = 0; i < sources.size(); ++i) b.source_map += (i ? "," : "") + json_string(up + sources[i]);
  b.source_map += "],\"names\":[],\"mappings\":" + json_string(mappings) + "}\n";
  return b;
}

}  // namespace zvx::embed
