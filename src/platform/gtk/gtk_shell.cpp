// GTK 3 + WebKitGTK back end of the shell.
//
// Pages come from the embedded table under zvx://app/, with the content
// security policy as a response header. The page interface is a user script
// put into top frames of our own pages only; calls arrive as script messages
// with a reply, and each must carry this process's token and come from a
// view whose document is one of our pages. Navigation away from our origin
// is refused; links the user follows open in the desktop's browser.
#include <dlfcn.h>
#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "assets/assets.h"
#include "core/json_text.h"
#include "core/self_exe.h"
#include "core/utf8.h"
#include "platform/font_families.h"
#include "platform/gtk/busy_cover.h"
#include "platform/gtk/file_drop_rules.h"
#include "platform/gtk/file_drop_target.h"
#include "platform/gtk/gtk_print.h"
#include "platform/gtk/handoff_messages.h"
#include "platform/gtk/text_gifts.h"
#include "platform/gtk/webext/font_lookups.h"
#include "platform/gtk/x11_id.h"
#include "platform/navigation.h"
#include "platform/open_failure.h"
#include "platform/shell.h"
#include "platform/text_handoff.h"
#include "platform/text_pieces.h"

namespace zvx {
namespace {

std::string page_url(const std::string& page) {
  return std::string(kPageScheme) + "://" + kPageHost + page;
}

bool is_own_page(const char* uri) { return uri && zvx::is_own_page(uri); }

// WebKit's extension folder lies beside the file that holds this code: the
// window module, in the build folder beside the executable or in the
// installed layout's library folder.
std::string web_extension_folder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&web_extension_folder), &info) && info.dli_fname &&
      info.dli_fname[0] == '/') {
    const std::string file = info.dli_fname;
    return file.substr(0, file.rfind('/')) + "/" + handoff::kExtensionFolder;
  }
  return self_exe_dir() + "/" + handoff::kExtensionFolder;
}

struct GtkWin {
  std::string label;
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* menubar = nullptr;
  GtkWidget* view = nullptr;
  std::unique_ptr<BusyCover> cover;  // over the view; its overlay holds the view
  GtkAccelGroup* accel = nullptr;
  class GtkShell* shell = nullptr;
  // Native file drag over a window that takes drops.
  bool dragging = false;        // an enter has been delivered
  bool drop_pending = false;    // the drop's data has been asked for
  guint leave_source = 0;       // a deferred leave (GTK sends one before every drop)
  std::vector<std::string> drag_paths;
  int drag_x = 0, drag_y = 0;
};

// The CLIPBOARD selection through GTK. Reads wait in a nested main loop
// for the owner's answer (GTK gives up after its own timeout), so a page
// call always returns.
class GtkSystemClipboard final : public SystemClipboard {
 public:
  Status set_text(const std::string& utf8) override {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!cb) return fail("clipboard unavailable");
    gtk_clipboard_set_text(cb, utf8.data(), static_cast<gint>(utf8.size()));
    gtk_clipboard_set_can_store(cb, nullptr, 0);
    return ok_status();
  }
  Result<std::optional<std::string>> text() override {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!cb) return fail("clipboard unavailable");
    gchar* t = gtk_clipboard_wait_for_text(cb);
    if (!t) return std::optional<std::string>();
    std::string out(t);
    g_free(t);
    return std::optional<std::string>(std::move(out));
  }
  Result<std::optional<std::string>> data(const std::string& target) override {
    GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!cb) return fail("clipboard unavailable");
    GdkAtom atom = gdk_atom_intern(target.c_str(), FALSE);
    if (!gtk_clipboard_wait_is_target_available(cb, atom)) return std::optional<std::string>();
    GtkSelectionData* d = gtk_clipboard_wait_for_contents(cb, atom);
    if (!d) return std::optional<std::string>();
    gint len = 0;
    const guchar* p = gtk_selection_data_get_data_with_length(d, &len);
    std::optional<std::string> out;
    if (p && len >= 0) out = std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
    gtk_selection_data_free(d);
    return out;
  }
};

// The editor never draws with GL (its views have hardware acceleration
// off, view_settings), yet GL probes lay on the way to its page: GDK looks
// for GL-capable X visuals as it opens the display (the GL driver loaded
// and a round trip to the X server for every visual), in this process and
// again in the web process, which opens the display too; and WebKit makes
// an EGL display for its DMA-BUF renderer with the web context. Each took
// 40 to 60 ms of the start. They are switched off through the variables
// the libraries read, unless the user has set them, and ours are taken out
// of the environment again once the first web process has been started,
// so the programs the editor starts do not inherit them.
class EnvDefault {
 public:
  EnvDefault(const char* name, const char* value) : name_(name), ours_(!g_getenv(name)) {
    if (ours_) g_setenv(name, value, FALSE);
  }
  EnvDefault(const EnvDefault&) = delete;
  EnvDefault& operator=(const EnvDefault&) = delete;
  ~EnvDefault() { release(); }
  void release() {
    if (ours_) g_unsetenv(name_);
    ours_ = false;
  }

 private:
  const char* name_;
  bool ours_;
};

struct NoGlProbes {
  EnvDefault gdk{"GDK_GL", "disable"};
  EnvDefault dmabuf{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"};
};

// The clipboard self-test runs before any window exists: it opens the
// display itself.
Result<std::unique_ptr<SystemClipboard>> open_gtk_clipboard() {
  NoGlProbes no_gl;
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open display");
  return std::unique_ptr<SystemClipboard>(std::make_unique<GtkSystemClipboard>());
}
[[maybe_unused]] const bool gtk_clipboard_registered = (g_system_clipboard_opener = &open_gtk_clipboard, true);

class GtkShell final : public Shell {
 public:
  GtkShell(AppConfig c, std::unique_ptr<NoGlProbes> no_gl)
      : Shell(std::move(c)), token_(random_token()), no_gl_(std::move(no_gl)) {
    init_context();
  }

 protected:
  Status create_window_impl(const WindowSpec& spec) override;
  bool has_window_impl(const std::string& label) const override { return windows_.count(label) > 0; }
  Status show_impl(const std::string& label, bool on) override {
    GtkWin* w = find(label);
    if (!w) return fail(kNoWindow);
    if (on) {
      gtk_widget_show_all(w->window);
      auto g = geometry_impl(label);
      if (g) trace_line("window-shown " + label + " " + std::to_string(g->width) + "x" + std::to_string(g->height));
    } else {
      gtk_widget_hide(w->window);
    }
    return ok_status();
  }
  Status focus_impl(const std::string& label) override {
    GtkWin* w = find(label);
    if (!w) return fail(kNoWindow);
    gtk_window_deiconify(GTK_WINDOW(w->window));
    gtk_window_present(GTK_WINDOW(w->window));
    return ok_status();
  }
  Status set_title_impl(const std::string& label, const std::string& title) override {
    GtkWin* w = find(label);
    if (!w) return fail(kNoWindow);
    gtk_window_set_title(GTK_WINDOW(w->window), title.c_str());
    trace_line("title " + label + " " + title);
    return ok_status();
  }
  Status move_impl(const std::string& label, int x, int y) override {
    GtkWin* w = find(label);
    if (!w) return fail(kNoWindow);
    int s = gtk_widget_get_scale_factor(w->window);
    gtk_window_move(GTK_WINDOW(w->window), x / s, y / s);
    return ok_status();
  }
  Status resize_impl(const std::string& label, int width, int height) override {
    GtkWin* w = find(label);
    if (!w) return fail(kNoWindow);
    int s = gtk_widget_get_scale_factor(w->window);
    gtk_window_resize(GTK_WINDOW(w->window), width / s, height / s + menubar_height(w));
    return ok_status();
  }
  Status maximize_impl(const std::string& label) override {
    GtkWin* w = find(label);
    if (!w) return fail(kNoWindow);
    gtk_window_maximize(GTK_WINDOW(w->window));
    return ok_status();
  }
  Status always_on_top_impl(const std::string& label, bool on) override {
    GtkWin* w = find(label);
    if (!w) return fail(kNoWindow);
    gtk_window_set_keep_above(GTK_WINDOW(w->window), on);
    return ok_status();
  }
  Result<WindowGeometry> geometry_impl(const std::string& label) const override;
  Result<std::vector<MonitorInfo>> monitors_impl() const override;
  Result<WindowState> window_state_impl(const std::string& label) const override;
  std::vector<std::string> window_labels_impl() const override {
    std::vector<std::string> out;
    for (const auto& [label, w] : windows_) out.push_back(label);
    return out;
  }
  Status unmaximize_impl(const std::string& label) override {
    GtkWin* w = find(label);
    if (!w) return fail(kNoWindow);
    gtk_window_unmaximize(GTK_WINDOW(w->window));
    return ok_status();
  }
  Result<std::pair<int, int>> cursor_impl() const override;
  Status destroy_impl(const std::string& label) override {
    GtkWin* w = find(label);
    if (!w) return fail(kNoWindow);
    gtk_widget_destroy(w->window);
    return ok_status();
  }
  Status devtools_impl(const std::string& label) override {
    GtkWin* w = find(label);
    if (!w) return fail(kNoWindow);
    webkit_web_inspector_show(webkit_web_view_get_inspector(WEBKIT_WEB_VIEW(w->view)));
    return ok_status();
  }
  Status menu_impl(const std::string& label, const std::vector<MenuItemSpec>& menu) override;
  Status emit_impl(const std::string& label, const std::string& event, const Json& payload) override {
    GtkWin* w = find(label);
    if (!w) return fail(kNoWindow);
    // Both values go in as JSON literals; dump() escapes everything a script
    // could misread (quotes, line separators are escaped by ensure_ascii).
    std::string script = "window.__zvxShellDispatch && window.__zvxShellDispatch(" +
                         Json(event).dump(-1, ' ', true, Json::error_handler_t::replace) + "," +
                         payload.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(w->view), script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    trace_line("event " + label + " " + event + " " + json_text(payload));
    return ok_status();
  }
  // The main page is ready: the pages that waited for it load now.
  void page_ready_impl(const std::string& label) override {
    if (label != config_.main_window.label || main_ready_) return;
    main_ready_ = true;
    for (const auto& [waiting, uri] : deferred_pages_)
      if (GtkWin* w = find(waiting)) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(w->view), uri.c_str());
    deferred_pages_.clear();
  }
  Status script_impl(const std::string& label, const std::string& source) override {
    GtkWin* w = find(label);
    if (!w) return fail(kNoWindow);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(w->view), source.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return ok_status();
  }
  Status open_uri_impl(const std::string& uri) override {
    std::string target = uri;
    if (!uri.empty() && uri[0] == '/') {
      gchar* u = g_filename_to_uri(uri.c_str(), nullptr, nullptr);
      if (!u) return fail(uri + ": 開けません");
      target = u;
      g_free(u);
    }
    GError* err = nullptr;
    if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, &err)) {
      // GIO reports a kind of file (or scheme) without an application as
      // "not supported", in English; the user reads the program's words.
      const bool no_handler = err && g_error_matches(err, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
      std::string msg = err ? err->message : "";
      if (err) g_error_free(err);
      OpenTarget kind = OpenTarget::Link;
      if (!uri.empty() && uri[0] == '/')
        kind = g_file_test(uri.c_str(), G_FILE_TEST_IS_DIR) ? OpenTarget::Folder : OpenTarget::File;
      return fail(open_failure_text(uri, kind, no_handler, msg));
    }
    return ok_status();
  }
  Result<bool> ask_impl(const std::string& label, const std::string& title, const std::string& text) override {
    GtkWin* w = find(label);
    GtkWidget* d = gtk_message_dialog_new(w ? GTK_WINDOW(w->window) : nullptr, GTK_DIALOG_MODAL,
                                          GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), title.c_str());
    // In front of everything, the print dialog included.
    gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
    int r = gtk_dialog_run(GTK_DIALOG(d));
    gtk_widget_destroy(d);
    return r == GTK_RESPONSE_YES;
  }
  Result<Json> dialog_impl(const std::string& label, const std::string& kind, const Json& options) override;
  int run_impl() override {
    // An end asked for before the loop turned (setup found no main window).
    if (!quit_requested_) gtk_main();
    // Text this process put on the clipboard outlives it: hand it to the
    // clipboard manager (a no-op when there is none or we do not own it).
    gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    return exit_code_;
  }
  SystemClipboard* clipboard_impl() override { return &clipboard_; }
  Status end_session_impl() override;
  void quit_impl(int code) override {
    exit_code_ = code;
    quit_requested_ = true;
    trace_line("exit " + std::to_string(code));
    if (gtk_main_level() > 0) gtk_main_quit();
  }

 private:
  GtkSystemClipboard clipboard_;
  GtkWin* find(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  static int menubar_height(GtkWin* w) {
    if (!w->menubar) return 0;
    int min = 0, nat = 0;
    gtk_widget_get_preferred_height(w->menubar, &min, &nat);
    return nat;
  }
  void init_context();
  static void on_scheme_request(WebKitURISchemeRequest* req, gpointer self);
  std::optional<std::string> start_answers(WebKitURISchemeRequest* req);
  std::optional<std::string> page_file(const std::string& path);
  // A page call served on a worker thread, answered on the main loop.
  struct BackgroundCall {
    GtkShell* shell;
    std::string label, cmd;
    Json args;
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::optional<Result<Json>> result;
    bool handoff;
    GivenArgs given;
  };
  // `handoff`: the page can take a long text from the web extension.
  void send_reply(WebKitScriptMessageReply* reply, JSCContext* jctx, const Result<Json>& result,
                  const std::string& label, bool handoff);
  JSCValue* handoff_reply(JSCContext* jctx, const std::string& label, const std::string& text);
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data);
  // The page's busy overlay as the window's own cover (busy_cover.h):
  // { text, now } shows it, { text: null } takes it away.
  void cover_call(GtkWin* w, const Json& args, WebKitScriptMessageReply* reply, JSCContext* jctx);
  void cover_gone(GtkWin* w) {
    if (w->cover && w->cover->shown()) {
      w->cover->hide();
      trace_line("cover-hidden " + w->label);
    }
  }
  static JSCValue* text_reply(JSCContext* jctx, const std::string& text);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer data);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer data);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_key_press(GtkWidget* window, GdkEventKey* event, gpointer);
  static void on_menu_item(GtkMenuItem* item, gpointer data);
  void window_gone(const std::string& label);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer data);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer data);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer data);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info, guint time,
                           gpointer data);
  static void on_session_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                GVariant* params, gpointer data);
  static void cancel_leave(GtkWin* w) {
    if (w->leave_source) g_source_remove(w->leave_source);
    w->leave_source = 0;
  }
  WebKitSettings* view_settings();
  // A file drag over the main window: enter and leave as the native drag
  // events of that window, the drop as the file-drop window's event.
  void file_drag_step(const std::string& label, FileDragStep step, const std::vector<std::string>& paths) {
    if (step != FileDragStep::Drop) {
      deliver_drop(label, DropEvent{step == FileDragStep::Enter ? DropPhase::Enter : DropPhase::Leave, paths});
      return;
    }
    trace_line("file-drop " + label + " " + std::to_string(paths.size()));
    Json payload{{"paths", paths}};
    std::vector<std::string> targets;
    for (const auto& [window, events] : listeners_)
      if (page_listens(window, kFileDroppedEvent)) targets.push_back(window);
    for (const auto& window : targets) (void)emit(window, kFileDroppedEvent, payload);
  }
  void drop_event(GtkWin* w, DropPhase phase) {
    DropEvent ev{phase, w->drag_paths, w->drag_x, w->drag_y};
    std::string label = w->label;  // the handlers may close the window
    deliver_drop(label, ev);
  }

  std::string token_;
  std::unique_ptr<NoGlProbes> no_gl_;  // until the first web process is started
  // The large page files (the joined script), decoded on threads of their
  // own from the start: decoded when the page asks for it, the joined
  // script held the UI thread, and the page with it, for 10 to 40 ms. Each
  // is served once from here; a later request decodes its file anew, so
  // the text does not stay in memory.
  std::map<std::string, std::future<std::optional<std::string>>> decoded_ahead_;
  // The web extension's font rules, and the stylesheets as the editor shows
  // them without the families that have no font here (font_families.h).
  struct PageFonts {
    std::string rules;
    std::map<std::string, std::string> shown;
  };
  std::shared_future<PageFonts> page_fonts_;
  std::map<std::string, std::unique_ptr<GtkWin>> windows_;
  TextHandoff handoff_;
  bool main_ready_ = false;  // the main page has said it is ready
  std::vector<std::pair<std::string, std::string>> deferred_pages_;  // label, page address: loaded then
  int exit_code_ = 0;
  bool quit_requested_ = false;
  GDBusConnection* session_bus_ = nullptr;
  WebKitSettings* settings_ = nullptr;  // shared by every view; lives as long as the shell
  std::string session_client_;  // the session manager's object path for this process
};

// The settings of every web view, made once.
WebKitSettings* GtkShell::view_settings() {
  if (settings_) return settings_;
  settings_ = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings_, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings_, FALSE);
  webkit_settings_set_allow_top_navigation_to_data_urls(settings_, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings_, FALSE);
  // The editor's pages are documents, not animations: drawn without the
  // compositor they look the same, and a window needs about half the memory
  // (on a machine without a GPU the compositor's GL surfaces alone took over
  // 100 MiB of the web process).
  webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Classic scroll bars, as the page is laid out for (Chromium draws them
  // so): overlay ones show whenever a pane's content or position changes
  // and fade out over seconds, each step a repaint of the whole view, so a
  // window stayed busy for about three seconds after every open or scroll.
  // The web views read the GTK setting when they are made.
  if (GtkSettings* gs = gtk_settings_get_default();
      gs && g_object_class_find_property(G_OBJECT_GET_CLASS(gs), "gtk-overlay-scrolling"))
    g_object_set(gs, "gtk-overlay-scrolling", FALSE, nullptr);
  return settings_;
}

void GtkShell::init_context() {
  constexpr size_t kDecodeAheadSize = 256 * 1024;
  for (const EmbeddedFile& f : embedded_files()) {
    if (f.raw_size < kDecodeAheadSize) continue;
    std::string path = f.path;
    decoded_ahead_.emplace(path, std::async(std::launch::async, [path] { return embedded_file(path); }));
  }
  WebKitWebContext* ctx = webkit_web_context_get_default();
  // The web extension's font rules (font_lookups.h) for the families that
  // the page's stylesheets name, made on a thread of their own meanwhile:
  // made in the web process, they held its start for 5 to 8 ms. The
  // stylesheets the editor shows lose the families without a font on the
  // same thread.
  page_fonts_ = std::async(std::launch::async, [] {
    std::vector<std::pair<std::string, std::string>> sheets;
    std::vector<std::string> all;
    for (const EmbeddedFile& f : embedded_files()) {
      if (!std::string_view(f.path).ends_with(".css")) continue;
      auto css = embedded_file(f.path);
      if (!css) continue;
      for (auto& name : stylesheet_font_families(*css))
        if (std::find(all.begin(), all.end(), name) == all.end()) all.push_back(std::move(name));
      sheets.emplace_back(f.path, std::move(*css));
    }
    PageFonts fonts;
    std::vector<std::string> missing;
    fonts.rules = webext::family_lookup_rules(all, nullptr, &missing);
    fonts.shown = shown_stylesheets(sheets, missing);
    return fonts;
  }).share();
  g_signal_connect(ctx, "initialize-web-extensions", G_CALLBACK(+[](WebKitWebContext* c, gpointer data) {
                     auto* self = static_cast<GtkShell*>(data);
                     const std::string folder = web_extension_folder();
                     webkit_web_context_set_web_extensions_directory(c, folder.c_str());
                     webkit_web_context_set_web_extensions_initialization_user_data(
                         c, g_variant_new_string(self->page_fonts_.get().rules.c_str()));
                   }),
                   this);
  webkit_web_context_register_uri_scheme(ctx, kPageScheme, &GtkShell::on_scheme_request, this, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sm, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kPageScheme);
}

void GtkShell::on_scheme_request(WebKitURISchemeRequest* req, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(req);
  std::string p = path && *path ? path : "/index.html";
  if (p == "/") p = "/index.html";
  if (!self->main_ready_ && p == self->config().main_window.page) startup_mark("page-asked");
  std::optional<std::string> body = p == kStartAnswersPath ? self->start_answers(req) : std::nullopt;
  if (!body) body = self->page_file(p);
  if (!body) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", p.c_str());
    webkit_uri_scheme_request_finish_error(req, err);
    g_error_free(err);
    trace_line("asset-missing " + p);
    return;
  }
  // The stream reads the decoded text where it is; it goes with the bytes.
  auto* text = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                             [](gpointer t) { delete static_cast<std::string*>(t); }, text);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(text->size()));
  std::string mime = mime_type_for(p);
  auto semi = mime.find(';');
  webkit_uri_scheme_response_set_content_type(resp, mime.substr(0, semi).c_str());
  // Custom headers replace the defaults: Content-Type must be among them or
  // WebKit refuses to run the scripts.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", self->config().csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(resp, headers);
  webkit_uri_scheme_response_set_status(resp, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The start's answers, for the main window's own page only; any other
// asker gets the page's empty stand-in and makes its calls as usual.
std::optional<std::string> GtkShell::start_answers(WebKitURISchemeRequest* req) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
  GtkWin* main = find(config().main_window.label);
  if (!main || !view || WEBKIT_WEB_VIEW(main->view) != view || !is_own_page(webkit_web_view_get_uri(view)))
    return std::nullopt;
  TraceTimer timer("start-answers", 0);
  std::vector<std::string> paths;
  for (const EmbeddedFile& f : embedded_files()) paths.emplace_back(f.path);
  return start_answers_script(main->label, [this](const std::string& path) { return page_file(path); }, paths);
}

// A page file's text; a large one decoded ahead is taken from there, once.
// The editor's own stylesheets, and the style library under the shown
// folder, come as the editor shows them.
std::optional<std::string> GtkShell::page_file(const std::string& path) {
  std::string_view p(path);
  const bool shown_library = p.starts_with(kShownStyleFolder) && is_style_library(p.substr(kShownStyleFolder.size()));
  if (shown_library) p.remove_prefix(kShownStyleFolder.size());
  if (shown_library || (p.starts_with("/css/") && p.ends_with(".css") && !is_style_library(p))) {
    const auto& shown = page_fonts_.get().shown;
    if (auto it = shown.find(std::string(p)); it != shown.end()) return it->second;
    return embedded_file(p);
  }
  if (p.starts_with(kShownStyleFolder)) return std::nullopt;
  if (auto ahead = decoded_ahead_.find(path); ahead != decoded_ahead_.end()) {
    std::optional<std::string> text = ahead->second.get();
    decoded_ahead_.erase(ahead);
    return text;
  }
  return embedded_file(path);
}

gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  GtkShell* self = w->shell;
  // Only our own top-level pages may call; anything else gets a refusal
  // (never a NULL reply, which would crash the web process bridge).
  const char* uri = w->view ? webkit_web_view_get_uri(WEBKIT_WEB_VIEW(w->view)) : nullptr;
  if (!is_own_page(uri) || !jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return TRUE;
  }
  Result<Json> parsed = [&] {
    TraceTimer timer("message-parse", 5);
    gchar* text = jsc_value_to_string(value);
    // One nesting limit for every JSON that enters: nothing deeper is ever
    // copied or walked (those recursions would exhaust the stack).
    Result<Json> json = parse_json_text(text ? text : "");
    g_free(text);
    return json;
  }();
  if (!parsed) {
    webkit_script_message_reply_return_error_message(reply, parsed.error().c_str());
    return TRUE;
  }
  Json& msg = *parsed;
  if (!msg.is_object() || !msg.contains("token") || msg["token"] != self->token_ || !msg.contains("cmd") ||
      !msg["cmd"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return TRUE;
  }
  const std::string cmd = msg["cmd"].get<std::string>();
  if (cmd == kCoverCommand) {
    self->cover_call(w, msg.contains("args") ? msg["args"] : Json::object(), reply, jsc_value_get_context(value));
    return TRUE;
  }
  // Long texts the page handed over beforehand, named by their keys; those
  // the command reads where they lie stay there.
  GivenArgs given_args;
  Status given = put_given_texts(self->handoff_, w->label, msg, given_args,
                                 [&](const std::string& name) { return self->takes_view(cmd, name); });
  if (!given) {
    webkit_script_message_reply_return_error_message(reply, utf8_lossy(given.error()).c_str());
    return TRUE;
  }
  static const Json no_args = Json::object();
  const Json& args = msg.contains("args") ? msg["args"] : no_args;
  const bool handoff = msg.contains("handoff") && msg["handoff"] == true;
  JSCContext* jctx = jsc_value_get_context(value);
  webkit_script_message_reply_ref(reply);
  if (self->runs_off_main_thread(cmd)) {
    // A long command (an EPS conversion) runs on a worker so the window
    // keeps painting and taking input; the answer goes back on the main
    // loop, where WebKit objects may be used.
    auto* job = new BackgroundCall{self, w->label, cmd, args, reply, JSC_CONTEXT(g_object_ref(jctx)), {}, handoff,
                                   std::move(given_args)};
    std::thread([job] {
      job->result.emplace(job->shell->serve_page_call(job->label, job->cmd, job->args,
                                                      job->given.views.empty() ? nullptr : &job->given.views));
      g_idle_add(
          [](gpointer p) -> gboolean {
            std::unique_ptr<BackgroundCall> j(static_cast<BackgroundCall*>(p));
            j->shell->send_reply(j->reply, j->context, *j->result, j->label, j->handoff);
            g_object_unref(j->context);
            return G_SOURCE_REMOVE;
          },
          job);
    }).detach();
    return TRUE;
  }
  // The reply object must outlive a command that closes this very window.
  self->send_reply(reply, jctx,
                   self->serve_page_call(w->label, cmd, args, given_args.views.empty() ? nullptr : &given_args.views),
                   w->label, handoff);
  return TRUE;
}

// A text answer as the array of its pieces (text_pieces.h), which the page
// interface joins: a file's text neither goes through JSON on both sides
// nor is widened whole. Null for a short text, which goes as JSON (an array
// costs the engines more to pass than quoting a few words), and for text
// that is not UTF-8, which goes as JSON with its bad bytes replaced.
JSCValue* GtkShell::text_reply(JSCContext* jctx, const std::string& text) {
  if (text.size() < kMinAsciiPiece) return nullptr;
  auto pieces = text_pieces(text);
  if (!pieces) return nullptr;
  GPtrArray* items = g_ptr_array_new_with_free_func(g_object_unref);
  for (const TextPiece& p : *pieces) {
    GBytes* bytes = g_bytes_new_static(text.data() + p.offset, p.size);  // copied by the engine
    g_ptr_array_add(items, jsc_value_new_string_from_bytes(jctx, bytes));
    g_bytes_unref(bytes);
  }
  JSCValue* v = jsc_value_new_array_from_garray(jctx, items);
  g_ptr_array_unref(items);
  return v;
}

// A long text answer held for the page's web extension (text_handoff.h): the
// reply is { handoff: key }, which no JSON answer can be (those come as a
// string). Null when it cannot be held; the text then goes as a reply.
JSCValue* GtkShell::handoff_reply(JSCContext* jctx, const std::string& label, const std::string& text) {
  if (text.size() < kMinHandoffText || !windows_.count(label)) return nullptr;
  auto key = handoff_.hold(label, text);
  if (!key) return nullptr;
  trace_line("text-handoff " + label + " " + std::to_string(text.size()));
  JSCValue* v = jsc_value_new_object(jctx, nullptr, nullptr);
  JSCValue* k = jsc_value_new_string(jctx, key->c_str());
  jsc_value_object_set_property(v, "handoff", k);
  g_object_unref(k);
  return v;
}

void GtkShell::cover_call(GtkWin* w, const Json& args, WebKitScriptMessageReply* reply, JSCContext* jctx) {
  const Json* text = args.is_object() && args.contains("text") ? &args["text"] : nullptr;
  if (!w->cover || !text || !(text->is_string() || text->is_null())) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return;
  }
  if (text->is_null()) {
    cover_gone(w);
  } else {
    const bool now = args.contains("now") && args["now"] == true;
    trace_line("cover-asked " + w->label + (now ? " now" : ""));
    w->cover->show(text->get<std::string>(), now);
  }
  send_reply(webkit_script_message_reply_ref(reply), jctx, Json(nullptr), w->label, false);
}

// The extension taking a held text for the page of this window.
gboolean GtkShell::on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (std::strcmp(webkit_user_message_get_name(message), handoff::kGiveStreamMessage) == 0) {
    GtkShell* shell = w->shell;
    if (!receive_given_stream(shell->handoff_, w->label, is_own_page(webkit_web_view_get_uri(view)), message,
                              [shell](const std::string& label) { return shell->windows_.count(label) > 0; }))
      webkit_user_message_send_reply(message,
                                     webkit_user_message_new(handoff::kRefusedMessage, g_variant_new_string("refused")));
    return TRUE;
  }
  if (std::strcmp(webkit_user_message_get_name(message), handoff::kGiveMessage) == 0) {
    webkit_user_message_send_reply(
        message, answer_give(w->shell->handoff_, w->label, is_own_page(webkit_web_view_get_uri(view)), message));
    return TRUE;
  }
  if (std::strcmp(webkit_user_message_get_name(message), handoff::kTakeMessage) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  Result<HandedText> taken = fail("refused");
  if (is_own_page(webkit_web_view_get_uri(view)) && params && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING))
    taken = w->shell->handoff_.take(w->label, g_variant_get_string(params, nullptr));
  WebKitUserMessage* answer;
  if (taken) {
    GVariantBuilder pieces;
    g_variant_builder_init(&pieces, G_VARIANT_TYPE("a(tt)"));
    for (const TextPiece& p : taken->pieces) g_variant_builder_add(&pieces, "(tt)", guint64(p.offset), guint64(p.size));
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&taken->fd, 1);  // the list owns the file now
    answer = webkit_user_message_new_with_fd_list(
        handoff::kTextMessage, g_variant_new("(ta(tt))", guint64(taken->size), &pieces), fds);
    g_object_unref(fds);
  } else {
    answer = webkit_user_message_new(handoff::kRefusedMessage, g_variant_new_string(taken.error().c_str()));
  }
  webkit_user_message_send_reply(message, answer);
  return TRUE;
}

// Answers a page call and drops the reference taken when it arrived.
void GtkShell::send_reply(WebKitScriptMessageReply* reply, JSCContext* jctx, const Result<Json>& result,
                          const std::string& label, bool handoff) {
  if (result) {
    JSCValue* v = nullptr;
    if (result->is_string()) {
      const std::string& text = result->get_ref<const std::string&>();
      if (handoff) v = handoff_reply(jctx, label, text);
      if (!v) v = text_reply(jctx, text);
    }
    if (!v) {
      std::string out = json_text(*result);  // never throws on bytes that are not UTF-8
      GBytes* bytes = g_bytes_new_static(out.data(), out.size());
      v = jsc_value_new_string_from_bytes(jctx, bytes);
      g_bytes_unref(bytes);
    }
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  } else {
    webkit_script_message_reply_return_error_message(reply, utf8_lossy(result.error()).c_str());
  }
  webkit_script_message_reply_unref(reply);
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A second look at the window's own document, whatever led to it.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* doc_uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response) ||
        main_document_allowed(doc_uri ? doc_uri : ""))
      return FALSE;
    webkit_policy_decision_ignore(decision);
    trace_line("navigation-blocked " + w->label + " " + std::string(doc_uri ? doc_uri : ""));
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri_c = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = uri_c ? uri_c : "";
  bool user_link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                   type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  bool loading = webkit_web_view_is_loading(WEBKIT_WEB_VIEW(w->view));
  Navigation verdict = navigation_verdict(uri, loading, user_link);
  if (verdict == Navigation::Allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  // Anything else stays out of the program's windows; a link the user
  // followed opens in the desktop's browser or mail program.
  webkit_policy_decision_ignore(decision);
  if (verdict == Navigation::OpenOutside) {
    auto st = w->shell->open_uri(uri);
    (void)st;
  }
  trace_line("navigation-blocked " + w->label + " " + uri);
  return TRUE;
}

GtkWidget* GtkShell::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  auto st = w->shell->request_close(w->label);
  (void)st;
  return TRUE;  // the window goes only through destroy()
}

void GtkShell::on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  w->shell->window_gone(w->label);
}

void GtkShell::window_gone(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  std::unique_ptr<GtkWin> keep = std::move(it->second);
  windows_.erase(it);
  listeners_.erase(label);
  handoff_.drop_window(label);
  trace_line("window-destroyed " + label);
  if (on_window_event) {
    on_window_event(label, WindowEvent::Destroyed);
  } else if (label == config_.main_window.label) {
    quit(0);
  }
}

// GTK's own order tries the menu's accelerators before the focused widget.
// The web view hands keys to its page one after another and answers at
// once, so an accelerator would overtake the keys a busy page has not taken
// yet: Ctrl+S right after typing would save without the last characters
// and end the field they were meant for. Here the web view gets every key
// first, in the order typed; the page handles the keys it knows (save,
// open, new) itself, and WebKit sends back the ones it leaves alone, which
// then reach the accelerators, mnemonics and F10 as before.
gboolean GtkShell::on_key_press(GtkWidget* window, GdkEventKey* event, gpointer) {
  GtkWindow* win = GTK_WINDOW(window);
  if (!gtk_window_propagate_key_event(win, event) && !gtk_window_activate_key(win, event)) {
    gtk_bindings_activate_event(G_OBJECT(window), event);
  }
  // Always handled: GTK's default would offer the key to the web view a
  // second time.
  return TRUE;
}

gboolean GtkShell::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (w->shell->on_window_event) w->shell->on_window_event(w->label, WindowEvent::Focused);
  return FALSE;
}

gboolean GtkShell::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  if (w->shell->on_window_event) w->shell->on_window_event(w->label, WindowEvent::Unfocused);
  return FALSE;
}

Status GtkShell::create_window_impl(const WindowSpec& spec) {
  if (windows_.count(spec.label)) return fail("window exists: " + spec.label);
  auto w = std::make_unique<GtkWin>();
  w->label = spec.label;
  w->shell = this;
  // The view first and its page's load asked at once: the load starts the
  // web process, whose start is the longest step before the page runs,
  // and the window around the view is built meanwhile.
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "zvx", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::zvx", G_CALLBACK(&GtkShell::on_script_message),
                   w.get());
  // The web extension's take function is kept here and removed from the
  // window before any page script runs; calls say whether it is there, so
  // the shell hands long texts over only to a page that can take them.
  std::string transport = std::string(
      "(function () {"
      "  var take = window.") + handoff::kTakeFunction + ";"
      "  if (typeof take === 'function') { try { delete window." + handoff::kTakeFunction + "; } catch (e) {} }"
      "  else take = null;"
      "  var give = window." + handoff::kGiveFunction + ";"
      "  if (typeof give === 'function') { try { delete window." + handoff::kGiveFunction + "; } catch (e) {} }"
      "  else give = null;"
      "  return {"
      "    post: function (m) {"
      "      if (take) m.handoff = true;"
      "      return window.webkit.messageHandlers.zvx.postMessage(JSON.stringify(m));"
      "    },"
      "    take: take && function (key) { return new Promise(function (ok, no) { take(key, ok, no); }); },"
      "    give: give && function (text, target) {"
      "      return new Promise(function (ok, no) { give(text, ok, no, target || ''); });"
      "    },"
      "    giveMin: " + std::to_string(handoff::kMinGiveText) + ","
      "    cover: true,"
      "    start: function () {}"
      "  };"
      "})()";
  std::string source = page_interface_script(transport, spec.label, token_);
  std::string allow = std::string(kPageScheme) + "://" + kPageHost + "/*";
  const gchar* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);

  // Every view of this process shares one settings object and, after the
  // first, the first one's web process: the file-drop window's page alone
  // would otherwise cost a web process of its own (about 100 MiB) for a
  // page that holds one listener. Related views must agree on the settings
  // that the web process fixes when it starts (the compositing mode).
  GtkWin* first = windows_.empty() ? nullptr : windows_.begin()->second.get();
  if (auto main = windows_.find(config_.main_window.label); main != windows_.end()) first = main->second.get();
  if (first)
    w->view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, "settings", view_settings(),
                                      "related-view", WEBKIT_WEB_VIEW(first->view), nullptr));
  else
    w->view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, "settings", view_settings(),
                                      "web-context", webkit_web_context_get_default(), nullptr));
  g_object_unref(ucm);
  if (spec.min_width > 0 || spec.min_height > 0) gtk_widget_set_size_request(w->view, spec.min_width, spec.min_height);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), w.get());
  g_signal_connect(w->view, "create", G_CALLBACK(&GtkShell::on_create), w.get());
  g_signal_connect(w->view, "user-message-received", G_CALLBACK(&GtkShell::on_user_message), w.get());
  if (tracing() && spec.label == config_.main_window.label && !main_ready_) {
    // The start-up benchmark's marks: the main page's load asked of the web
    // process, and its first bytes in the web view.
    g_signal_connect(w->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_STARTED) startup_mark("load-started");
                       if (event == WEBKIT_LOAD_COMMITTED) startup_mark("load-committed");
                     }),
                     nullptr);
  }
  watch_prints(WEBKIT_WEB_VIEW(w->view), [this, label = spec.label] { return print_page(label); });
  if (spec.transparent) {
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(w->view), &clear);
  } else {
    // The page's canvas colour: until the page first paints, the window
    // shows the application's colours instead of a white sheet.
    GdkRGBA canvas = {0xec / 255.0, 0xef / 255.0, 0xf1 / 255.0, 1};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(w->view), &canvas);
  }
  if (spec.file_drop) {
    // Our handlers run before the web view's own and end each signal, so
    // the page learns the files' paths (which a DOM drop never tells it).
    gtk_drag_dest_set(w->view, GtkDestDefaults(0), nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(w->view);
    g_signal_connect(w->view, "drag-motion", G_CALLBACK(&GtkShell::on_drag_motion), w.get());
    g_signal_connect(w->view, "drag-leave", G_CALLBACK(&GtkShell::on_drag_leave), w.get());
    g_signal_connect(w->view, "drag-drop", G_CALLBACK(&GtkShell::on_drag_drop), w.get());
    g_signal_connect(w->view, "drag-data-received", G_CALLBACK(&GtkShell::on_drag_data), w.get());
  } else if (spec.label == config_.main_window.label) {
    // Files dragged from a file manager reach the page by the file-drop
    // window's road; every other drag stays the web view's.
    attach_file_drop_target(w->view, [this, label = spec.label](FileDragStep step, const std::vector<std::string>& paths) {
      file_drag_step(label, step, paths);
    });
  }

  // The page's work never leaves the window covered: a page that goes (a
  // reload, a crashed web process) takes its cover with it.
  w->cover = std::make_unique<BusyCover>(w->view, [label = spec.label] { trace_line("cover-drawn " + label); });
  g_signal_connect(w->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* win = static_cast<GtkWin*>(data);
                     if (event == WEBKIT_LOAD_STARTED) win->shell->cover_gone(win);
                   }),
                   w.get());
  g_signal_connect(w->view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                     auto* win = static_cast<GtkWin*>(data);
                     win->shell->cover_gone(win);
                   }),
                   w.get());
  // The file-drop window's page shares the main page's web process: loaded
  // now it would take that process's time while the main page starts, and
  // nothing can be dropped before the main page is ready.
  if (spec.file_drop && spec.label != config_.main_window.label && !main_ready_)
    deferred_pages_.emplace_back(spec.label, page_url(spec.page));
  else {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(w->view), page_url(spec.page).c_str());
    no_gl_.reset();  // read as the load started the web process
    if (spec.label == config_.main_window.label && !main_ready_) startup_mark("load-asked");
  }
  // The window is built while the web process starts.
  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w->window), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), spec.width, spec.height);
  gtk_window_set_decorated(GTK_WINDOW(w->window), spec.decorated);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w->window), spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(w->window), spec.skip_taskbar);
  gtk_window_set_keep_above(GTK_WINDOW(w->window), spec.always_on_top);
  // Not activated when it appears, but still able to take keys after a click.
  gtk_window_set_focus_on_map(GTK_WINDOW(w->window), spec.focus);
  gtk_window_set_resizable(GTK_WINDOW(w->window), spec.resizable);
  if (spec.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(w->window);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(w->window, rgba);
    gtk_widget_set_app_paintable(w->window, TRUE);
  }
  // Placed before it is first mapped, so it never shows anywhere else.
  if (spec.positioned) gtk_window_move(GTK_WINDOW(w->window), spec.x, spec.y);

  // The window icon, from the configuration's RGBA pixels.
  if (!config_.icon_rgba.empty()) {
    GBytes* px = g_bytes_new(config_.icon_rgba.data(), config_.icon_rgba.size());
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(px, GDK_COLORSPACE_RGB, TRUE, 8, config_.icon_size,
                                                config_.icon_size, config_.icon_size * 4);
    gtk_window_set_icon(GTK_WINDOW(w->window), icon);
    g_object_unref(icon);
    g_bytes_unref(px);
  }

  w->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(w->box), w->cover->overlay(), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(w->window), w->box);

  g_signal_connect(w->window, "delete-event", G_CALLBACK(&GtkShell::on_delete), w.get());
  g_signal_connect(w->window, "destroy", G_CALLBACK(&GtkShell::on_destroy), w.get());
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(&GtkShell::on_focus_in), w.get());
  g_signal_connect(w->window, "focus-out-event", G_CALLBACK(&GtkShell::on_focus_out), w.get());
  g_signal_connect(w->window, "key-press-event", G_CALLBACK(&GtkShell::on_key_press), nullptr);

  gtk_widget_show(w->view);
  gtk_widget_show(w->box);
  GtkWin* raw = w.get();
  windows_[spec.label] = std::move(w);
  if (spec.visible) return show_impl(raw->label, true);
  return ok_status();
}

Result<WindowGeometry> GtkShell::geometry_impl(const std::string& label) const {
  GtkWin* w = find(label);
  if (!w) return fail(kNoWindow);
  WindowGeometry g;
  int s = gtk_widget_get_scale_factor(w->window);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
  gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
  g.x = x * s;
  g.y = y * s;
  g.width = width * s;
  int bar = menubar_height(w);
  g.height = (height - bar) * s;
  g.outer_width = width * s;
  g.outer_height = height * s;
  g.inner_x = g.x;
  g.inner_y = g.y + bar * s;
  GdkWindow* gw = gtk_widget_get_window(w->window);
  g.maximized = gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_MAXIMIZED);
  if (gw && gtk_widget_get_mapped(w->window)) {
    // Once mapped the window manager's frame is known: the outer rectangle
    // is the frame's, the inner one starts below the menu bar.
    GdkRectangle frame;
    gdk_window_get_frame_extents(gw, &frame);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gw, &ox, &oy);
    g.x = frame.x * s;
    g.y = frame.y * s;
    g.outer_width = frame.width * s;
    g.outer_height = frame.height * s;
    g.inner_x = ox * s;
    g.inner_y = (oy + bar) * s;
  }
  return g;
}

Result<std::vector<MonitorInfo>> GtkShell::monitors_impl() const {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return fail(kNoWindow);
  std::vector<MonitorInfo> out;
  int n = gdk_display_get_n_monitors(d);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(d, i);
    GdkRectangle geo, work;
    gdk_monitor_get_geometry(m, &geo);
    gdk_monitor_get_workarea(m, &work);
    int s = gdk_monitor_get_scale_factor(m);
    MonitorInfo mi;
    mi.x = geo.x * s;
    mi.y = geo.y * s;
    mi.width = geo.width * s;
    mi.height = geo.height * s;
    mi.work_x = work.x * s;
    mi.work_y = work.y * s;
    mi.work_width = work.width * s;
    mi.work_height = work.height * s;
    mi.scale = s;
    mi.primary = gdk_monitor_is_primary(m);
    if (const char* model = gdk_monitor_get_model(m)) mi.name = model;
    out.push_back(mi);
  }
  return out;
}

Result<WindowState> GtkShell::window_state_impl(const std::string& label) const {
  GtkWin* w = find(label);
  if (!w) return fail(kNoWindow);
  GtkWindow* win = GTK_WINDOW(w->window);
  WindowState st;
  if (const char* t = gtk_window_get_title(win)) st.title = t;
  st.visible = gtk_widget_get_visible(w->window);
  st.focused = gtk_window_is_active(win);
  st.decorated = gtk_window_get_decorated(win);
  st.resizable = gtk_window_get_resizable(win);
  st.closable = gtk_window_get_deletable(win);
  st.enabled = gtk_widget_get_sensitive(w->window);
  st.maximizable = st.resizable;
  st.scale = gtk_widget_get_scale_factor(w->window);
  if (GdkWindow* gw = gtk_widget_get_window(w->window)) {
    GdkWindowState flags = gdk_window_get_state(gw);
    st.minimized = flags & GDK_WINDOW_STATE_ICONIFIED;
    st.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
    st.always_on_top = flags & GDK_WINDOW_STATE_ABOVE;
    st.native_id = x11_window_id(gw);
  }
  // The desktop's choice of a dark variant, or a theme named dark.
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  st.dark = prefer_dark || (theme && g_str_has_suffix(theme, "-dark")) || (theme && g_str_has_suffix(theme, ":dark"));
  g_free(theme);
  return st;
}

Result<std::pair<int, int>> GtkShell::cursor_impl() const {
  GdkDisplay* d = gdk_display_get_default();
  GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return fail(kNoWindow);
  int x = 0, y = 0;
  GdkScreen* screen = nullptr;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y);
  int s = m ? gdk_monitor_get_scale_factor(m) : 1;
  return std::make_pair(x * s, y * s);
}

void GtkShell::on_menu_item(GtkMenuItem* item, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "zvx-menu-id"));
  if (!id) return;
  trace_line(std::string("menu ") + id);
  if (self->on_menu) self->on_menu(id);
}

Status GtkShell::menu_impl(const std::string& label, const std::vector<MenuItemSpec>& menu) {
  GtkWin* w = find(label);
  if (!w) return fail(kNoWindow);
  if (w->menubar) gtk_widget_destroy(w->menubar);
  if (!w->accel) {
    w->accel = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(w->window), w->accel);
  }
  w->menubar = gtk_menu_bar_new();
  std::function<void(GtkWidget*, const std::vector<MenuItemSpec>&)> fill = [&](GtkWidget* shell,
                                                                               const std::vector<MenuItemSpec>& items) {
    for (const auto& it : items) {
      if (it.separator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), gtk_separator_menu_item_new());
        continue;
      }
      std::string text = it.label;
      std::string keys;
      if (auto tab = text.find('\t'); tab != std::string::npos) {
        keys = text.substr(tab + 1);
        text = text.substr(0, tab);
      }
      GtkWidget* mi = gtk_menu_item_new_with_mnemonic(text.c_str());
      if (!it.children.empty()) {
        GtkWidget* sub = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(sub), w->accel);
        fill(sub, it.children);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(mi), sub);
      } else {
        g_object_set_data_full(G_OBJECT(mi), "zvx-menu-id", g_strdup(it.id.c_str()), g_free);
        g_signal_connect(mi, "activate", G_CALLBACK(&GtkShell::on_menu_item), this);
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(mi));
        guint key = 0;
        GdkModifierType mods = GdkModifierType(0);
        if (!it.accelerator.empty()) gtk_accelerator_parse(it.accelerator.c_str(), &key, &mods);
        if (key) {
          gtk_widget_add_accelerator(mi, "activate", w->accel, key, mods, GTK_ACCEL_VISIBLE);
        } else if (!keys.empty() && GTK_IS_ACCEL_LABEL(child)) {
          // Display-only key text: shown beside the label, bound to nothing.
          gtk_label_set_text(GTK_LABEL(child), (text + "    " + keys).c_str());
          gtk_label_set_use_underline(GTK_LABEL(child), TRUE);
        }
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(shell), mi);
    }
  };
  fill(w->menubar, menu);
  gtk_box_pack_start(GTK_BOX(w->box), w->menubar, FALSE, FALSE, 0);
  gtk_widget_show_all(w->menubar);
  return ok_status();
}

gboolean GtkShell::on_drag_motion(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time,
                                  gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  cancel_leave(w);
  int s = gtk_widget_get_scale_factor(widget);
  w->drag_x = x * s;
  w->drag_y = y * s;
  gdk_drag_status(ctx, GDK_ACTION_COPY, time);
  if (!w->dragging && !w->drop_pending) {
    // The paths come with the data; the enter goes out when they arrive.
    w->dragging = true;
    w->drag_paths.clear();
    GdkAtom target = gtk_drag_dest_find_target(widget, ctx, nullptr);
    if (target != GDK_NONE) gtk_drag_get_data(widget, ctx, target, time);
    else w->shell->drop_event(w, DropPhase::Enter);
  } else {
    w->shell->drop_event(w, DropPhase::Over);
  }
  return TRUE;
}

void GtkShell::on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  g_signal_stop_emission_by_name(widget, "drag-leave");
  cancel_leave(w);
  // GTK sends a leave right before each drop; only a leave that no drop
  // follows is a real one.
  w->leave_source = g_timeout_add(50, [](gpointer p) -> gboolean {
    auto* win = static_cast<GtkWin*>(p);
    win->leave_source = 0;
    if (win->dragging && !win->drop_pending) {
      win->dragging = false;
      win->shell->drop_event(win, DropPhase::Leave);
    }
    return G_SOURCE_REMOVE;
  }, w);
}

gboolean GtkShell::on_drag_drop(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  cancel_leave(w);
  int s = gtk_widget_get_scale_factor(widget);
  w->drag_x = x * s;
  w->drag_y = y * s;
  w->drop_pending = true;
  GdkAtom target = gtk_drag_dest_find_target(widget, ctx, nullptr);
  if (target == GDK_NONE) {
    w->drop_pending = false;
    w->dragging = false;
    w->drag_paths.clear();
    w->shell->drop_event(w, DropPhase::Drop);
    gtk_drag_finish(ctx, FALSE, FALSE, time);
    return TRUE;
  }
  gtk_drag_get_data(widget, ctx, target, time);
  return TRUE;
}

void GtkShell::on_drag_data(GtkWidget* widget, GdkDragContext* ctx, gint, gint, GtkSelectionData* sel, guint,
                            guint time, gpointer data) {
  auto* w = static_cast<GtkWin*>(data);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gint len = 0;
  const guchar* bytes = sel ? gtk_selection_data_get_data_with_length(sel, &len) : nullptr;
  std::vector<std::string> paths;
  if (bytes && len > 0)
    paths = paths_of_uri_list(std::string_view(reinterpret_cast<const char*>(bytes), std::size_t(len))).paths;
  w->drag_paths = paths;
  if (w->drop_pending) {
    w->drop_pending = false;
    w->dragging = false;
    gtk_drag_finish(ctx, TRUE, FALSE, time);
    w->shell->drop_event(w, DropPhase::Drop);
    return;
  }
  w->shell->drop_event(w, DropPhase::Enter);
}

// The GNOME session manager protocol: a registered client is asked before
// the session ends (QueryEndSession) and answers with EndSessionResponse;
// a refusal with a reason is shown to the user beside the program's name.
Status GtkShell::end_session_impl() {
  if (session_bus_) return ok_status();
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return fail("no session bus");  // never autolaunch a bus
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    std::string msg = err ? err->message : "no session bus";
    if (err) g_error_free(err);
    return fail(msg);
  }
  const char* startup = g_getenv("DESKTOP_AUTOSTART_ID");
  std::string startup_id = startup ? startup : "";
  GVariant* r = g_dbus_connection_call_sync(
      bus, "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "RegisterClient",
      g_variant_new("(ss)", config_.identifier.c_str(), startup_id.c_str()), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &err);
  if (!r) {
    std::string msg = err ? err->message : "no session manager";
    if (err) g_error_free(err);
    g_object_unref(bus);
    return fail(msg);
  }
  g_unsetenv("DESKTOP_AUTOSTART_ID");  // not for the windows this process starts
  const gchar* path = nullptr;
  g_variant_get(r, "(&o)", &path);
  session_client_ = path;
  g_variant_unref(r);
  session_bus_ = bus;
  g_dbus_connection_signal_subscribe(bus, "org.gnome.SessionManager", "org.gnome.SessionManager.ClientPrivate",
                                     nullptr, session_client_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                     &GtkShell::on_session_signal, this, nullptr);
  return ok_status();
}

void GtkShell::on_session_signal(GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                 GVariant* params, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  std::string name = signal ? signal : "";
  if (name != "QueryEndSession" && name != "EndSession") return;
  guint32 flags = 0;
  if (g_variant_is_of_type(params, G_VARIANT_TYPE("(u)"))) g_variant_get(params, "(u)", &flags);
  bool critical = (flags & 1) != 0;  // GSM_CLIENT_END_SESSION_FLAG_FORCEFUL
  bool ok = true;
  std::string reason;
  if (name == "QueryEndSession" && self->on_end_session) ok = self->on_end_session(critical, &reason);
  trace_line(std::string("end-session ") + name + (ok ? " allow" : " refuse " + reason));
  g_dbus_connection_call(bus, "org.gnome.SessionManager", self->session_client_.c_str(),
                         "org.gnome.SessionManager.ClientPrivate", "EndSessionResponse",
                         g_variant_new("(bs)", ok, reason.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

Result<Json> GtkShell::dialog_impl(const std::string& label, const std::string& kind, const Json& options) {
  GtkWin* w = find(label);
  GtkWindow* parent = w ? GTK_WINDOW(w->window) : nullptr;
  auto opt_text = [&](const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (kind == "message") {
    std::string kind_opt = opt_text("kind");
    std::string buttons = opt_text("buttons");
    bool question = buttons == "OkCancel" || buttons == "YesNo" || opt_text("kind") == "ask";
    GtkWidget* d = gtk_message_dialog_new(
        parent, GTK_DIALOG_MODAL, kind_opt == "error" ? GTK_MESSAGE_ERROR
                                  : kind_opt == "warning" ? GTK_MESSAGE_WARNING
                                  : question              ? GTK_MESSAGE_QUESTION
                                                          : GTK_MESSAGE_INFO,
        question ? (buttons == "YesNo" ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK_CANCEL) : GTK_BUTTONS_OK, "%s",
        opt_text("message").c_str());
    std::string title = opt_text("title");
    gtk_window_set_title(GTK_WINDOW(d), title.empty() ? config_.product_name.c_str() : title.c_str());
    int r = gtk_dialog_run(GTK_DIALOG(d));
    gtk_widget_destroy(d);
    return Json(r == GTK_RESPONSE_OK || r == GTK_RESPONSE_YES);
  }
  bool save = kind == "save";
  bool directory = options.value("directory", false);
  bool multiple = options.value("multiple", false);
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      opt_text("title").empty() ? nullptr : opt_text("title").c_str(), parent,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE
           : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN),
      nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, multiple && !save);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  if (auto it = options.find("filters"); it != options.end() && it->is_array()) {
    for (const auto& f : *it) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.value("name", std::string("")).c_str());
      for (const auto& ext : f.value("extensions", Json::array()))
        if (ext.is_string()) {
          std::string e = ext.get<std::string>();
          if (e == "*") {
            gtk_file_filter_add_pattern(filter, "*");
            continue;
          }
          // Case-insensitive pattern: "html" -> "*.[hH][tT][mM][lL]".
          std::string pattern = "*.";
          for (char c : e)
            pattern += g_ascii_isalpha(c) ? std::string("[") + char(g_ascii_tolower(c)) + char(g_ascii_toupper(c)) + "]"
                                          : std::string(1, c);
          gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
      gtk_file_chooser_add_filter(fc, filter);
    }
  }
  std::string def = opt_text("defaultPath");
  if (!def.empty()) {
    if (save) {
      auto slash = def.find_last_of('/');
      if (slash != std::string::npos) {
        gtk_file_chooser_set_current_folder(fc, def.substr(0, slash == 0 ? 1 : slash).c_str());
        gtk_file_chooser_set_current_name(fc, def.substr(slash + 1).c_str());
      } else {
        gtk_file_chooser_set_current_name(fc, def.c_str());
      }
    } else if (g_file_test(def.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(fc, def.c_str());
    } else {
      gtk_file_chooser_set_filename(fc, def.c_str());
    }
  }
  gint r = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
  Json out = nullptr;
  if (r == GTK_RESPONSE_ACCEPT) {
    if (multiple && !save) {
      out = Json::array();
      GSList* list = gtk_file_chooser_get_filenames(fc);
      for (GSList* l = list; l; l = l->next) {
        out.push_back(static_cast<char*>(l->data));
        g_free(l->data);
      }
      g_slist_free(list);
    } else {
      gchar* name = gtk_file_chooser_get_filename(fc);
      if (name) out = name;
      g_free(name);
    }
  }
  g_object_unref(chooser);
  return out;
}

}  // namespace

Result<std::unique_ptr<Shell>> make_gtk_shell(AppConfig config, int* argc, char*** argv) {
  auto no_gl = std::make_unique<NoGlProbes>();
  if (!gtk_init_check(argc, argv)) return fail("cannot open display");
  std::unique_ptr<Shell> shell = std::make_unique<GtkShell>(std::move(config), std::move(no_gl));
  return shell;
}

}  // namespace zvx

// The entry point of the window module (platform/gtk_loader.h).
extern "C" __attribute__((visibility("default"))) zvx::Result<std::unique_ptr<zvx::Shell>> zvx_make_gtk_shell(
    zvx::AppConfig config, int* argc, char*** argv) {
  return zvx::make_gtk_shell(std::move(config), argc, argv);
}
