// The command table: every native command the page may call, its argument
// keys and kinds in decoding order, and the body that serves it.
//
// Subsystems bind their bodies by name (bind_*_commands in each subsystem's
// bind.cpp, called from wire.cpp). A name in the table whose body is not
// bound answers with a failure that names the command, so nothing ever
// pretends to succeed.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "router/args.h"
#include "router/command_context.h"

namespace zvx {

/// Argument kinds. No conversion takes place between kinds.
enum class ArgKind { Text, Flag, Byte, Int32, Uint32, Int64, Count, Number, AnyJson, TextList, ByteList };

struct ArgSpec {
  const char* key;
  ArgKind kind;
  bool optional = false;
};

using CommandBody = std::function<Result<Json>(const Args&, CommandContext&)>;

struct CommandSpec {
  const char* name;
  std::vector<ArgSpec> args;
};

/// The 71 commands in the order of the command table.
const std::vector<CommandSpec>& command_specs();

class CommandTable {
 public:
  CommandTable();

  /// Attach the body of a command of the table. Binding a name that is not
  /// in the table is a programming error and aborts.
  void bind(std::string_view name, CommandBody body);

  /// True when the name is one of the table's commands (exact, case-sensitive).
  bool knows(std::string_view name) const;

  /// Serves one call: decodes the arguments, runs the body, stops any
  /// exception. Only for known names (see knows()).
  Result<Json> call(std::string_view name, const Json& body, CommandContext& ctx) const;

 private:
  struct Entry {
    const CommandSpec* spec;
    CommandBody body;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

/// Checks one argument body against a command's specification; on failure the
/// text names the key and the command and gives the reason.
Status decode_args(const CommandSpec& spec, const Json& body);

/// Binds every subsystem's bodies into the table (wire.cpp).
void wire_all_commands(CommandTable& table);

}  // namespace zvx
