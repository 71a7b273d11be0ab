// Build step: prints the manual page of the switch table to the file named
// by the first argument, for the version given as the second.
#include <cstdio>

#include "toolbox/man_page.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUT VERSION\n", argv[0]);
    return 2;
  }
  const std::string page = zvx::man_page(zvx::toolbox_switches(), argv[2]);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
