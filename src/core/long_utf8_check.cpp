// Checking long texts for UTF-8 on several threads (see long_utf8_check.h).
#include "core/long_utf8_check.h"

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace zvx {
namespace {

// Below this a part is not worth a thread.
constexpr std::size_t kBytesPerPart = std::size_t(8) << 20;
constexpr unsigned kMostParts = 4;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool valid(std::string_view bytes) { return simdjson::validate_utf8(bytes.data(), bytes.size()); }

}  // namespace

bool is_valid_utf8_in_parts(std::string_view bytes, unsigned parts) {
  parts = std::max(1u, std::min<unsigned>(parts, static_cast<unsigned>(std::max<std::size_t>(bytes.size(), 1))));
  // A cut moves past the continuation bytes of the character it falls in
  // (three at most). Where it still falls on one, more follow each other
  // than any character has: the part that begins there is invalid, and so
  // is the whole.
  std::vector<std::size_t> cuts{0};
  for (unsigned i = 1; i < parts; i++) {
    std::size_t at = std::max(cuts.back(), bytes.size() / parts * i);
    for (int moved = 0; moved < 3 && at < bytes.size() && is_continuation(bytes[at]); moved++) at++;
    cuts.push_back(at);
  }
  cuts.push_back(bytes.size());
  std::atomic<bool> ok{true};
  auto check = [&](std::size_t i) {
    if (!valid(bytes.substr(cuts[i], cuts[i + 1] - cuts[i]))) ok = false;
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i + 1 < cuts.size(); i++) {
    try {
      threads.emplace_back(check, i);
    } catch (const std::system_error&) {
      check(i);  // no thread to be had: checked here
    }
  }
  check(0);
  for (auto& t : threads) t.join();
  return ok;
}

bool is_valid_long_utf8(std::string_view bytes) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto parts = std::min<std::size_t>({kMostParts, cores, bytes.size() / kBytesPerPart});
  return is_valid_utf8_in_parts(bytes, static_cast<unsigned>(std::max<std::size_t>(parts, 1)));
}

}  // namespace zvx
