// Test page host (see serve_shell.cpp): the module that zvx-invoke loads
// for --serve (serve_loader.h).
#pragma once
#include <memory>
#include <string>

#include "platform/shell.h"

namespace zvx {

/// Listens on 127.0.0.1:port (0 picks a free port); *url receives the page
/// URL with this run's token.
Result<std::unique_ptr<Shell>> make_serve_shell(AppConfig config, int port, std::string* url);

}  // namespace zvx
