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

// Writes by length, so the view needs no terminating null.
void put(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

std::optional<std::string> option_value(const ArgList& args, std::string_view option) {
  const auto at = find_arg(args, option);
  if (!at) return std::nullopt;
  return value_at(args, *at + 1);
}

// The ids of an --ids value: comma-separated, each trimmed, empty ones left out.
std::vector<std::string> requested_ids(std::string_view list) {
  // For "svg_A, ,svg_B" (13 bytes) the commas at 5 and 7 give "svg_A", a blank item that is
  // dropped, and "svg_B". The last item has no comma, so its end is set to 13 and start becomes
  // 14, which ends the loop. Order and duplicates are kept.
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view item = list.substr(start, comma - start);
    const auto first = item.find_first_not_of(" \t\r\n\f\v");
    // A character other than white space exists here, so the search from the end must succeed too.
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
  // The top bit of each of the eight bytes. A zero result means all eight are ASCII, whatever the
  // machine's byte order.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t i = 0;
  while (i < text.size()) {
    // The last seven or fewer bytes do not fill a word and are checked one at a time.
    if (i + 8 <= text.size()) {
      std::uint64_t word;
      // Copying avoids reading a 64-bit word through a pointer that may not be aligned for it.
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
    // For the bytes 61 C3 A9 the run starts at 1 and ends at 3, so just C3 A9 is decoded. A
    // sequence cut short by an ASCII byte or by the end of the text fails here.
    if (!is_valid_utf8(text.substr(i, j - i))) return false;
    i = j;
  }
  return true;
}

bool is_regular_file(const std::string& path) {
  // A path that stat cannot examine counts as not regular, so the caller moves on to its next
  // candidate.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Replaces or creates the output file as typed; not atomic, like any tool
// that writes where it is told.
int write_output_file(const std::string& path, std::string_view bytes) {
  // The process umask still reduces these permission bits when the file is created.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may overwrite errno.
      const int e = errno;
      ::close(fd);
      return e;
    }
    done += static_cast<std::size_t>(n);
  }
  // An error may surface only at close, so its result decides success as well.
  return ::close(fd) == 0 ? 0 : errno;
}

// The ids go to one stream and the count to the other, so redirected output holds nothing but ids,
// one per line.
int list_icons(const std::vector<IconDefinition>& defs, const std::optional<std::string>& grep, std::FILE* out,
               std::FILE* err) {
  std::string listing;
  std::size_t shown = 0;
  for (const IconDefinition& def : defs) {
    // A plain, case-sensitive substring test; without a filter every definition is listed.
    if (grep && def.id.find(*grep) == std::string::npos) continue;
    listing += def.id;
    listing += '\n';
    ++shown;
  }
  put(out, listing);
  put(err, "(" + std::to_string(shown) + " 件 / 全 " + std::to_string(defs.size()) + " 件)\n");
  return 0;
}

// Icons come out in the order requested, and an id given twice is written twice. Unknown ids are
// gathered first and reported together; a single one stops the call before anything is written, so
// an existing output file stays untouched. A list with no ids gives an empty container and code 0.
int extract_icons(const std::vector<IconDefinition>& defs, std::string_view id_list,
                  const std::optional<std::string>& out_path, std::FILE* out, std::FILE* err) {
  std::string body;
  std::string missing;
  std::size_t found = 0;
  for (const std::string& id : requested_ids(id_list)) {
    const IconDefinition* hit = nullptr;
    // The first definition with the id wins if the sprite file holds several.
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
  // Without an output path the markup itself goes to the output stream and no count is printed.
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

// The order is the priority, since tool_icons takes the first path that is a regular file: source
// tree, then shell resource folder, then the executable's own folder.
std::vector<std::string> icon_tool_candidates(const std::string& exe_folder) {
  auto sprites = [](const std::string& root) { return path_join(path_join(root, "illust"), "icon-sprites.html"); };
  std::vector<std::string> out = {sprites(source_root_for(exe_folder))};
  // The installed layout keeps the resources in the shell's resource folder
  // (P/share/zentrivox beside P/bin), where the editor finds them too.
  if (!exe_folder.empty() && exe_folder != ".") out.push_back(sprites(shell_resource_folder_for(exe_folder)));
  out.push_back(sprites(exe_folder));
  return out;
}

// Returns 2 when neither switch gives it something to do, 1 when the sprite file or an id fails,
// and 0 on success. The usage check comes first, so a wrong call is reported even where no sprite
// file exists.
int tool_icons(const ArgList& args, const std::vector<std::string>& candidates, std::FILE* out, std::FILE* err) {
  const bool list = find_arg(args, "--list").has_value();
  const std::optional<std::string> ids = option_value(args, "--ids");
  if (!list && !ids) {
    put(err,
        "使い方: --tool icons --list [--grep 文字列]\n"
        "        --tool icons --ids \"svg_A,svg_B\" [--out ファイル]\n");
    return 2;
  }
  // Points into candidates, which outlives its use here.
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
  // The listing wins when both switches are given. Otherwise ids must hold a value, because the
  // check at the top returned if both were absent.
  if (list) return list_icons(defs, option_value(args, "--grep"), out, err);
  return extract_icons(defs, *ids, option_value(args, "--out"), out, err);
}

// pos is the index of the switch itself, so the tool's name is expected right after it. A missing
// or unknown name returns 2, like a usage error inside the tool.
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
  // Pushes buffered output out before the exit code is handed back.
  std::fflush(stdout);
  return code;
}

}  // namespace zvx
