// libFuzzer target: scans and runs arbitrary bytes as a PostScript program
// with a small step limit and memory budget. Any crash, hang or sanitizer
// report is a bug; error results are expected.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ps/interp.h"
#include "ps/lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvx::eps;
  // The scanner alone, token by token.
  size_t pos = 0;
  for (int i = 0; i < 10000; ++i) {
    Token t = next_token(data, size, pos);
    if (t.kind == TokenKind::End || t.kind == TokenKind::Error) break;
    if (t.kind == TokenKind::OpenBrace) {
      PsObject proc;
      if (read_procedure(data, size, pos, proc)) break;
    }
  }
  // The whole machine.
  Interpreter in;
  in.step_limit = 20000;
  in.heap.limit = size_t(64) << 20;
  run_program(in, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
