// The shell of tools that run without a window (zvx-invoke): commands run
// through the real router, and every window operation fails plainly.
#include "platform/shell.h"

namespace zvx {
namespace {

// Each override answers at once and keeps no state, so the order of calls does not matter.
// Operations it leaves out, such as window_state_impl and clipboard_impl, keep the behaviour of
// Shell.
class HeadlessShell final : public Shell {
 public:
  explicit HeadlessShell(AppConfig c) : Shell(std::move(c)) {}

 protected:
  Status create_window_impl(const WindowSpec&) override { return fail(kNoWindow); }
  // A plain bool has no room for an error, so the missing window shows as false for every label.
  bool has_window_impl(const std::string&) const override { return false; }
  Status show_impl(const std::string&, bool) override { return fail(kNoWindow); }
  Status focus_impl(const std::string&) override { return fail(kNoWindow); }
  Status set_title_impl(const std::string&, const std::string&) override { return fail(kNoWindow); }
  Status move_impl(const std::string&, int, int) override { return fail(kNoWindow); }
  Status resize_impl(const std::string&, int, int) override { return fail(kNoWindow); }
  Status maximize_impl(const std::string&) override { return fail(kNoWindow); }
  Status always_on_top_impl(const std::string&, bool) override { return fail(kNoWindow); }
  Result<WindowGeometry> geometry_impl(const std::string&) const override { return fail(kNoWindow); }
  Result<std::vector<MonitorInfo>> monitors_impl() const override { return fail(kNoWindow); }
  Status destroy_impl(const std::string&) override { return fail(kNoWindow); }
  Status devtools_impl(const std::string&) override { return fail(kNoWindow); }
  Status menu_impl(const std::string&, const std::vector<MenuItemSpec>&) override { return fail(kNoWindow); }
  Status emit_impl(const std::string&, const std::string&, const Json&) override { return fail(kNoWindow); }
  Status open_uri_impl(const std::string&) override { return fail(kNoWindow); }
  // Fails instead of returning false, so that a caller can tell "nobody was asked" from a user who
  // answered no.
  Result<bool> ask_impl(const std::string&, const std::string&, const std::string&) override {
    return fail(kNoWindow);
  }
  Result<Json> dialog_impl(const std::string&, const std::string&, const Json&) override { return fail(kNoWindow); }
  // There is no event loop: this returns at once, and a caller cannot use it to wait for work to
  // finish.
  int run_impl() override { return 0; }
  // Nothing is waiting in run_impl, so there is nothing to stop; the exit code given here is
  // dropped.
  void quit_impl(int) override {}
};

}  // namespace

// The config is taken by value and moved into the Shell base.
std::unique_ptr<Shell> make_headless_shell(AppConfig config) {
  return std::make_unique<HeadlessShell>(std::move(config));
}

}  // namespace zvx
