// Long text arguments the page's web extension hands to this process
// (text_handoff.h): the extension's give message, and the calls that name
// the given texts by key.
#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "platform/text_handoff.h"
#include "router/command_context.h"

namespace zvx {

/// The reply to the extension's give message from the page of `window`:
/// the key, or the reason it was refused. `own_page` says whether the view
/// shows one of the program's own pages.
WebKitUserMessage* answer_give(TextHandoff& handoff, const std::string& window, bool own_page,
                               WebKitUserMessage* message);

/// The extension's streamed give from the page of `window`: the text is
/// read on a thread of its own while the page's process writes it (staged
/// for the file the message names, where it can be), then kept under a
/// key, and the message is answered on the main loop with the key or the
/// reason; `alive(window)` says then whether the window is still there.
/// False, and nothing started, for a message that is no such give (the
/// caller answers it as refused).
bool receive_given_stream(TextHandoff& handoff, const std::string& window, bool own_page, WebKitUserMessage* message,
                          std::function<bool(const std::string&)> alive);

/// The given texts a call reads where they were handed over, and what keeps
/// them mapped until the call is done.
struct GivenArgs {
  GivenTexts views;
  std::vector<std::shared_ptr<const GivenText>> held;
};

/// A call's "given" member, {argument name: key}, put back as those text
/// arguments; the member itself goes. An argument for which `by_view(name)`
/// holds goes into `out` instead, its JSON value an empty text. Fails when a
/// key is not this window's.
Status put_given_texts(TextHandoff& handoff, const std::string& window, Json& message, GivenArgs& out,
                       const std::function<bool(const std::string&)>& by_view);

}  // namespace zvx
