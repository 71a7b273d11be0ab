// The icon toolbox (see icon_tool.h).
#include "toolbox/icon_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/app_data.h"
#include "core/os_error.h"
#include "core/read_file.h"
#include "core/utf8.h"
#include "icons/resources.h"
#include "toolbox/switch_args.h"

namespace zvx {
namespace {

// The sprite container's opening tag, the same text the page writes.
constexpr std::string_view kContainerOpen =
    "<div class=\"cd-icon-sprites\" aria-hidden=\"true\" "
    "style=\"position:absolute;width:0;height:0;overflow:hidden;visibility:hidden;\">";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` at `pos` begins with `marker` (an ASCII lower-case text),
// ASCII letters compared without regard to case. The markers are ASCII, so
// comparing bytes finds exactly what comparing characters would: no byte of
// a multi-byte UTF-8 sequence equals an ASCII byte.
bool at_ci(std::string_view text, std::size_t pos, std::string_view marker) {
  if (text.size() - pos < marker.size()) return false;
  for (std::size_t i = 0; i < marker.size(); ++i) {
    if (ascii_lower(text[pos + i]) != marker[i]) return false;
  }
  return true;
}

// The position of the next `marker` from `from` on, or npos.
std::size_t find_ci(std::string_view text, std::size_t from, std::string_view marker) {
  const char first = marker[0];
  const char upper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 'a' + 'A') : first;
  for (std::size_t i = from; i + marker.size() <= text.size(); ++i) {
    if ((text[i] == first || text[i] == upper) && at_ci(text, i, marker)) return i;
  }
  return std::string_view::npos;
}

// The end of the svg element whose start tag ends at `body`: just after the
// matching "</svg>", or the end of the text when it is never closed.
std::size_t svg_element_end(std::string_view text, std::size_t body) {
  int depth = 1;
  std::size_t i = body;
  while (depth > 0 && i < text.size()) {
    const void* lt = std::memchr(text.data() + i, '<', text.size() - i);
    if (!lt) return text.size();
    i = static_cast<std::size_t>(static_cast<const char*>(lt) - text.data());
    if (at_ci(text, i, "</svg>")) {
      --depth;
      i += 6;
    } else if (at_ci(text, i, "<svg")) {
      ++depth;
      i += 4;
    } else {
      ++i;
    }
  }
  return i;
}

// The tag pairs stepped over as a whole: their content is never looked at.
struct SkippedSpan {
  std::string_view open;
  std::string_view close;
};
constexpr SkippedSpan kSkipped[] = {{"<!--", "-->"}, {"<script", "</script>"}, {"<style", "</style>"}};

bool is_tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The start tag of an svg element at `pos` ("<svg" checked by the caller),
// read the way an HTML parser reads attributes: names in any letter case,
// blanks around "=", values double-quoted, single-quoted or bare. `end` is
// the position of the closing ">" (npos when the tag never closes); `id`
// the value of the id attribute ("" without one).
struct SvgStartTag {
  std::size_t end = std::string_view::npos;
  std::string_view id;
};

SvgStartTag read_svg_start_tag(std::string_view text, std::size_t pos) {
  SvgStartTag out;
  std::size_t i = pos + 4;
  bool have_id = false;
  while (i < text.size()) {
    while (i < text.size() && (is_tag_space(text[i]) || text[i] == '/')) ++i;
    if (i >= text.size()) break;
    if (text[i] == '>') {
      out.end = i;
      return out;
    }
    const std::size_t name_start = i;
    while (i < text.size() && !is_tag_space(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
    const std::string_view name = text.substr(name_start, i - name_start);
    std::size_t j = i;
    while (j < text.size() && is_tag_space(text[j])) ++j;
    std::string_view value;
    if (j < text.size() && text[j] == '=') {
      ++j;
      while (j < text.size() && is_tag_space(text[j])) ++j;
      if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
        const std::size_t close = text.find(text[j], j + 1);
        if (close == std::string_view::npos) return out;
        value = text.substr(j + 1, close - j - 1);
        j = close + 1;
      } else {
        const std::size_t start = j;
        while (j < text.size() && !is_tag_space(text[j]) && text[j] != '>') ++j;
        value = text.substr(start, j - start);
      }
      i = j;
    }
    // The first id attribute counts, as in HTML.
    if (!have_id && name.size() == 2 && at_ci(name, 0, "id")) {
      out.id = value;
      have_id = true;
    }
  }
  return out;
}

void put(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

std::optional<std::string> option_value(const ArgList& args, std::string_view option) {
  const auto at = find_arg(args, option);
  if (!at) return std::nullopt;
  return value_at(args, *at + 1);
}

// The ids of an --ids value: comma-separated, each trimmed, empty ones left out.
std::vector<std::string> requested_ids(std::string_view list) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view item = list.substr(start, comma - start);
    const auto first = item.find_first_not_of(" \t\r\n\f\v");
    if (first != std::string_view::npos) {
      item = item.substr(first, item.find_last_not_of(" \t\r\n\f\v") - first + 1);
      ids.emplace_back(item);
    }
    start = comma + 1;
  }
  return ids;
}

// is_valid_utf8 for a large, mostly ASCII file: ASCII bytes are stepped over
// eight at a time and only the runs between them are decoded. A run that
// starts and ends at ASCII bytes can be checked alone, since no byte of a
// multi-byte sequence is ASCII.
bool is_valid_utf8_text(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
    if (!is_valid_utf8(text.substr(i, j - i))) return false;
    i = j;
  }
  return true;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Replaces or creates the output file as typed; not atomic, like any tool
// that writes where it is told.
int write_output_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return e;
    }
    done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 ? 0 : errno;
}

int list_icons(const std::vector<IconDefinition>& defs, const std::optional<std::string>& grep, std::FILE* out,
               std::FILE* err) {
  std::string listing;
  std::size_t shown = 0;
  for (const IconDefinition& def : defs) {
    if (grep && def.id.find(*grep) == std::string::npos) continue;
    listing += def.id;
    listing += '\n';
    ++shown;
  }
  put(out, listing);
  put(err, "(" + std::to_string(shown) + " 件 / 全 " + std::to_string(defs.size()) + " 件)\n");
  return 0;
}

int extract_icons(const std::vector<IconDefinition>& defs, std::string_view id_list,
                  const std::optional<std::string>& out_path, std::FILE* out, std::FILE* err) {
  std::string body;
  std::string missing;
  std::size_t found = 0;
  for (const std::string& id : requested_ids(id_list)) {
    const IconDefinition* hit = nullptr;
    for (const IconDefinition& def : defs) {
      if (def.id == id) {
        hit = &def;
        break;
      }
    }
    if (!hit) {
      if (!missing.empty()) missing += ", ";
      missing += id;
      continue;
    }
    body += "  " + hit->text + "\n";
    ++found;
  }
  if (!missing.empty()) {
    put(err, "見つからない id: " + missing + "\n--tool icons --list で一覧を確認してください。\n");
    return 1;
  }
  const std::string result = std::string(kContainerOpen) + "\n" + body + "</div>\n";
  if (!out_path) {
    put(out, result);
    return 0;
  }
  if (const int e = write_output_file(*out_path, result); e != 0) {
    put(err, "書き込めません " + *out_path + ": " + os_error_text(e) + "\n");
    return 1;
  }
  put(err, std::to_string(found) + " 件を書き出しました: " + *out_path + "\n");
  return 0;
}

}  // namespace

std::vector<IconDefinition> scan_icon_definitions(std::string_view text) {
  std::vector<IconDefinition> defs;
  std::size_t i = 0;
  while (i < text.size()) {
    const void* lt = std::memchr(text.data() + i, '<', text.size() - i);
    if (!lt) break;
    i = static_cast<std::size_t>(static_cast<const char*>(lt) - text.data());
    bool skipped = false;
    for (const SkippedSpan& span : kSkipped) {
      if (!at_ci(text, i, span.open)) continue;
      const std::size_t close = find_ci(text, i + span.open.size(), span.close);
      if (close == std::string_view::npos) return defs;  // unclosed: nothing after it counts
      i = close + span.close.size();
      skipped = true;
      break;
    }
    if (skipped) continue;
    if (!at_ci(text, i, "<svg")) {
      ++i;
      continue;
    }
    const SvgStartTag tag = read_svg_start_tag(text, i);
    if (tag.end == std::string_view::npos) return defs;
    const std::size_t tag_end = tag.end;
    if (!tag.id.starts_with("svg_")) {
      ++i;
      continue;
    }
    const std::size_t end = svg_element_end(text, tag_end + 1);
    defs.push_back({std::string(tag.id), std::string(text.substr(i, end - i))});
    i = end;
  }
  return defs;
}

std::string tools_usage_text() {
  return "Zentrivox の道具箱（AI 向け補助機能）\n"
         "\n"
         "  zentrivox.exe --tool <名前> [オプション]\n"
         "\n"
         "使える道具:\n"
         "  icons      アイコン定義の一覧と切り出し（--list [--grep 文字列] / --ids \"svg_A,svg_B\" [--out "
         "ファイル]）\n"
         "\n"
         "例: zentrivox.exe --tool icons --ids \"svg_フォルダ,svg_会社\"\n";
}

std::vector<std::string> icon_tool_candidates(const std::string& exe_folder) {
  auto sprites = [](const std::string& root) { return path_join(path_join(root, "illust"), "icon-sprites.html"); };
  std::vector<std::string> out = {sprites(source_root_for(exe_folder))};
  // The installed layout keeps the resources in the shell's resource folder
  // (P/share/zentrivox beside P/bin), where the editor finds them too.
  if (!exe_folder.empty() && exe_folder != ".") out.push_back(sprites(shell_resource_folder_for(exe_folder)));
  out.push_back(sprites(exe_folder));
  return out;
}

int tool_icons(const ArgList& args, const std::vector<std::string>& candidates, std::FILE* out, std::FILE* err) {
  const bool list = find_arg(args, "--list").has_value();
  const std::optional<std::string> ids = option_value(args, "--ids");
  if (!list && !ids) {
    put(err,
        "使い方: --tool icons --list [--grep 文字列]\n"
        "        --tool icons --ids \"svg_A,svg_B\" [--out ファイル]\n");
    return 2;
  }
  const std::string* path = nullptr;
  for (const std::string& candidate : candidates) {
    if (is_regular_file(candidate)) {
      path = &candidate;
      break;
    }
  }
  if (!path) {
    put(err,
        "アイコン定義（illust\\icon-sprites.html）が見つかりません。\n"
        "インストーラーに resources.zip を同梱し、--extract-resources で展開してください。\n");
    return 1;
  }
  std::string text;
  if (IoStatus rd = read_regular_file(*path, text); !rd) {
    put(err, "読み取れません " + *path + ": " + error_to_string(rd.error()) + "\n");
    return 1;
  }
  if (!is_valid_utf8_text(text)) {
    put(err, "読み取れません " + *path + ": stream did not contain valid UTF-8\n");
    return 1;
  }
  const std::vector<IconDefinition> defs = scan_icon_definitions(text);
  if (list) return list_icons(defs, option_value(args, "--grep"), out, err);
  return extract_icons(defs, *ids, option_value(args, "--out"), out, err);
}

int run_tool(const ArgList& args, std::size_t pos, std::FILE* out, std::FILE* err) {
  const std::optional<std::string> name = value_at(args, pos + 1);
  if (!name) {
    put(err, "道具の名前を指定してください。一覧は --tools\n");
    return 2;
  }
  if (*name == "icons") return tool_icons(args, icon_tool_candidates(exe_dir()), out, err);
  put(err, "そのような道具はありません: " + *name + "（一覧は --tools）\n");
  return 2;
}

int tools_task(const ArgList&, std::size_t) {
  put(stdout, tools_usage_text());
  std::fflush(stdout);
  return 0;
}

int tool_task(const ArgList& args, std::size_t pos) {
  const int code = run_tool(args, pos, stdout, stderr);
  std::fflush(stdout);
  return code;
}

}  // namespace zvx
