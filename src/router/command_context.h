// What a command may use besides its JSON arguments: the shell (windows,
// events, dialogs), the label of the calling window and the queued files.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zvx {

class Shell;
class PendingOpen;
class StagedWrite;

/// A long text argument where the page handed it over, and, when it came
/// meant for a file, that file's new content already written with it.
struct GivenArg {
  GivenArg(std::string_view t, StagedWrite* s = nullptr) : text(t), staged(s) {}  // NOLINT: a view is one
  std::string_view text;
  StagedWrite* staged;
};

/// Long text arguments that stay where the page handed them over (a
/// memory file's or a staged file's mapping, see platform/text_handoff.h),
/// by argument name; valid for the call. Such an argument's JSON value is
/// an empty text.
using GivenTexts = std::map<std::string, GivenArg, std::less<>>;

struct CommandContext {
  /// The platform shell. Never null: tools without a window get a headless
  /// shell whose window operations answer with a "no window" failure.
  Shell* shell = nullptr;
  /// Label of the window whose page called ("main", "filedrop"); empty for
  /// calls that come from no window (zvx-invoke).
  std::string window;
  /// Files named on the command line, handed to the page once.
  PendingOpen* pending = nullptr;
  /// Text arguments given out of band, for the commands whose spec takes
  /// them so (ArgSpec::by_view); null when there are none.
  const GivenTexts* given = nullptr;

  /// The text argument `key`: where it was handed over, else its JSON text.
  template <class ArgsT>
  std::string_view text_arg(const ArgsT& a, const char* key) const {
    if (given) {
      auto it = given->find(key);
      if (it != given->end()) return it->second.text;
    }
    return a.body().at(key).template get_ref<const std::string&>();
  }

  /// The file write the text argument `key` was staged in; null when none.
  StagedWrite* staged_arg(const char* key) const {
    if (!given) return nullptr;
    auto it = given->find(key);
    return it == given->end() ? nullptr : it->second.staged;
  }
};

}  // namespace zvx
