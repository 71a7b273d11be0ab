// Build step: draws the application icon once and writes its pixels as a
// C++ table, so that no start of the program pays for the supersampled
// drawing (a third of a headless command's start-up); and draws it as PNG
// files for the desktop's icon theme, which the install puts into hicolor.
//
//   zvx_icon_table_gen OUT.cpp
//   zvx_icon_table_gen --png SIZE OUT.png
//   zvx_icon_table_gen --svg OUT.svg
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/app_config.h"

namespace {

void put_u32(std::string& out, unsigned long v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, data.size());
  std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
}

// An 8-bit RGBA PNG: every row with filter 0, one zlib stream.
bool write_png(const char* path, int size, const std::vector<std::uint8_t>& px) {
  std::string raw;
  for (int y = 0; y < size; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(px.data()) + static_cast<size_t>(y) * size * 4, static_cast<size_t>(size) * 4);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK)
    return false;
  packed.resize(packed_size);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put_u32(ihdr, size);
  put_u32(ihdr, size);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, filter 0, no interlace
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--svg") {
    const std::string svg = zvx::draw_app_icon_svg();
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(svg.data(), 1, svg.size(), f) != svg.size() || std::fclose(f) != 0) {
      std::perror(argv[2]);
      return 1;
    }
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--png") {
    const int size = std::atoi(argv[2]);
    if (size < 8 || size > 1024) {
      std::fprintf(stderr, "zvx_icon_table_gen: bad size %s\n", argv[2]);
      return 64;
    }
    if (!write_png(argv[3], size, zvx::draw_app_icon(size))) {
      std::perror(argv[3]);
      return 1;
    }
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: zvx_icon_table_gen OUT.cpp | --png SIZE OUT.png | --svg OUT.svg\n");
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
