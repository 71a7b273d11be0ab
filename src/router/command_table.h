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

/// Argument kinds. No conversion takes place between kinds. Path and
/// PathList are texts that name files: they may not hold NUL (the system
/// would cut the name there), and the bytes of names that are not UTF-8
/// come back from the page's escapes (core/path_text.h) before the body runs.
/// ByteListOrBase64 also takes the bytes as one Base64 text (bare or a data
/// URL), which large payloads use: a JSON array of numbers costs tens of
/// bytes of memory per byte carried.
enum class ArgKind { Text, Flag, Byte, Int32, Uint32, Int64, Count, Number, AnyJson, TextList, ByteList, Path, PathList,
                     ByteListOrBase64 };

struct ArgSpec {
  const char* key;
  ArgKind kind;
  bool optional = false;
  /// A long text the body reads with CommandContext::text_arg, so that a
  /// text handed over out of band is used where it lies, never copied.
  bool by_view = false;
};

using CommandBody = std::function<Result<Json>(const Args&, CommandContext&)>;

struct CommandSpec {
  const char* name;
  std::vector<ArgSpec> args;
  /// The body touches no shell and no shared state, and may take seconds:
  /// a windowed back end runs it on a worker thread so the editor stays
  /// responsive, and answers the call when it ends.
  bool off_main_thread = false;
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

  /// True when a body is attached to the named command.
  bool bound(std::string_view name) const;

  /// True for a known command whose spec allows running it off the main
  /// thread (call() is then safe from a worker thread).
  bool runs_off_main_thread(std::string_view name) const;

  /// True when the command's text argument `key` is read by view
  /// (ArgSpec::by_view).
  bool takes_view(std::string_view name, std::string_view key) const;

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

/// Checks one argument body against a command's declared arguments (its
/// CommandSpec); on failure the text names the key and the command and
/// gives the reason.
Status decode_args(const CommandSpec& spec, const Json& body);

/// Binds every subsystem's bodies into the table (wire.cpp).
void wire_all_commands(CommandTable& table);

}  // namespace zvx
