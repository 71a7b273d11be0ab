// The page's give function: a long text argument handed to the shell in a
// sealed memory file (text_handoff.h).
#pragma once
#include <webkit2/webkit-web-extension.h>

namespace zvx::webext {

void install_text_giver(WebKitWebExtension* extension);

}  // namespace zvx::webext
