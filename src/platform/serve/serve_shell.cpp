// Test page host: the shell's page interface over HTTP on 127.0.0.1.
//
// It serves the embedded page with the same content security policy as the
// editor and answers the page interface's calls through the real router, so
// page tests in a plain browser talk to the real native side. Windows are
// virtual: their state is recorded, and events reach the page through a
// long-poll. Every call and both pages need this run's random token, which
// the page receives in its URL. It is a test back end only; the editor
// binary never contains it.
#include "platform/serve/serve_shell.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <deque>
#include <map>

#include "assets/assets.h"
#include "core/json_text.h"
#include "core/self_exe.h"

namespace zvx {
namespace {

// A page file. The test host shows the style library as it is saved: under
// the shown folder it serves the library file itself.
std::optional<std::string> shown_file(std::string_view path) {
  if (path.starts_with(kShownStyleFolder) && is_style_library(path.substr(kShownStyleFolder.size())))
    path.remove_prefix(kShownStyleFolder.size());
  return embedded_file(path);
}

const char* query_value(GHashTable* query, const char* key) {
  return query ? static_cast<const char*>(g_hash_table_lookup(query, key)) : nullptr;
}

struct VirtualWindow {
  std::string title;
  std::string page;
  bool visible = false;
  WindowGeometry geometry;
  std::deque<Json> events;
  SoupServerMessage* waiting = nullptr;  // a paused long-poll, ref held
  guint timeout = 0;
};

// The test host's clipboard: one store per host process, so that every page
// of the host (the "windows" of a test) shares it as the windows of the
// editor share the desktop's, while tests never touch a real display.
class MemoryClipboard final : public SystemClipboard {
 public:
  Status set_text(const std::string& utf8) override {
    text_ = utf8;
    trace_line("clipboard set " + std::to_string(utf8.size()) + " bytes");
    return ok_status();
  }
  Result<std::optional<std::string>> text() override { return text_; }
  Result<std::optional<std::string>> data(const std::string&) override { return std::optional<std::string>(); }

 private:
  std::optional<std::string> text_;
};

class ServeShell final : public Shell {
 public:
  explicit ServeShell(AppConfig c) : Shell(std::move(c)), token_(random_token()) {}
  ~ServeShell() override {
    if (server_) g_object_unref(server_);
    if (loop_) g_main_loop_unref(loop_);
  }

  Result<std::string> listen(int port) {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, &ServeShell::on_request, this, nullptr);
    GError* err = nullptr;
    if (!soup_server_listen_local(server_, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &err)) {
      std::string msg = err ? err->message : "listen failed";
      if (err) g_error_free(err);
      return fail(msg);
    }
    GSList* uris = soup_server_get_uris(server_);
    int bound = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : port;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    base_ = "http://127.0.0.1:" + std::to_string(bound);
    return base_ + "/index.html?token=" + token_;
  }

 protected:
  Status create_window_impl(const WindowSpec& spec) override {
    auto& w = windows_[spec.label];
    w.title = spec.title;
    w.page = spec.page;
    w.visible = spec.visible;
    w.geometry = {spec.x, spec.y, spec.width, spec.height, false};
    trace_line("window-created " + spec.label);
    return ok_status();
  }
  bool has_window_impl(const std::string& label) const override { return windows_.count(label) > 0; }
  Status show_impl(const std::string& label, bool on) override {
    auto* w = find(label);
    if (!w) return fail(kNoWindow);
    w->visible = on;
    return ok_status();
  }
  Status focus_impl(const std::string& label) override { return find(label) ? ok_status() : fail(kNoWindow); }
  Status set_title_impl(const std::string& label, const std::string& title) override {
    auto* w = find(label);
    if (!w) return fail(kNoWindow);
    w->title = title;
    trace_line("title " + label + " " + title);
    return ok_status();
  }
  Status move_impl(const std::string& label, int x, int y) override {
    auto* w = find(label);
    if (!w) return fail(kNoWindow);
    w->geometry.x = x;
    w->geometry.y = y;
    return ok_status();
  }
  Status resize_impl(const std::string& label, int width, int height) override {
    auto* w = find(label);
    if (!w) return fail(kNoWindow);
    w->geometry.width = width;
    w->geometry.height = height;
    return ok_status();
  }
  Status maximize_impl(const std::string& label) override {
    auto* w = find(label);
    if (!w) return fail(kNoWindow);
    w->geometry.maximized = true;
    return ok_status();
  }
  Status always_on_top_impl(const std::string& label, bool) override {
    return find(label) ? ok_status() : fail(kNoWindow);
  }
  Result<WindowGeometry> geometry_impl(const std::string& label) const override {
    auto it = windows_.find(label);
    if (it == windows_.end()) return fail(kNoWindow);
    // A virtual window has no frame: its outer and inner rectangles agree.
    WindowGeometry g = it->second.geometry;
    g.outer_width = g.width;
    g.outer_height = g.height;
    g.inner_x = g.x;
    g.inner_y = g.y;
    return g;
  }
  Result<std::vector<MonitorInfo>> monitors_impl() const override {
    MonitorInfo m;
    m.width = m.work_width = 1920;
    m.height = m.work_height = 1080;
    m.primary = true;
    return std::vector<MonitorInfo>{m};
  }
  Result<WindowState> window_state_impl(const std::string& label) const override {
    auto it = windows_.find(label);
    if (it == windows_.end()) return fail(kNoWindow);
    WindowState st;
    st.title = it->second.title;
    st.visible = it->second.visible;
    return st;
  }
  std::vector<std::string> window_labels_impl() const override {
    std::vector<std::string> out;
    for (const auto& [label, w] : windows_) out.push_back(label);
    return out;
  }
  Status unmaximize_impl(const std::string& label) override {
    auto* w = find(label);
    if (!w) return fail(kNoWindow);
    w->geometry.maximized = false;
    return ok_status();
  }
  Result<std::pair<int, int>> cursor_impl() const override { return std::make_pair(0, 0); }
  Status destroy_impl(const std::string& label) override {
    auto it = windows_.find(label);
    if (it == windows_.end()) return fail(kNoWindow);
    finish_poll(it->second, 410, Json::array());
    windows_.erase(it);
    listeners_.erase(label);
    trace_line("window-destroyed " + label);
    if (on_window_event) on_window_event(label, WindowEvent::Destroyed);
    return ok_status();
  }
  Status devtools_impl(const std::string& label) override { return find(label) ? ok_status() : fail(kNoWindow); }
  Status menu_impl(const std::string& label, const std::vector<MenuItemSpec>&) override {
    return find(label) ? ok_status() : fail(kNoWindow);
  }
  Status emit_impl(const std::string& label, const std::string& event, const Json& payload) override {
    auto* w = find(label);
    if (!w) return fail(kNoWindow);
    w->events.push_back(Json{{"event", event}, {"payload", payload}});
    trace_line("event " + label + " " + event + " " + json_text(payload));
    flush_events(*w);
    return ok_status();
  }
  Status open_uri_impl(const std::string& uri) override {
    trace_line("open-uri " + uri);  // recorded, never launched in tests
    return ok_status();
  }
  // A further window is the editor beside this host (its own executable is
  // no editor); ZVX_SERVE_WINDOW_PROGRAM names another program for tests.
  Result<std::string> window_program_impl() const override {
    const char* named = g_getenv("ZVX_SERVE_WINDOW_PROGRAM");
    std::string program;
    if (named && *named) {
      program = named;
    } else {
      program = self_exe_dir() + "/zentrivox";
    }
    if (!g_file_test(program.c_str(), G_FILE_TEST_IS_EXECUTABLE) || g_file_test(program.c_str(), G_FILE_TEST_IS_DIR))
      return fail("エディター本体が見つかりません: " + program);
    return program;
  }
  Result<bool> ask_impl(const std::string&, const std::string&, const std::string& text) override {
    trace_line("ask " + text);
    Json a = next_answer();
    return a.is_boolean() && a.get<bool>();
  }
  Result<Json> dialog_impl(const std::string&, const std::string& kind, const Json& options) override {
    trace_line("dialog " + kind + " " + json_text(options));
    return next_answer();
  }
  int run_impl() override {
    loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop_);
    return exit_code_;
  }
  void quit_impl(int code) override {
    exit_code_ = code;
    if (loop_) g_main_loop_quit(loop_);
  }
  SystemClipboard* clipboard_impl() override { return &clipboard_; }

 private:
  MemoryClipboard clipboard_;
  VirtualWindow* find(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : &it->second;
  }

  // Answers queued by a test for the next dialogs (null when none is queued:
  // the user cancelled).
  Json next_answer() {
    if (answers_.empty()) return nullptr;
    Json a = answers_.front();
    answers_.pop_front();
    return a;
  }

  static void respond_json(SoupServerMessage* msg, int status, const Json& body) {
    std::string text = json_text(body);  // replies never fail on bytes that are not UTF-8
    soup_server_message_set_status(msg, status, nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control", "no-store");
    soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, text.data(), text.size());
  }

  void finish_poll(VirtualWindow& w, int status, const Json& body) {
    if (!w.waiting) return;
    if (w.timeout) g_source_remove(w.timeout);
    w.timeout = 0;
    SoupServerMessage* msg = w.waiting;
    w.waiting = nullptr;
    respond_json(msg, status, body);
    soup_server_message_unpause(msg);
    g_object_unref(msg);
  }

  void flush_events(VirtualWindow& w) {
    if (!w.waiting || w.events.empty()) return;
    Json list = Json::array();
    while (!w.events.empty()) {
      list.push_back(w.events.front());
      w.events.pop_front();
    }
    finish_poll(w, 200, list);
  }

  std::string interface_script(const std::string& label) const {
    std::string q = "?token=" + token_ + "&window=" + label;
    std::string transport =
        "{ post: function (m) {"
        "    return fetch('/__shell__/invoke" + q + "', { method: 'POST',"
        "      headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(m) })"
        "      .then(function (r) { return r.json(); })"
        "      .then(function (j) { if (!j.ok) throw new Error(j.error); return JSON.stringify(j.value); });"
        "  },"
        "  start: function (dispatch) {"
        "    function poll() {"
        "      fetch('/__shell__/events" + q + "').then(function (r) {"
        "        if (r.status === 410) return null;"
        "        return r.json().then(function (list) {"
        "          list.forEach(function (e) { dispatch(e.event, e.payload); });"
        "          poll();"
        "        });"
        "      }).catch(function () { setTimeout(poll, 500); });"
        "    }"
        "    poll();"
        "  } }";
    return page_interface_script(transport, label, token_);
  }

  static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
    static_cast<ServeShell*>(data)->handle(msg, path ? path : "/", query);
  }

  // Only this host's own pages may talk to it: a request naming another
  // host (a name rebound to 127.0.0.1) or coming from a page of another
  // origin is refused before anything else, and calls carry their JSON as
  // such (a page elsewhere can post plain text without asking first).
  bool foreign_request(SoupServerMessage* msg) const {
    SoupMessageHeaders* h = soup_server_message_get_request_headers(msg);
    const char* host = soup_message_headers_get_one(h, "Host");
    const char* origin = soup_message_headers_get_one(h, "Origin");
    std::string own = base_.substr(std::string("http://").size());
    return !host || own != host || (origin && base_ != origin);
  }

  static bool json_body(SoupServerMessage* msg) {
    const char* type =
        soup_message_headers_get_content_type(soup_server_message_get_request_headers(msg), nullptr);
    return type && g_ascii_strcasecmp(type, "application/json") == 0;
  }

  void handle(SoupServerMessage* msg, std::string path, GHashTable* query) {
    if (foreign_request(msg)) return respond_json(msg, 403, Json{{"ok", false}, {"error", "forbidden"}});
    const char* token = query_value(query, "token");
    bool authorised = token && token_ == token;
    const char* win = query_value(query, "window");
    std::string label = win ? win : "main";

    if (path.rfind("/__shell__/", 0) == 0) {
      if (!authorised) return respond_json(msg, 403, Json{{"ok", false}, {"error", "forbidden"}});
      bool reads_body = path == "/__shell__/invoke" || path == "/__shell__/answers" || path == "/__shell__/emit";
      if (reads_body && !json_body(msg))
        return respond_json(msg, 415, Json{{"ok", false}, {"error", "application/json expected"}});
      if (path == "/__shell__/interface.js") {
        std::string js = interface_script(label);
        soup_server_message_set_status(msg, 200, nullptr);
        soup_server_message_set_response(msg, "text/javascript; charset=utf-8", SOUP_MEMORY_COPY, js.data(),
                                         js.size());
        return;
      }
      if (path == "/__shell__/invoke") return handle_invoke(msg, label);
      if (path == "/__shell__/events") return handle_poll(msg, label);
      if (path == "/__shell__/answers") {
        // A test queues the answers of the next native dialogs.
        Json body = request_json(msg);
        if (body.is_array())
          for (auto& a : body) answers_.push_back(a);
        return respond_json(msg, 200, Json{{"ok", true}});
      }
      if (path == "/__shell__/emit") {
        // A test plays the native side: an event to a window's page.
        Json body = request_json(msg);
        auto st = emit(body.value("window", std::string("main")), body.value("event", std::string()),
                       body.contains("payload") ? body["payload"] : Json(nullptr));
        return respond_json(msg, st ? 200 : 404, Json{{"ok", bool(st)}});
      }
      if (path == "/__shell__/windows") {
        Json out = Json::object();
        for (const auto& [l, w] : windows_)
          out[l] = Json{{"title", w.title}, {"visible", w.visible}, {"page", w.page}};
        return respond_json(msg, 200, out);
      }
      if (path == "/__shell__/close") {
        auto st = request_close(label);
        return respond_json(msg, st ? 200 : 404, Json{{"ok", bool(st)}});
      }
      return respond_json(msg, 404, Json{{"ok", false}, {"error", "not found"}});
    }

    if (path == kStartAnswersPath && authorised) {
      // The start's answers, as the editor serves them to its main page.
      std::vector<std::string> paths;
      for (const EmbeddedFile& f : embedded_files()) paths.emplace_back(f.path);
      std::string js = start_answers_script(label, [](const std::string& p) { return shown_file(p); }, paths);
      auto headers = soup_server_message_get_response_headers(msg);
      soup_message_headers_replace(headers, "Cache-Control", "no-store");
      soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
      soup_server_message_set_status(msg, 200, nullptr);
      soup_server_message_set_response(msg, "text/javascript; charset=utf-8", SOUP_MEMORY_COPY, js.data(), js.size());
      return;
    }
    if (path == "/") path = "/index.html";
    bool is_page = path == "/index.html" || path == "/drop.html";
    if (is_page && !authorised) {
      soup_server_message_set_status(msg, 403, nullptr);
      return;
    }
    auto body = shown_file(path);
    if (!body) {
      soup_server_message_set_status(msg, 404, nullptr);
      return;
    }
    if (is_page) {
      std::string page_label = path == "/drop.html" ? "filedrop" : label;
      if (!windows_.count(page_label)) {
        WindowSpec spec;
        spec.label = page_label;
        spec.page = path;
        spec.title = config().product_name;
        spec.visible = true;
        auto st = create_window(spec);
        (void)st;
      }
      // The page interface comes first, as the editor's user script does.
      std::string tag = "<script src=\"/__shell__/interface.js?token=" + token_ + "&amp;window=" + page_label +
                        "\"></script>";
      auto head = body->find("<head>");
      if (head != std::string::npos) body->insert(head + 6, tag);
      else body->insert(0, tag);
      // The start's answers are this window's: asked with its token.
      const std::string answers = "src=\"start-answers.js\"";
      if (auto at = body->find(answers); at != std::string::npos)
        body->replace(at, answers.size(),
                      "src=\"start-answers.js?token=" + token_ + "&amp;window=" + page_label + "\"");
    }
    auto headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(headers, "Content-Security-Policy", config().csp.c_str());
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    // The page's address carries the token: it never leaves with a request elsewhere.
    soup_message_headers_replace(headers, "Referrer-Policy", "same-origin");
    soup_server_message_set_status(msg, 200, nullptr);
    std::string mime = mime_type_for(path);
    soup_server_message_set_response(msg, mime.c_str(), SOUP_MEMORY_COPY, body->data(), body->size());
  }

  // One nesting limit for every JSON that enters, before anything copies
  // the value (the copies recurse and a deep value exhausts the stack).
  static Result<Json> parse_request(SoupServerMessage* msg) {
    SoupMessageBody* b = soup_server_message_get_request_body(msg);
    GBytes* bytes = soup_message_body_flatten(b);
    gsize n = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &n));
    Result<Json> j = parse_json_text(std::string_view(data ? data : "", n));
    g_bytes_unref(bytes);
    return j;
  }

  static Json request_json(SoupServerMessage* msg) {
    Result<Json> j = parse_request(msg);
    return j ? std::move(*j) : Json(Json::value_t::discarded);
  }

  void handle_invoke(SoupServerMessage* msg, const std::string& label) {
    Result<Json> parsed = parse_request(msg);
    if (!parsed) return respond_json(msg, 400, Json{{"ok", false}, {"error", parsed.error()}});
    const Json& m = *parsed;
    if (!m.is_object() || !m.contains("cmd") || !m["cmd"].is_string() || m.value("token", std::string()) != token_)
      return respond_json(msg, 400, Json{{"ok", false}, {"error", "refused"}});
    if (!windows_.count(label)) return respond_json(msg, 200, Json{{"ok", false}, {"error", kNoWindow}});
    static const Json no_args = Json::object();
    const Json& args = m.contains("args") ? m["args"] : no_args;
    auto r = serve_page_call(label, m["cmd"].get<std::string>(), args);
    if (r) return respond_json(msg, 200, Json{{"ok", true}, {"value", *r}});
    respond_json(msg, 200, Json{{"ok", false}, {"error", r.error()}});
  }

  void handle_poll(SoupServerMessage* msg, const std::string& label) {
    auto* w = find(label);
    if (!w) return respond_json(msg, 410, Json::array());
    if (w->waiting) finish_poll(*w, 200, Json::array());  // a reloaded page replaces the old poll
    g_object_ref(msg);
    w->waiting = msg;
    soup_server_message_pause(msg);
    flush_events(*w);
    if (w->waiting) {
      struct Ctx {
        ServeShell* self;
        std::string label;
      };
      auto* ctx = new Ctx{this, label};
      w->timeout = g_timeout_add_full(
          G_PRIORITY_DEFAULT, 20000,
          [](gpointer p) -> gboolean {
            auto* c = static_cast<Ctx*>(p);
            if (auto* win = c->self->find(c->label)) {
              win->timeout = 0;
              c->self->finish_poll(*win, 200, Json::array());
            }
            return G_SOURCE_REMOVE;
          },
          ctx, [](gpointer p) { delete static_cast<Ctx*>(p); });
    }
  }

  std::string token_;
  std::string base_;
  SoupServer* server_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::map<std::string, VirtualWindow> windows_;
  std::deque<Json> answers_;
  int exit_code_ = 0;
};

}  // namespace

Result<std::unique_ptr<Shell>> make_serve_shell(AppConfig config, int port, std::string* url) {
  auto shell = std::make_unique<ServeShell>(std::move(config));
  auto u = shell->listen(port);
  if (!u) return u.failure();
  *url = *u;
  return std::unique_ptr<Shell>(std::move(shell));
}

}  // namespace zvx

// The entry point of the page host module (platform/serve/serve_loader.h).
extern "C" __attribute__((visibility("default"))) zvx::Result<std::unique_ptr<zvx::Shell>> zvx_make_serve_shell(
    zvx::AppConfig config, int port, std::string* url) {
  return zvx::make_serve_shell(std::move(config), port, url);
}
