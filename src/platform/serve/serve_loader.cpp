// Loading the test page host module (see serve_loader.h).
#include "platform/serve/serve_loader.h"

#include <dlfcn.h>

#include "core/module_path.h"

namespace zvx {

Result<std::unique_ptr<Shell>> load_serve_shell(AppConfig config, int port, std::string* url) {
  // Page tests run copies of the driver from folders of their own to try its
  // resource lookup from there: those find the module of their build.
  const std::string path = running_program_module(kServeShellModule, ZVX_SERVE_MODULE_BUILD_PATH);
  // Bound at once, so that a missing symbol fails here and not mid-run. The
  // host lives as long as the process, so the module is never closed.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(std::string("cannot load the page host module: ") + dlerror());
  auto make = reinterpret_cast<MakeServeShellFn>(dlsym(handle, kServeShellEntry));
  if (!make) return fail(std::string("cannot load the page host module: ") + dlerror());
  return make(std::move(config), port, url);
}

}  // namespace zvx
