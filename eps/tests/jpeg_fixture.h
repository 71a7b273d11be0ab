// Test JPEG files of one colour, written with libjpeg (grey, RGB or CMYK).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace zvx::eps::test {

// `pixel` holds one pixel's components (1, 3 or 4 bytes).
inline std::string make_jpeg(unsigned w, unsigned h, const std::vector<unsigned char>& pixel) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = int(pixel.size());
  c.in_color_space = pixel.size() == 1 ? JCS_GRAYSCALE : pixel.size() == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(size_t(w) * pixel.size());
  for (size_t i = 0; i < row.size(); ++i) row[i] = pixel[i % pixel.size()];
  while (c.next_scanline < h) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

// A photo EPS around JPEG data: the image dictionary, %%BeginBinary with
// the byte count, beginimage, the data.
inline std::string photo_eps(const std::string& data, const std::string& filters = "/DCTDecode filter",
                             const std::string& decode = "", const std::string& box = "0 0 100 50",
                             const std::string& count = "") {
  std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Photoshop Version 7.0\n";
  if (!box.empty()) head += "%%BoundingBox: " + box + "\n";
  head += "%%EndComments\n<< /ImageType 1 /DataSource currentfile " + filters + " " + decode + " >>\n";
  head += "%%BeginBinary: " + (count.empty() ? std::to_string(data.size() + 11) : count) + "\nbeginimage\n";
  return head + data + "\n%%EndBinary\n%%EOF\n";
}

}  // namespace zvx::eps::test
