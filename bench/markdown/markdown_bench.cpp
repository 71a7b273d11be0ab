// usage: zvx_markdown_bench FILE ROUNDS
// Prints the mean microseconds of one md_to_html over the file's text and
// the length of the HTML; the process start and the file read are outside
// the timing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "markdown/md_to_html.h"
#include "core/os_error.h"
#include "core/read_file.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE ROUNDS\n", argv[0]);
    return 2;
  }
  std::string text;
  if (zvx::IoStatus st = zvx::read_regular_file(argv[1], text); !st) {
    std::fprintf(stderr, "%s\n", zvx::io_error_message(argv[1], st.error()).c_str());
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[2]));
  std::size_t len = zvx::md_to_html(text).size();   // warm-up
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) len = zvx::md_to_html(text).size();
  auto us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / rounds;
  std::printf("%.1f %zu\n", us, len);
  return 0;
}
