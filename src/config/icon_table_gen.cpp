// Build step: draws the application icon once and writes its pixels as a
// C++ table, so that no start of the program pays for the supersampled
// drawing (a third of a headless command's start-up).
//
//   zvx_icon_table_gen OUT.cpp
#include <cstdio>

#include "config/app_config.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zvx_icon_table_gen OUT.cpp\n");
    return 64;
  }
  const int size = zvx::kAppIconSize;
  const std::vector<std::uint8_t> px = zvx::draw_app_icon(size);
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(f, "// Generated at build time from app_icon.cpp; do not edit.\n");
  std::fprintf(f, "#include \"config/app_config.h\"\n\nnamespace zvx {\n\n");
  std::fprintf(f, "extern const std::uint8_t kAppIconRgba[%zu] = {\n", px.size());
  for (std::size_t i = 0; i < px.size(); ++i) std::fprintf(f, "%u,%s", unsigned(px[i]), i % 32 == 31 ? "\n" : "");
  std::fprintf(f, "};\n\n}  // namespace zvx\n");
  return std::fclose(f) == 0 ? 0 : 1;
}
