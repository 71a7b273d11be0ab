// The embedded page table holds exactly the frontend/ files, byte for byte,
// except the editor page, which is stored with its scripts joined into two
// files (the start script and the one run once the page is ready), each with
// a source map back to them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "assets/assets.h"
#include "ascii_script.h"
#include "compact_script.h"

namespace fs = std::filesystem;

namespace zvx {
namespace {

const std::string kBundle = "/js/page.bundle.js";
const std::string kBundleMap = "/js/page.bundle.js.map";
const std::string kLater = "/js/page.later.js";
const std::string kLaterMap = "/js/page.later.js.map";
const std::string kLaterMark = "\" data-zvx-later></script>";

std::string disk_file(const fs::path& root, const std::string& key) {
  std::ifstream in(root / key.substr(1), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The src values of the page's script tags, in order: those of the plain
// tags, or those of the tags marked data-zvx-later.
std::vector<std::string> script_sources(const std::string& html, bool later) {
  std::vector<std::string> out;
  const std::string open = "<script src=\"";
  for (size_t p = html.find(open); p != std::string::npos; p = html.find(open, p + 1)) {
    size_t start = p + open.size();
    size_t end = html.find('"', start);
    const bool marked = html.compare(end, kLaterMark.size(), kLaterMark) == 0;
    const bool plain = html.compare(end, 11, "\"></script>") == 0;
    if (later ? marked : plain) out.push_back(html.substr(start, end - start));
  }
  return out;
}

// Where the first plain tag (no attribute but its source) stands: the start
// of the first run. A tag with a mark of its own before it stays as it is.
size_t first_plain_tag(const std::string& html) {
  for (size_t p = html.find("<script src=\""); p != std::string::npos; p = html.find("<script src=\"", p + 1))
    if (html.compare(html.find('"', p + 13), 11, "\"></script>") == 0) return p;
  return std::string::npos;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Decodes a source map's mappings into (source, line) per generated line;
// (-1, -1) where a line maps to nothing.
std::vector<std::pair<long, long>> decode_mappings(const std::string& mappings) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::pair<long, long>> out;
  long source = 0, line = 0;
  size_t p = 0;
  auto vlq = [&]() {
    long value = 0, shift = 0, digit;
    do {
      digit = static_cast<long>(digits.find(mappings[p++]));
      value += (digit & 31) << shift;
      shift += 5;
    } while (digit & 32);
    return value & 1 ? -(value >> 1) : value >> 1;
  };
  while (p <= mappings.size()) {
    if (p == mappings.size() || mappings[p] == ';') {
      out.emplace_back(-1, -1);
      ++p;
      continue;
    }
    vlq();  // generated column
    source += vlq();
    line += vlq();
    vlq();  // original column
    out.emplace_back(source, line);
    while (p < mappings.size() && mappings[p] != ';') ++p;
    ++p;
  }
  return out;
}

TEST(Assets, EveryEntryDecompressesToItsFrontendFile) {
  const fs::path root = ZVX_FRONTEND_DIR;
  std::set<std::string> on_disk;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    if (name[0] == '.' || name.back() == '~' || e.path().extension() == ".swp") continue;
    on_disk.insert("/" + fs::relative(e.path(), root).generic_string());
  }
  std::set<std::string> embedded;
  for (const auto& f : embedded_files()) {
    embedded.insert(f.path);
    auto bytes = embedded_file(f.path);
    ASSERT_TRUE(bytes.has_value()) << f.path;
    std::string key = f.path;
    if (key == "/index.html" || key == kBundle || key == kBundleMap || key == kLater || key == kLaterMap) continue;
    EXPECT_EQ(*bytes, disk_file(root, key)) << f.path << " differs from its file (rebuild?)";
  }
  for (const auto& joined : {kBundle, kBundleMap, kLater, kLaterMap}) on_disk.insert(joined);
  EXPECT_EQ(embedded, on_disk);
  EXPECT_TRUE(embedded.count("/index.html"));
  EXPECT_TRUE(embedded.count("/drop.html"));
}

// The joined file holds each script whole (without comments and
// indentation, in ASCII, its other characters written as escapes), in page
// order, and its map sends every line back to the same line of the file it
// came from.
void expect_joined(const fs::path& root, const std::string& key, const std::string& map_key,
                   const std::vector<std::string>& sources) {
  auto joined_form = [&](const std::string& src) {
    return embed::ascii_script(embed::compact_script(disk_file(root, "/" + src)));
  };
  const std::string bundle = *embedded_file(key);
  for (char c : bundle) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "the joined file is not ASCII";
  size_t at = 0;
  for (const auto& src : sources) {
    size_t found = bundle.find(joined_form(src), at);
    ASSERT_NE(found, std::string::npos) << src << " missing or out of order in " << key;
    at = found;
  }
  const std::string map = *embedded_file(map_key);
  size_t m = map.find("\"mappings\":\"") + 12;
  auto mapped = decode_mappings(map.substr(m, map.find('"', m) - m));
  auto bundle_lines = lines_of(bundle);
  ASSERT_GE(mapped.size(), bundle_lines.size());
  std::vector<std::vector<std::string>> source_lines;
  for (const auto& src : sources) source_lines.push_back(lines_of(joined_form(src)));
  size_t checked = 0;
  for (size_t i = 0; i < bundle_lines.size(); ++i) {
    auto [source, line] = mapped[i];
    if (source < 0) continue;
    ASSERT_LT(static_cast<size_t>(source), sources.size()) << "line " << i;
    ASSERT_LT(static_cast<size_t>(line), source_lines[source].size()) << "line " << i;
    EXPECT_EQ(bundle_lines[i], source_lines[source][line]) << "line " << i << " of " << key;
    ++checked;
  }
  EXPECT_GT(checked, bundle_lines.size() - sources.size() - 2);
  EXPECT_NE(map.find("\"../" + sources.front() + "\""), std::string::npos);
}

TEST(Assets, TheEditorPageRunsItsScriptsJoinedInTheirOrder) {
  const fs::path root = ZVX_FRONTEND_DIR;
  const std::string disk = disk_file(root, "/index.html");
  const std::string page = *embedded_file("/index.html");
  const std::vector<std::string> sources = script_sources(disk, false);
  const std::vector<std::string> later = script_sources(disk, true);
  ASSERT_GT(sources.size(), 60u);
  ASSERT_GT(later.size(), 60u);

  // Everything around the two runs of script tags is kept; the first run is
  // one tag, named by a preload link at the head's start so that it is asked
  // for before the stylesheets, and the marked run one preload link of the
  // later script.
  const std::string tag = "<script src=\"js/page.bundle.js\"></script>";
  const std::string first_link = "\n<link rel=\"preload\" as=\"script\" href=\"js/page.bundle.js\">";
  const std::string link = "<link rel=\"preload\" as=\"script\" href=\"js/page.later.js\" data-zvx-later>";
  size_t head = disk.find("<head>") + 6;
  size_t first = first_plain_tag(disk);
  size_t later_begin = disk.rfind("<script src=", disk.find(kLaterMark));
  size_t first_end = disk.rfind("</script>", later_begin) + 9;
  size_t later_end = disk.rfind(kLaterMark) + kLaterMark.size();
  ASSERT_LT(head, first);
  // The start's answers, served by the shell, keep their own tag before the run.
  EXPECT_NE(disk.rfind("<script src=\"start-answers.js\" data-zvx-shell></script>", first), std::string::npos);
  EXPECT_EQ(page, disk.substr(0, head) + first_link + disk.substr(head, first - head) + tag +
                      disk.substr(first_end, later_begin - first_end) + link + disk.substr(later_end));

  expect_joined(root, kBundle, kBundleMap, sources);
  expect_joined(root, kLater, kLaterMap, later);
}

TEST(Assets, UnknownPathsAndMimeTypes) {
  EXPECT_FALSE(embedded_file("/no/such/file.js").has_value());
  EXPECT_FALSE(embedded_file("index.html").has_value());  // keys are absolute
  EXPECT_EQ(mime_type_for("/js/shell/bridge.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(mime_type_for("/x.bin"), "application/octet-stream");
}

}  // namespace
}  // namespace zvx
