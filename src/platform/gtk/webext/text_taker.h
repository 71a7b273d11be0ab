// The page's take function for long text answers (text_taker.cpp).
#pragma once
#include <webkit2/webkit-web-extension.h>

namespace zvx::webext {

/// Gives the top frame of each of our own pages the take function.
void install_text_taker(WebKitWebExtension* extension);

}  // namespace zvx::webext
