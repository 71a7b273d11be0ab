// One command call through a table of the commands that `Bind` adds, made
// as the page makes it: a test file names its subsystem's binder once.
#pragma once
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "router/command_table.h"

namespace zvx::test {

template <void (*Bind)(CommandTable&)>
Result<Json> call_command(const std::string& name, const Json& body) {
  static CommandTable table = [] {
    CommandTable t;
    Bind(t);
    return t;
  }();
  CommandContext ctx;
  return table.call(name, body, ctx);
}

}  // namespace zvx::test
