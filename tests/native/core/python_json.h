// Python's json.dumps(indent=2, sort_keys=True, ensure_ascii=False) as the
// oracle for the pretty JSON format.
#pragma once
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "test_dir.h"

namespace zvx::test {

/// Python's rendering of each JSON text (one python3 run for all), or
/// nullopt when python3 is absent.
inline std::optional<std::vector<std::string>> python_pretty(const std::vector<std::string>& texts) {
#ifndef ZVX_PYTHON3
  return std::nullopt;
#else
  TestDir dir;
  std::string joined;
  for (const auto& t : texts) joined += t + '\0';
  put_file(dir / "in", joined);
  const std::string cmd =
      std::string(ZVX_PYTHON3) +
      " -c 'import json,sys; parts=open(sys.argv[1],\"rb\").read().decode(\"utf-8\").split(\"\\0\")[:-1]; "
      "sys.stdout.buffer.write(b\"\\0\".join(json.dumps(json.loads(p),indent=2,sort_keys=True,"
      "ensure_ascii=False).encode(\"utf-8\") for p in parts))' '" + dir / "in" + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (::pclose(p) != 0) return std::nullopt;
  std::vector<std::string> result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t z = out.find('\0', start);
    result.push_back(out.substr(start, z - start));
    if (z == std::string::npos) break;
    start = z + 1;
  }
  return result;
#endif
}

inline std::optional<std::string> python_pretty(const std::string& text) {
  auto r = python_pretty(std::vector<std::string>{text});
  if (!r || r->size() != 1) return std::nullopt;
  return (*r)[0];
}

}  // namespace zvx::test
