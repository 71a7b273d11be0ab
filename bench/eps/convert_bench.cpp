// usage: zvx_eps_convert_bench FILE ROUNDS [OUT]
// Prints the mean microseconds of one convert_eps of the file with the
// default options, then the result's format, byte count and notes; the
// process start and the file read are outside the timing. With OUT the
// result's data is written there, so that two builds can be shown to give
// the same bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <variant>

#include "convert/convert.h"
#include "core/os_error.h"
#include "core/read_file.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE ROUNDS [OUT]\n", argv[0]);
    return 2;
  }
  std::string file;
  if (zvx::IoStatus st = zvx::read_regular_file(argv[1], file); !st) {
    std::fprintf(stderr, "%s\n", zvx::io_error_message(argv[1], st.error()).c_str());
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[2]));
  const zvx::eps::ConvertOptions opts;
  zvx::eps::ConvertResult r = zvx::eps::convert_eps(file, opts);  // warm-up
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) r = zvx::eps::convert_eps(file, opts);
  auto us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / rounds;
  if (const auto* e = std::get_if<zvx::eps::EpsError>(&r)) {
    std::printf("%.1f error %s\n", us, zvx::eps::eps_error_message(*e).c_str());
    return 1;
  }
  const auto& c = std::get<zvx::eps::Conversion>(r);
  std::printf("%.1f %s %zu", us, zvx::eps::mime_type(c.format), c.data.size());
  for (const auto& n : c.notes) std::printf(" | %s", n.c_str());
  std::printf("\n");
  if (argc > 3) {
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(c.data.data()), std::streamsize(c.data.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", argv[3]);
      return 2;
    }
  }
  return 0;
}
