// Peer of the QR benchmark: libqrencode encodes the text on stdin (one 8-bit
// segment, the version and mask chosen by the library) and the symbol is
// written as the same SVG our encoder writes (one rect, one path of merged
// horizontal runs). Prints the mean time per round in microseconds, the
// version and the SVG length; with "svg" for ROUNDS, the SVG of one encode
// (the benchmark checks it against ours).
//
//   zvx_qrencode_peer ROUNDS|svg LEVEL < text
#include <qrencode.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace {

void put_num(std::string& out, int n) {
  char buf[12];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

// Appends in place with std::to_chars into a string reserved for the usual
// size, as a careful C++ writer would (no temporary string per run).
std::string to_svg(const QRcode* q, int margin) {
  const int side = q->width + 2 * margin;
  std::string out;
  out.reserve(256 + static_cast<std::size_t>(q->width) * q->width * 2);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
  put_num(out, side);
  out += ' ';
  put_num(out, side);
  out += "\" shape-rendering=\"crispEdges\" role=\"img\" aria-hidden=\"true\"><rect width=\"";
  put_num(out, side);
  out += "\" height=\"";
  put_num(out, side);
  out += "\" fill=\"#ffffff\"/><path fill=\"#000000\" d=\"";
  for (int y = 0; y < q->width; y++) {
    const unsigned char* row = q->data + y * q->width;
    for (int x = 0; x < q->width;) {
      if (!(row[x] & 1)) { x++; continue; }
      const int start = x;
      while (x < q->width && (row[x] & 1)) x++;
      const int len = x - start;
      out += 'M';
      put_num(out, start + margin);
      out += ' ';
      put_num(out, y + margin);
      out += 'h';
      put_num(out, len);
      out += "v1h-";
      put_num(out, len);
      out += 'z';
    }
  }
  out += "\"/></svg>";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool svg = argc > 1 && std::string(argv[1]) == "svg";
  const int rounds = svg ? 1 : argc > 1 ? std::stoi(argv[1]) : 20;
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
    const std::string out = to_svg(q, 4);
    length = out.size();
    if (svg) std::fputs(out.c_str(), stdout);
    QRcode_free(q);
  }
  if (svg) return 0;
  auto us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / rounds;
  std::printf("%.1f %d %zu\n", us, version, length);
  return 0;
}
