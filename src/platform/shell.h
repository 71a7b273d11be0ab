// The platform shell: windows, the event loop, the page interface and the
// shell's built-in commands, behind one interface with no toolkit types.
//
// Public methods are non-virtual and forward to the *_impl members of a back
// end: GtkShell (the editor), HeadlessShell (tools without a window) and
// ServeShell (the test page host). Everything runs on the main thread.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "core/json.h"
#include "core/result.h"
#include "platform/print_page.h"
#include "router/command_context.h"

namespace zvx {

class CommandTable;
class PendingOpen;

/// The page path of the start-up answers script (Shell::start_answers_script).
inline constexpr char kStartAnswersPath[] = "/start-answers.js";

/// Whether a page file is a stylesheet of the document frame's style
/// library, which saved documents carry as well.
bool is_style_library(std::string_view path);

/// Where a shell that can serves a style library stylesheet as the editor
/// shows it: the library path under this folder (platform/font_families.h).
/// The page asks there for the frame and keeps the library file itself
/// for what it saves.
inline constexpr std::string_view kShownStyleFolder = "/display";

struct WindowGeometry {
  int x = 0, y = 0;           // outer position, physical pixels
  int width = 0, height = 0;  // inner size, physical pixels
  bool maximized = false;
  int outer_width = 0, outer_height = 0;  // frame included
  int inner_x = 0, inner_y = 0;           // screen position of the inner area
};

struct MonitorInfo {
  int x = 0, y = 0, width = 0, height = 0;                  // whole monitor
  int work_x = 0, work_y = 0, work_width = 0, work_height = 0;  // without panels
  double scale = 1.0;
  bool primary = false;
  std::string name;  // the monitor's model or connector name; may be empty
};

/// What the window family's queries read of one window besides its
/// geometry. Flags that a back end cannot know keep their defaults.
struct WindowState {
  std::string title;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool resizable = true;
  bool always_on_top = false;
  bool closable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool enabled = true;
  bool dark = false;      // the desktop theme the window is drawn in
  double scale = 1.0;     // device pixels per layout pixel
  long long native_id = 0;  // the window system's id of the window, 0 when none
};

/// A window the shell creates besides the configured main window.
struct WindowSpec {
  std::string label;
  std::string page;  // "/drop.html"
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  int x = 0, y = 0;
  bool positioned = false;
  bool visible = true;
  bool file_drop = false;
  bool decorated = true;
  bool skip_taskbar = false;
  bool always_on_top = false;
  bool focus = true;         // false: not activated when it first appears
  bool transparent = false;  // no background of its own where the page has none
  bool resizable = true;
};

/// One item of the native menu bar.
struct MenuItemSpec {
  std::string id;           // sent as the "menu" event's payload; empty for a separator
  std::string label;        // may hold "\t" followed by display-only key text
  std::string accelerator;  // GTK accelerator text such as "<Control>n"; empty for none
  std::vector<MenuItemSpec> children;
  bool separator = false;
};

enum class WindowEvent { CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized };

/// Native drag-and-drop on a window with file drop enabled. Cancel: the
/// drag ended over the window without a drop.
enum class DropPhase { Enter, Over, Leave, Drop, Cancel };
struct DropEvent {
  DropPhase phase;
  std::vector<std::string> paths;
  int x = 0, y = 0;
};

/// The desktop clipboard as raw data per target (a MIME type such as
/// "image/png" or "text/uri-list"). Each call is one complete exchange with
/// the clipboard; nothing is kept between calls.
class SystemClipboard {
 public:
  virtual ~SystemClipboard() = default;
  /// Replaces the clipboard's content with UTF-8 text.
  virtual Status set_text(const std::string& utf8) = 0;
  /// The clipboard's text as UTF-8; nullopt when it holds none.
  virtual Result<std::optional<std::string>> text() = 0;
  /// The bytes offered under a target; nullopt when it is not offered.
  virtual Result<std::optional<std::string>> data(const std::string& target) = 0;
};

/// Opens the desktop clipboard for a process without windows (the
/// clipboard self-test); a back end that can registers itself here when it
/// is linked in. Null: no back end is linked.
using SystemClipboardOpener = Result<std::unique_ptr<SystemClipboard>> (*)();
inline SystemClipboardOpener g_system_clipboard_opener = nullptr;

/// The text every window operation of a shell without windows fails with.
inline constexpr const char* kNoWindow = "ウィンドウがありません";

class Shell {
 public:
  virtual ~Shell() = default;

  // --- Wiring ---------------------------------------------------------------
  void set_router(const CommandTable* router) { router_ = router; }
  void set_pending(PendingOpen* pending) { pending_ = pending; }
  const AppConfig& config() const { return config_; }

  /// Called for every window event; the default for CloseRequested (when no
  /// handler claims it) is to let the page decide, see request_close().
  std::function<void(const std::string& label, WindowEvent)> on_window_event;
  /// Called when a menu item is activated.
  std::function<void(const std::string& id)> on_menu;
  /// Called when a window's page has loaded (its page interface is running).
  std::function<void(const std::string& label)> on_page_loaded;
  /// Called for native file drag-and-drop on a window that accepts drops
  /// (the window's page gets the kDrag*Event events besides).
  std::function<void(const std::string& label, const DropEvent&)> on_drop;
  /// Asked when the desktop session wants to end (log out, shut down):
  /// return true to let it end; `reason` is shown to the user when not.
  /// `critical`: the session ends whatever the answer.
  std::function<bool(bool critical, std::string* reason)> on_end_session;

  // --- Windows --------------------------------------------------------------
  Status create_main_window() { return create_window_impl(main_spec()); }
  Status create_window(const WindowSpec& spec) { return create_window_impl(spec); }
  bool has_window(const std::string& label) const { return has_window_impl(label); }
  Status show(const std::string& label) { return show_impl(label, true); }
  Status hide(const std::string& label) { return show_impl(label, false); }
  Status focus(const std::string& label) { return focus_impl(label); }
  Status set_title(const std::string& label, const std::string& title) { return set_title_impl(label, title); }
  Status move(const std::string& label, int x, int y) { return move_impl(label, x, y); }
  Status resize(const std::string& label, int w, int h) { return resize_impl(label, w, h); }
  Status maximize(const std::string& label) { return maximize_impl(label); }
  Status set_always_on_top(const std::string& label, bool on) { return always_on_top_impl(label, on); }
  Result<WindowGeometry> geometry(const std::string& label) const { return geometry_impl(label); }
  Result<std::vector<MonitorInfo>> monitors() const { return monitors_impl(); }
  Result<WindowState> window_state(const std::string& label) const { return window_state_impl(label); }
  /// Labels of every open window, in label order.
  std::vector<std::string> window_labels() const { return window_labels_impl(); }
  Status unmaximize(const std::string& label) { return unmaximize_impl(label); }
  /// The pointer's screen position in physical pixels.
  Result<std::pair<int, int>> cursor_position() const { return cursor_impl(); }
  /// The close request as the user's close button makes it: runs the window
  /// event handler, then the page's close check when the page has one.
  Status request_close(const std::string& label) { return request_close_impl(label); }
  /// Destroys the window without asking anyone.
  Status destroy(const std::string& label) { return destroy_impl(label); }
  Status open_devtools(const std::string& label) { return devtools_impl(label); }
  Status set_menu(const std::string& label, const std::vector<MenuItemSpec>& menu) { return menu_impl(label, menu); }
  /// Connects on_end_session to the desktop's session manager; fails when
  /// there is none to talk to (the answers are then never asked for).
  Status watch_end_session() { return end_session_impl(); }

  // --- Pages ----------------------------------------------------------------
  /// Sends an event to the page of one window (only when it listens).
  Status emit(const std::string& label, const std::string& event, const Json& payload) {
    return emit_impl(label, event, payload);
  }
  /// Runs a script in the top frame of a window's page (fire and forget).
  Status run_script(const std::string& label, const std::string& source) { return script_impl(label, source); }
  /// True when the window's page listens to the event.
  bool page_listens(const std::string& label, const std::string& event) const;

  // --- Printing -------------------------------------------------------------
  /// The page set-up the window's next print starts with, or none for the
  /// print engine's own default; the page names it before it prints.
  void set_print_page(const std::string& label, std::optional<PrintPageSetup> setup) {
    if (setup) print_pages_[label] = *setup;
    else print_pages_.erase(label);
  }
  std::optional<PrintPageSetup> print_page(const std::string& label) const {
    auto it = print_pages_.find(label);
    if (it == print_pages_.end()) return std::nullopt;
    return it->second;
  }

  // --- Clipboard ------------------------------------------------------------
  /// The desktop clipboard; null for a shell without windows.
  SystemClipboard* clipboard() { return clipboard_impl(); }

  // --- Desktop --------------------------------------------------------------
  /// Opens a URL or a path with the desktop's default handler (an argument
  /// vector, never a shell).
  Status open_uri(const std::string& uri) { return open_uri_impl(uri); }
  /// Shows a message in a native message box with one OK button; `kind` is
  /// "error", "warning" or "info". Returns when the box is closed.
  Status show_message(const std::string& label, const std::string& kind, const std::string& text) {
    auto r = dialog_impl(label, "message", Json{{"kind", kind}, {"message", text}});
    if (!r) return r.failure();
    return ok_status();
  }
  /// Asks a yes/no question in a native message box; true for yes.
  Result<bool> ask_native(const std::string& label, const std::string& title, const std::string& text) {
    return ask_impl(label, title, text);
  }

  /// The program a further window runs: empty for this process's own
  /// executable (a back end that is not the editor names the editor).
  Result<std::string> window_program() const { return window_program_impl(); }

  // --- Loop -----------------------------------------------------------------
  /// Runs the event loop until quit(); returns the exit code.
  int run() { return run_impl(); }
  void quit(int code) { quit_impl(code); }

  // --- Page interface (called by back ends) ---------------------------------
  /// Serves one call from a window's page: the program's own commands go to
  /// the router, "plugin:*" names to the built-in commands under the window's
  /// permission table.
  /// `given`: the text arguments handed over out of band (GivenTexts).
  Result<Json> serve_page_call(const std::string& label, const std::string& cmd, const Json& args,
                               const GivenTexts* given = nullptr);
  /// True when serve_page_call(cmd) may run on a worker thread (a long
  /// command of the table that touches no shell state).
  bool runs_off_main_thread(const std::string& cmd) const;
  /// True when the command reads its text argument `key` where it was
  /// handed over (ArgSpec::by_view).
  bool takes_view(const std::string& cmd, const std::string& key) const;

  /// The script of the main page's start-up answers (start-answers.js):
  /// the router's answers, computed now, to the read-only calls the page's
  /// start sequence makes first, and the texts of the frame's style library
  /// (also as shown, under kShownStyleFolder) and runtime modules, which the
  /// start fetches (read by `page_file`, the back end's reader of the page's
  /// files). The page's bridge takes each
  /// once in place of its call or fetch, so the start runs to its end
  /// without waiting for answers behind the web process's first rendering.
  std::string start_answers_script(const std::string& label,
                                   const std::function<std::optional<std::string>(const std::string&)>& page_file,
                                   const std::vector<std::string>& page_files);

  /// The script injected into the program's pages: the page interface object
  /// with the back end's transport. See page_interface.js.
  static std::string page_interface_script(const std::string& transport, const std::string& label,
                                           const std::string& token);

 protected:
  explicit Shell(AppConfig config) : config_(std::move(config)) {}
  WindowSpec main_spec() const;

  virtual Status create_window_impl(const WindowSpec&) = 0;
  virtual bool has_window_impl(const std::string&) const = 0;
  virtual Status show_impl(const std::string&, bool) = 0;
  virtual Status focus_impl(const std::string&) = 0;
  virtual Status set_title_impl(const std::string&, const std::string&) = 0;
  virtual Status move_impl(const std::string&, int, int) = 0;
  virtual Status resize_impl(const std::string&, int, int) = 0;
  virtual Status maximize_impl(const std::string&) = 0;
  virtual Status always_on_top_impl(const std::string&, bool) = 0;
  virtual Result<WindowGeometry> geometry_impl(const std::string&) const = 0;
  virtual Result<std::vector<MonitorInfo>> monitors_impl() const = 0;
  virtual Result<WindowState> window_state_impl(const std::string&) const { return fail(kNoWindow); }
  virtual std::vector<std::string> window_labels_impl() const { return {}; }
  virtual Status unmaximize_impl(const std::string&) { return fail(kNoWindow); }
  virtual Result<std::pair<int, int>> cursor_impl() const { return fail(kNoWindow); }
  virtual Status request_close_impl(const std::string&);
  virtual Status destroy_impl(const std::string&) = 0;
  virtual Status devtools_impl(const std::string&) = 0;
  virtual Status menu_impl(const std::string&, const std::vector<MenuItemSpec>&) = 0;
  virtual Status end_session_impl() { return fail("no session manager"); }
  virtual SystemClipboard* clipboard_impl() { return nullptr; }
  /// Hands a native drag-and-drop event to on_drop and to the window's page.
  void deliver_drop(const std::string& label, const DropEvent& ev);
  virtual Status emit_impl(const std::string&, const std::string&, const Json&) = 0;
  virtual Status script_impl(const std::string&, const std::string&) { return fail("scripts are not supported"); }
  /// The page of window `label` has finished its start-up.
  virtual void page_ready_impl(const std::string&) {}
  virtual Status open_uri_impl(const std::string&) = 0;
  virtual Result<std::string> window_program_impl() const { return std::string(); }
  virtual Result<bool> ask_impl(const std::string&, const std::string&, const std::string&) = 0;
  virtual Result<Json> dialog_impl(const std::string& label, const std::string& kind, const Json& options) = 0;
  virtual int run_impl() = 0;
  virtual void quit_impl(int) = 0;

  /// Event names each window's page listens to (kept by the event commands).
  std::map<std::string, std::map<std::string, int>> listeners_;

  const CommandTable* router_ = nullptr;
  PendingOpen* pending_ = nullptr;
  std::map<std::string, PrintPageSetup> print_pages_;
  AppConfig config_;

 private:
  Result<Json> builtin_call(const std::string& label, const std::string& cmd, const Json& args);
  Result<Json> path_call(const std::string& cmd, const Json& args) const;
  Result<Json> window_query(const std::string& caller, const std::string& cmd, const Json& args);
  Result<Json> window_change(const std::string& caller, const std::string& cmd, const Json& args);
};

/// Event the shell sends to a page when its window is asked to close; the
/// page interface runs the page's close handlers and destroys the window
/// unless one of them prevents it.
inline constexpr const char* kCloseRequestedEvent = "zvx-shell:close-requested";
/// The page's call that shows ({text, now}) or takes away ({text: null})
/// the window's busy cover, in a back end that draws one.
inline constexpr const char* kCoverCommand = "zvx-shell:cover";
/// Native drag-and-drop events of a window with file drop on.
inline constexpr const char* kDragEnterEvent = "zvx-shell:drag-enter";
inline constexpr const char* kDragOverEvent = "zvx-shell:drag-over";
inline constexpr const char* kDragLeaveEvent = "zvx-shell:drag-leave";
inline constexpr const char* kDragDropEvent = "zvx-shell:drag-drop";
inline constexpr const char* kDragCancelEvent = "zvx-shell:drag-cancel";


/// Back ends.
std::unique_ptr<Shell> make_headless_shell(AppConfig config);
/// The GTK + WebKitGTK shell; fails when no display can be opened.
Result<std::unique_ptr<Shell>> make_gtk_shell(AppConfig config, int* argc, char*** argv);

/// 32 random hex digits (128 bits): the page token, one-shot keys.
std::string random_token();

/// Appends one line to the trace file named by ZVX_TRACE (tests read it to
/// follow the real binary); does nothing when the variable is unset.
void trace_line(const std::string& line);

/// Whether ZVX_TRACE names a trace file.
bool tracing();

/// Milliseconds since 1970 with a fraction: the clock the page's
/// performance.timeOrigin + performance.now() and a benchmark's time.time()
/// share, so that trace lines of both sides can be laid on one time line.
double trace_clock_ms();

/// While tracing, appends "startup NAME <trace_clock_ms>": a step of the
/// program's start reached, for the start-up benchmark to lay beside the
/// page's own marks.
void startup_mark(const char* name);

/// While tracing, appends "timing WHAT start=<trace_clock_ms> ms=<elapsed>"
/// when it goes out of scope and at least `min_ms` went by: where the time
/// of a long step went.
class TraceTimer {
 public:
  explicit TraceTimer(std::string what, double min_ms = 0);
  ~TraceTimer();
  TraceTimer(const TraceTimer&) = delete;
  TraceTimer& operator=(const TraceTimer&) = delete;

 private:
  std::string what_;
  double start_ = 0;
  double min_ms_ = 0;
};

}  // namespace zvx
