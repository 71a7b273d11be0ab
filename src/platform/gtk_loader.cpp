// Loading the GTK shell module (see gtk_loader.h).
#include "platform/gtk_loader.h"
#include "core/module_path.h"

#include <dlfcn.h>

#include <string>

namespace zvx {
namespace {

// Loads the module once; null with `error` set when it cannot be loaded.
void* module_handle(std::string& error) {
  static void* handle = nullptr;
  static std::string failure;
  if (!handle && failure.empty()) {
    const std::string module = running_program_module(kGtkShellModule);
    // Bound at once, so that a missing symbol fails here and not mid-run.
    handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) failure = std::string("cannot load the window module: ") + dlerror();
  }
  error = failure;
  return handle;
}

// The clipboard self-test opens the desktop clipboard without a window: the
// module, once loaded, registers its own opener in place of this one.
Result<std::unique_ptr<SystemClipboard>> open_clipboard_through_module();
[[maybe_unused]] const bool clipboard_registered =
    (g_system_clipboard_opener = &open_clipboard_through_module, true);

Result<std::unique_ptr<SystemClipboard>> open_clipboard_through_module() {
  std::string error;
  if (!module_handle(error)) return fail(error);
  if (g_system_clipboard_opener == &open_clipboard_through_module) return fail("clipboard unavailable");
  return g_system_clipboard_opener();
}

}  // namespace

Result<std::unique_ptr<Shell>> load_gtk_shell(AppConfig config, int* argc, char*** argv) {
  std::string error;
  void* handle = module_handle(error);
  if (!handle) return fail(error);
  startup_mark("module");
  auto make = reinterpret_cast<MakeGtkShellFn>(dlsym(handle, kGtkShellEntry));
  if (!make) return fail(std::string("cannot load the window module: ") + dlerror());
  return make(std::move(config), argc, argv);
}

}  // namespace zvx
