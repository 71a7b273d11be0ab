// One call of a data-URL command through the command table, as the page
// makes it.
#pragma once
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "router/command_table.h"

namespace zvx {
void bind_dataurl_commands(CommandTable&);

namespace test {

inline Result<Json> call_dataurl(const char* command, const std::string& path) {
  static CommandTable table = [] {
    CommandTable t;
    bind_dataurl_commands(t);
    return t;
  }();
  CommandContext ctx;
  return table.call(command, Json{{"path", path}}, ctx);
}

}  // namespace test
}  // namespace zvx
