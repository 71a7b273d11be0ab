// Loading the test page host module (see serve_loader.h).
#include "platform/serve/serve_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include "core/self_exe.h"
#include "core/module_path.h"

namespace zvx {
namespace {

bool is_file(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Page tests run copies of the driver from folders of their own to try its
// resource lookup from there; such a copy still has the module of the build
// that made it.
std::string serve_module_path() {
  std::string path = program_module_path(self_exe_dir(), kServeShellModule, is_file);
  if (!is_file(path)) path = ZVX_SERVE_MODULE_BUILD_PATH;
  return path;
}

}  // namespace

Result<std::unique_ptr<Shell>> load_serve_shell(AppConfig config, int port, std::string* url) {
  // Bound at once, so that a missing symbol fails here and not mid-run. The
  // host lives as long as the process, so the module is never closed.
  void* handle = dlopen(serve_module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(std::string("cannot load the page host module: ") + dlerror());
  auto make = reinterpret_cast<MakeServeShellFn>(dlsym(handle, kServeShellEntry));
  if (!make) return fail(std::string("cannot load the page host module: ") + dlerror());
  return make(std::move(config), port, url);
}

}  // namespace zvx
