// Peer of the QR benchmark: libqrencode encodes the text on stdin (one 8-bit
// segment, the version and mask chosen by the library) and the symbol is
// written as the same SVG our encoder writes (one rect, one path of merged
// horizontal runs). Prints the mean time per round in microseconds, the
// version and the SVG length.
//
//   zvx_qrencode_peer ROUNDS LEVEL < text
#include <qrencode.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string to_svg(const QRcode* q, int margin) {
  const int side = q->width + 2 * margin;
  std::string d;
  for (int y = 0; y < q->width; y++) {
    const unsigned char* row = q->data + y * q->width;
    for (int x = 0; x < q->width;) {
      if (!(row[x] & 1)) { x++; continue; }
      int start = x;
      while (x < q->width && (row[x] & 1)) x++;
      const int len = x - start;
      d += 'M' + std::to_string(start + margin) + ' ' + std::to_string(y + margin) + 'h' + std::to_string(len) + "v1h-" +
           std::to_string(len) + 'z';
    }
  }
  const std::string s = std::to_string(side);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + s + ' ' + s +
         "\" shape-rendering=\"crispEdges\" role=\"img\" aria-hidden=\"true\"><rect width=\"" + s + "\" height=\"" + s +
         "\" fill=\"#ffffff\"/><path fill=\"#000000\" d=\"" + d + "\"/></svg>";
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::stoi(argv[1]) : 20;
  const std::string level = argc > 2 ? argv[2] : "L";
  const QRecLevel ec = level == "H" ? QR_ECLEVEL_H : level == "Q" ? QR_ECLEVEL_Q : level == "M" ? QR_ECLEVEL_M : QR_ECLEVEL_L;
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  int version = 0;
  std::size_t length = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; i++) {
    QRcode* q = QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, ec);
    if (!q) { std::perror("QRcode_encodeData"); return 1; }
    version = q->version;
    length = to_svg(q, 4).size();
    QRcode_free(q);
  }
  auto us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / rounds;
  std::printf("%.1f %d %zu\n", us, version, length);
  return 0;
}
