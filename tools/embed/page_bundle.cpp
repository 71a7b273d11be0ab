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
constexpr std::string_view kLaterClose = "\" data-zvx-later></script>";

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

// A run of script tags of one form: `<script src="NAME` + close, with only
// whitespace between the tags.
struct Run {
  size_t begin = std::string::npos, end = std::string::npos;
  std::vector<std::string> sources;
};

Run find_run(const std::string& html, size_t from, std::string_view close) {
  Run run;
  size_t pos = from == std::string::npos ? from : html.find(kOpen, from);
  for (;;) {
    if (pos == std::string::npos) break;
    size_t at = pos;
    while (at < html.size() && is_space(html[at])) ++at;
    if (html.compare(at, kOpen.size(), kOpen) != 0) break;
    size_t name_start = at + kOpen.size();
    size_t name_end = html.find('"', name_start);
    if (name_end == std::string::npos || html.compare(name_end, close.size(), close) != 0) break;
    if (run.sources.empty()) run.begin = at;
    run.sources.push_back(html.substr(name_start, name_end - name_start));
    run.end = pos = name_end + close.size();
  }
  return run;
}

JoinedScript join_scripts(const std::vector<std::string>& sources, const std::string& script_path,
                          const std::function<std::optional<std::string>(const std::string&)>& read) {
  // Each file starts on a line of its own and is followed by a line holding
  // ";" so that a file ending without a semicolon never runs into the next
  // one's opening parenthesis. Every line of a file maps to the same line of
  // that file, which is all a debugger needs to show the original files.
  JoinedScript j;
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
    j.script += *text;
    j.script += ";\n";
    mappings += ';';  // the separator line maps to nothing
  }
  j.script = ascii_script(j.script);  // the same lines: the map still holds
  std::string file_name = script_path.substr(script_path.find_last_of('/') + 1);
  j.script += "//# sourceMappingURL=" + file_name + ".map\n";

  j.source_map = "{\"version\":3,\"file\":" + json_string(file_name) + ",\"sourceRoot\":\"\",\"sources\":[";
  // Sources are named relative to the joined file's folder.
  size_t depth = 0;
  for (char c : script_path) depth += c == '/';
  std::string up;
  for (size_t d = 0; d < depth; ++d) up += "../";
  for (size_t i = 0; i < sources.size(); ++i) j.source_map += (i ? "," : "") + json_string(up + sources[i]);
  j.source_map += "],\"names\":[],\"mappings\":" + json_string(mappings) + "}\n";
  return j;
}

}  // namespace

std::optional<PageBundle> bundle_page_scripts(const std::string& html, const std::string& script_path,
                                              const std::string& later_path,
                                              const std::function<std::optional<std::string>(const std::string&)>& read) {
  // The start run begins at the first plain tag.
  size_t start = html.find(kOpen);
  while (start != std::string::npos) {
    size_t name_end = html.find('"', start + kOpen.size());
    if (name_end != std::string::npos && html.compare(name_end, kClose.size(), kClose) == 0) break;
    start = html.find(kOpen, start + 1);
  }
  Run first = find_run(html, start, kClose);
  if (first.sources.empty()) {
    if (html.find(kLaterClose) != std::string::npos)
      throw std::runtime_error("data-zvx-later tags without a run of plain script tags before them");
    return std::nullopt;
  }
  Run later = find_run(html, first.end, kLaterClose);
  // A marked tag anywhere but in the one marked run would run at another
  // moment in the joined page than in the page itself.
  size_t stray = html.find(kLaterClose, later.sources.empty() ? first.end : later.end);
  if (stray != std::string::npos || html.rfind(kLaterClose, first.begin) != std::string::npos) {
    size_t at = stray != std::string::npos ? stray : html.rfind(kLaterClose, first.begin);
    size_t tag = html.rfind(kOpen, at);
    throw std::runtime_error("a data-zvx-later tag outside the marked run: " + html.substr(tag, at - tag + kLaterClose.size()));
  }

  PageBundle b;
  b.start = join_scripts(first.sources, script_path, read);
  b.html = html.substr(0, first.begin) + std::string(kOpen) + script_path + std::string(kClose);
  // The start script's tag stands at the end of the body, behind the
  // stylesheets; a preload link at the head's start has it asked for first.
  if (size_t head = b.html.find("<head>"); head != std::string::npos && head < first.begin)
    b.html.insert(head + 6, "\n<link rel=\"preload\" as=\"script\" href=\"" + script_path + "\">");
  if (later.sources.empty()) {
    b.html += html.substr(first.end);
    return b;
  }
  b.later = join_scripts(later.sources, later_path, read);
  b.html += html.substr(first.end, later.begin - first.end) + "<link rel=\"preload\" as=\"script\" href=\"" + later_path +
            "\" data-zvx-later>" + html.substr(later.end);
  return b;
}

}  // namespace zvx::embed
