// Helpers of the EPS command tests: running tools, small EPS files.
#pragma once

#include <cstdlib>
#include <string>

namespace zvx::test {

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}

// Runs a shell command; its exit code (-1 when it could not run).
inline int run_shell(const std::string& cmd) {
  const int st = std::system(cmd.c_str());
  return st == -1 || !WIFEXITED(st) ? -1 : WEXITSTATUS(st);
}

inline bool have_tool(const char* name) { return run_shell(std::string("command -v ") + name + " >/dev/null 2>&1") == 0; }

inline std::string plain_eps(const std::string& box, const std::string& body) {
  return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: " + box + "\n%%EndComments\n" + body + "\n%%EOF\n";
}

}  // namespace zvx::test
