// What a command may use besides its JSON arguments: the shell (windows,
// events, dialogs), the label of the calling window and the queued files.
#pragma once
#include <string>

namespace zvx {

class Shell;
class PendingOpen;

struct CommandContext {
  /// The platform shell. Never null: tools without a window get a headless
  /// shell whose window operations answer with a "no window" failure.
  Shell* shell = nullptr;
  /// Label of the window whose page called ("main", "filedrop"); empty for
  /// calls that come from no window (zvx-invoke).
  std::string window;
  /// Files named on the command line, handed to the page once.
  PendingOpen* pending = nullptr;
};

}  // namespace zvx
