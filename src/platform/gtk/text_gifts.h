// Long text arguments the page's web extension hands to this process
// (text_handoff.h): the extension's give message, and the calls that name
// the given texts by key.
#pragma once
#include <webkit2/webkit2.h>

#include <string>

#include "core/json.h"
#include "core/result.h"
#include "platform/text_handoff.h"

namespace zvx {

/// The reply to the extension's give message from the page of `window`:
/// the key, or the reason it was refused. `own_page` says whether the view
/// shows one of the program's own pages.
WebKitUserMessage* answer_give(TextHandoff& handoff, const std::string& window, bool own_page,
                               WebKitUserMessage* message);

/// A call's "given" member, {argument name: key}, put back as those text
/// arguments; the member itself goes. Fails when a key is not this window's.
Status put_given_texts(TextHandoff& handoff, const std::string& window, Json& message);

}  // namespace zvx
