// Back-end independent half of the shell: the page calls, the built-in
// commands with their permission check, and the trace.
#include "platform/shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

#include "core/json_text.h"
#include "core/utf8.h"
#include "main/pending_open.h"
#include "platform/builtin_args.h"
#include "router/command_table.h"

namespace zvx {

extern const char* const kPageInterfaceSource;  // page_interface.js, generated

namespace {

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
}

}  // namespace

std::string random_token() {
  std::random_device rd;
  static const char hex[] = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 32; ++i) t += hex[rd() % 16];
  return t;
}

void trace_line(const std::string& line) {
  static std::mutex mu;
  // The file stays open: every page call writes a line, and opening and
  // closing the file each time cost as much as the call itself. Appends
  // still land at the end when a reader empties the file.
  static std::string open_path;
  static int fd = -1;
  const char* path = std::getenv("ZVX_TRACE");
  if (!path || !*path) return;
  std::lock_guard<std::mutex> lock(mu);
  if (fd < 0 || open_path != path) {
    if (fd >= 0) ::close(fd);
    fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    open_path = fd >= 0 ? path : "";
    if (fd < 0) return;
  }
  std::string text = line;
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  text += '\n';
  ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
}

bool tracing() {
  const char* path = std::getenv("ZVX_TRACE");
  return path && *path;
}

double trace_clock_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

void startup_mark(const char* name) {
  if (!tracing()) return;
  char buf[48];
  std::snprintf(buf, sizeof buf, " %.1f", trace_clock_ms());
  trace_line(std::string("startup ") + name + buf);
}

TraceTimer::TraceTimer(std::string what, double min_ms) {
  if (!tracing()) return;
  what_ = std::move(what);
  start_ = trace_clock_ms();
  min_ms_ = min_ms;
}

TraceTimer::~TraceTimer() {
  if (what_.empty()) return;
  const double ms = trace_clock_ms() - start_;
  if (ms < min_ms_) return;
  char buf[64];
  std::snprintf(buf, sizeof buf, " start=%.1f ms=%.1f", start_, ms);
  trace_line("timing " + what_ + buf);
}

std::string Shell::page_interface_script(const std::string& transport, const std::string& label,
                                         const std::string& token) {
  std::string s = kPageInterfaceSource;
  replace_all(s, "@LABEL@", label);
  replace_all(s, "@TOKEN@", token);
  replace_all(s, "@TRANSPORT@", transport);
  return s;
}

WindowSpec Shell::main_spec() const {
  const WindowDecl& d = config_.main_window;
  WindowSpec s;
  s.label = d.label;
  s.page = d.page;
  s.title = d.title;
  s.width = d.width;
  s.height = d.height;
  s.min_width = d.min_width;
  s.min_height = d.min_height;
  s.visible = d.visible;
  s.file_drop = d.file_drop;
  return s;
}

bool Shell::page_listens(const std::string& label, const std::string& event) const {
  auto w = listeners_.find(label);
  if (w == listeners_.end()) return false;
  auto e = w->second.find(event);
  return e != w->second.end() && e->second > 0;
}

Status Shell::request_close_impl(const std::string& label) {
  if (!has_window(label)) return fail(kNoWindow);
  if (on_window_event) {
    on_window_event(label, WindowEvent::CloseRequested);
    return ok_status();
  }
  // Without a native handler the page decides; a page without a close check
  // (or one that failed to start) must still let the window go.
  if (page_listens(label, kCloseRequestedEvent)) return emit(label, kCloseRequestedEvent, nullptr);
  return destroy(label);
}

void Shell::deliver_drop(const std::string& label, const DropEvent& ev) {
  if (on_drop) on_drop(label, ev);
  const char* event = nullptr;
  switch (ev.phase) {
    case DropPhase::Enter: event = kDragEnterEvent; break;
    case DropPhase::Over: event = kDragOverEvent; break;
    case DropPhase::Leave: event = kDragLeaveEvent; break;
    case DropPhase::Drop: event = kDragDropEvent; break;
    case DropPhase::Cancel: event = kDragCancelEvent; break;
  }
  Json payload = Json::object();
  if (ev.phase != DropPhase::Leave && ev.phase != DropPhase::Cancel) {
    payload["paths"] = ev.paths;
    payload["position"] = Json{{"x", ev.x}, {"y", ev.y}};
  }
  if (page_listens(label, event)) {
    auto st = emit(label, event, payload);
    (void)st;
  }
}

bool Shell::runs_off_main_thread(const std::string& cmd) const {
  return router_ && router_->runs_off_main_thread(cmd);
}

bool Shell::takes_view(const std::string& cmd, const std::string& key) const {
  return router_ && router_->takes_view(cmd, key);
}

Result<Json> Shell::serve_page_call(const std::string& label, const std::string& cmd, const Json& args,
                                    const GivenTexts* given) {
  if (cmd == "zvx-shell:trace") {
    trace_line(label + " " + arg_text(args, "line"));
    // Whether the lines go anywhere: the page adds its finer marks only then.
    const char* path = std::getenv("ZVX_TRACE");
    return Json(path && *path);
  }
  if (cmd == "zvx-shell:ready") {
    page_ready_impl(label);
    return Json(nullptr);
  }
  if (cmd == "zvx-shell:loaded") {
    trace_line(label + " page-loaded " + arg_text(args, "path"));
    if (on_page_loaded) on_page_loaded(label);
    return Json(nullptr);
  }
  if (cmd.rfind("plugin:", 0) == 0) {
    if (!config_.permissions.allows(cmd, label))
      return fail(quoted_excerpt(cmd) + " not allowed on window \"" + label + "\"");
    // A copy: the call may destroy the window whose label the caller passed.
    const std::string window = label;
    auto r = builtin_call(window, cmd, args);
    trace_line("call " + window + " " + cmd + (r ? " ok" : " err " + r.error()));
    return r;
  }
  if (!router_ || !router_->knows(cmd)) return fail("command " + quoted_excerpt(cmd) + " not found");
  CommandContext ctx;
  ctx.shell = this;
  ctx.window = label;
  ctx.pending = pending_;
  ctx.given = given;
  auto r = [&] {
    TraceTimer timer("command " + cmd, 5);
    return router_->call(cmd, args, ctx);
  }();
  trace_line("command " + cmd + (r ? " ok" : " err " + r.error()));
  return r;
}

namespace {

// The page files the start fetches: the frame's style library (as saved
// and as shown) and the runtime modules (js/document/document.js). One
// left out only goes by the page's fetch.
bool start_fetches(std::string_view path) {
  if (path.starts_with("/runtime/")) return path.ends_with(".js") && path.find('/', 9) == std::string_view::npos;
  return is_style_library(path);
}

}  // namespace

bool is_style_library(std::string_view path) {
  if (path.starts_with("/assets/")) return path.ends_with(".css");
  return path == "/css/zentrivox-doc.css" || path == "/css/web-parts.css" || path == "/css/layers.css";
}

std::string Shell::start_answers_script(
    const std::string& label, const std::function<std::optional<std::string>(const std::string&)>& page_file,
    const std::vector<std::string>& page_files) {
  // The calls of the page's start sequence whose answers cannot change
  // before the page makes them: lists and settings read from disk, which
  // only the page itself changes later. The files named at launch are
  // handed over once, so their take is answered here only while nothing is
  // queued (the answer is then the empty list either way).
  struct Call {
    const char* cmd;
    Json args;
  };
  std::vector<Call> calls = {
      {"list_user_icons", Json::object()},           {"load_icon_sprites", Json::object()},
      {"list_recoveries", Json::object()},           {"load_app_json", Json{{"name", "state"}}},
      {"load_app_json", Json{{"name", "settings"}}}, {"app_data_folder", Json::object()},
      {"list_user_parts", Json::object()},           {"list_color_themes", Json::object()},
      {"list_design_themes", Json::object()},
  };
  if (!pending_ || pending_->empty()) calls.push_back({"take_pending_open", Json::object()});
  // A long answer (a user's large icon library) goes by the normal road:
  // the page would hold it twice while it starts.
  constexpr size_t kMaxAnswer = 1 << 20;
  std::string out = "window.__zvxStartAnswers = {\"calls\": [";
  bool first = true;
  for (const Call& c : calls) {
    Result<Json> r = serve_page_call(label, c.cmd, c.args);
    Json entry{{"cmd", c.cmd}, {"args", c.args}};
    if (r) entry["value"] = std::move(*r);
    else entry["error"] = utf8_lossy(r.error());
    std::string text = json_text(entry);
    if (text.size() > kMaxAnswer) continue;
    out += first ? "\n" : ",\n";
    out += text;
    first = false;
  }
  out += "],\n\"files\": {";
  first = true;
  auto add = [&](const std::string& path, std::string text) {
    out += first ? "\n" : ",\n";
    out += json_text(Json(path.substr(1))) + ": " + json_text(Json(std::move(text)));
    first = false;
  };
  for (const std::string& path : page_files) {
    if (!start_fetches(path)) continue;
    std::optional<std::string> text = page_file(path);
    if (!text || text->size() > kMaxAnswer) continue;
    // A library file also comes as the editor shows it (kShownStyleFolder);
    // shown as it is saved, it comes once, and its shown form is the empty
    // text, which the page reads as "the file itself".
    std::optional<std::string> shown;
    if (is_style_library(path)) {
      shown = page_file(std::string(kShownStyleFolder) + path);
      if (shown && *shown == *text) shown->clear();
    }
    add(path, std::move(*text));
    if (shown && shown->size() <= kMaxAnswer) add(std::string(kShownStyleFolder) + path, std::move(*shown));
  }
  out += "}};\n";
  return out;
}

}  // namespace zvx
