// The embedded page table holds exactly the frontend/ files, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "assets/assets.h"

namespace fs = std::filesystem;

namespace zvx {
namespace {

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
    std::ifstream in(root / std::string(f.path).substr(1), std::ios::binary);
    std::string disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(*bytes, disk) << f.path << " differs from its file (rebuild?)";
  }
  EXPECT_EQ(embedded, on_disk);
  EXPECT_TRUE(embedded.count("/index.html"));
  EXPECT_TRUE(embedded.count("/drop.html"));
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
