// Reading the arguments of the shell's built-in commands: missing or
// wrongly typed members read as empty, as the page interface's callers
// expect of a shell that never throws at them.
#pragma once
#include <string>

#include "core/json.h"

namespace zvx {

inline std::string arg_text(const Json& args, const char* key) {
  if (!args.is_object()) return std::string();
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace zvx
