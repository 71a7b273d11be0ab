// The shell's built-in commands ("plugin:<family>|<command>"), run after the
// window permission check of Shell::serve_page_call.
//
// Families this platform serves: application, event, path, web view, window
// (reading, showing, changing), file dialogs and opener. Tray icons, native
// menus built by the page and images have no use in the program's pages and
// no counterpart here: they are refused with a clear error instead of
// pretending to work.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/self_exe.h"
#include "platform/builtin_args.h"
#include "platform/builtin_path.h"
#include "platform/shell.h"

namespace zvx {
namespace {

// Turns the outcome of an action without a result into a page reply: null on success, the failure
// passed on as it is.
Result<Json> done(Status st) {
  if (!st) return st.failure();
  return Json(nullptr);
}

// Elements that are not strings are left out rather than read as empty, so the result can be
// shorter than the array. Arguments that are no object, or a member that is no array, give an
// empty list.
std::vector<std::string> arg_texts(const Json& args, const char* key) {
  std::vector<std::string> out;
  if (!args.is_object()) return out;
  auto it = args.find(key);
  if (it == args.end() || !it->is_array()) return out;
  for (const auto& v : *it)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// A position or size argument: {x, y} itself, or wrapped as the page
// interface sends it ({value: {Physical: {x, y}}} or {value: {type, data}}).
const Json* unwrap_value(const Json& args) {
  // The result points into args and is valid only as long as args is; nullptr means that no object
  // was found.
  if (!args.is_object()) return nullptr;
  const Json* v = &args;
  if (auto it = v->find("value"); it != v->end()) v = &*it;
  // Each key is tried once, in this order, and v steps inward when it is present. {value:
  // {Physical: {x: 1, y: 2}}} steps through value and Physical; {value: {type: "Physical", data:
  // {x: 1, y: 2}}} has no member called Physical and steps through value and data. A bare {x, y}
  // matches no key and is returned itself.
  for (const char* key : {"Physical", "Logical", "data"}) {
    if (!v->is_object()) break;
    if (auto it = v->find(key); it != v->end()) v = &*it;
  }
  return v->is_object() ? v : nullptr;
}

// Reads two numbers under the given names, for positions and sizes alike. On false, x and y are
// left untouched, so callers must test the result before they use them.
bool read_pair(const Json& args, const char* a, const char* b, int* x, int* y) {
  const Json* v = unwrap_value(args);
  if (!v) return false;
  auto ia = v->find(a), ib = v->find(b);
  if (ia == v->end() || ib == v->end() || !ia->is_number() || !ib->is_number()) return false;
  double fx = ia->get<double>(), fy = ib->get<double>();
  // Converting a double outside the int range is undefined behaviour, so the range is checked
  // before the casts. The test is written as a negated "inside" so that NaN, which fails every
  // comparison, is refused too. Fractions are cut towards zero: 10.9 becomes 10.
  if (!(fx > INT_MIN && fx < INT_MAX && fy > INT_MIN && fy < INT_MAX)) return false;
  *x = static_cast<int>(fx);
  *y = static_cast<int>(fy);
  return true;
}

Json xy(int x, int y) { return Json{{"x", x}, {"y", y}}; }
Json wh(int w, int h) { return Json{{"width", w}, {"height", h}}; }

Json monitor_json(const MonitorInfo& m) {
  // An unnamed monitor is reported with a null name, not an empty string.
  return Json{{"name", m.name.empty() ? Json(nullptr) : Json(m.name)},
              {"position", xy(m.x, m.y)},
              {"size", wh(m.width, m.height)},
              {"workArea", Json{{"position", xy(m.work_x, m.work_y)}, {"size", wh(m.work_width, m.work_height)}}},
              {"scaleFactor", m.scale}};
}

std::optional<std::string> env_value(const std::string& key) {
  const char* v = std::getenv(key.c_str());
  // An unset variable gives nullopt and one set to nothing gives ""; well_known_folder treats both
  // as absent.
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

std::string executable_dir() { return self_exe_dir(); }

// When the folder can't be read, for instance because it was deleted or its path exceeds the
// buffer, the root stands in, so resolve still starts from an absolute path.
std::string current_dir() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

// The closing "|" is part of each prefix, so a family whose name merely starts the same way is not
// caught.
const char* const kUnsupportedFamilies[] = {"plugin:tray|", "plugin:menu|", "plugin:image|"};

}  // namespace

// cmd must begin with "plugin:path|", which builtin_call checks before calling: the prefix is cut
// off by length alone, without being compared again.
Result<Json> Shell::path_call(const std::string& cmd, const Json& args) const {
  namespace bp = builtin_path;
  const std::string name = cmd.substr(std::string("plugin:path|").size());
  if (name == "basename") return Json(bp::basename(arg_text(args, "path"), arg_text(args, "ext")));
  if (name == "dirname") return Json(bp::dirname(arg_text(args, "path")));
  if (name == "extname") return Json(bp::extname(arg_text(args, "path")));
  if (name == "is_absolute") return Json(bp::is_absolute(arg_text(args, "path")));
  if (name == "normalize") return Json(bp::normalize(arg_text(args, "path")));
  if (name == "join") return Json(bp::join(arg_texts(args, "paths")));
  if (name == "resolve") return Json(bp::resolve(arg_texts(args, "paths"), current_dir()));
  if (name == "resolve_directory") {
    std::string folder;
    auto it = args.is_object() ? args.find("directory") : args.end();
    if (it != args.end() && it->is_number_integer()) {
      // The folder may be given by number or by name. A number outside the table becomes "", which
      // matches no folder name, so it ends in the same failure as an unknown name, with "?" shown
      // in its place.
      folder = bp::folder_name_of_number(it->get<int>()).value_or("");
    } else if (it != args.end() && it->is_string()) {
      folder = it->get<std::string>();
    }
    auto dir = bp::well_known_folder(folder, config_.identifier, executable_dir(), env_value, file_text);
    if (!dir) return fail("このフォルダはこの環境にありません: " + (folder.empty() ? std::string("?") : folder));
    std::string rest = arg_text(args, "path");
    // Without a further path the folder is returned as it is; otherwise join appends the path and
    // normalises the result.
    return Json(rest.empty() ? *dir : bp::join({*dir, rest}));
  }
  return fail(cmd + " is not supported by this shell");
}

// Answers in stages, each asking for more: monitors, cursor and window list need no particular
// window, then geometry is read, and window_state only for what geometry can't tell. An unknown
// command therefore passes through both lookups before it is refused, and for a window that can't
// be read it returns that lookup's failure instead.
Result<Json> Shell::window_query(const std::string& caller, const std::string& cmd, const Json& args) {
  const std::string name = cmd.substr(std::string("plugin:window|").size());
  std::string label = arg_text(args, "label");
  // Without a label the question is about the window that asked.
  if (label.empty()) label = caller;

  if (name == "available_monitors" || name == "primary_monitor" || name == "current_monitor" ||
      name == "monitor_from_point") {
    auto ms = monitors();
    if (!ms) return ms.failure();
    if (name == "available_monitors") {
      Json out = Json::array();
      for (const auto& m : *ms) out.push_back(monitor_json(m));
      return out;
    }
    // The right and bottom edges are exclusive, so screens side by side don't both claim a point:
    // with a 1920 wide monitor at x = 0, x = 1919 lies inside and 1920 belongs to its neighbour.
    auto inside = [](const MonitorInfo& m, int x, int y) {
      return x >= m.x && y >= m.y && x < m.x + m.width && y < m.y + m.height;
    };
    int px = 0, py = 0;
    if (name == "monitor_from_point") {
      if (!read_pair(args, "x", "y", &px, &py)) return fail("plugin:window|monitor_from_point: x と y が必要です");
    } else if (name == "current_monitor") {
      auto g = geometry(label);
      if (!g) return g.failure();
      // The centre of the outer frame decides which monitor a window is on, so one that spans two
      // screens gets the one holding its middle: x = 100 with an outer width of 800 gives 500.
      px = g->x + g->outer_width / 2;
      py = g->y + g->outer_height / 2;
    }
    for (const auto& m : *ms) {
      // The first match in list order wins. For primary_monitor the point is not used and stays at
      // 0, 0.
      if (name == "primary_monitor" ? m.primary : inside(m, px, py)) return monitor_json(m);
    }
    // A window off every screen still has a current monitor: the primary.
    if (name == "current_monitor") {
      for (const auto& m : *ms)
        if (m.primary) return monitor_json(m);
      // Reached when no monitor is marked as primary; the first one listed is taken then.
      if (!ms->empty()) return monitor_json(ms->front());
    }
    // Finding no monitor is a valid answer and is sent as null, not as a failure.
    return Json(nullptr);
  }
  if (name == "cursor_position") {
    auto c = cursor_position();
    if (!c) return c.failure();
    return xy(c->first, c->second);
  }
  if (name == "get_all_windows") return Json(window_labels());

  auto g = geometry(label);
  if (!g) return g.failure();
  if (name == "inner_position") return xy(g->inner_x, g->inner_y);
  if (name == "outer_position") return xy(g->x, g->y);
  if (name == "inner_size") return wh(g->width, g->height);
  if (name == "outer_size") return wh(g->outer_width, g->outer_height);
  if (name == "is_maximized") return Json(g->maximized);
  // The direction follows from the geometry read just above, so the window needs no toggle state
  // of its own.
  if (name == "internal_toggle_maximize") return done(g->maximized ? unmaximize(label) : maximize(label));

  auto s = window_state(label);
  if (!s) return s.failure();
  if (name == "scale_factor") return Json(s->scale);
  if (name == "scale_factor_id") return Json(static_cast<long long>(s->scale));
  if (name == "platform_id") return Json(s->native_id);
  if (name == "title") return Json(s->title);
  if (name == "theme") return Json(s->dark ? "dark" : "light");
  // The yes/no questions share one table of command names and values, filled from the state read
  // above; a name that isn't in it falls through to the refusal.
  const std::pair<const char*, bool> flags[] = {
      {"is_always_on_top", s->always_on_top}, {"is_closable", s->closable},   {"is_decorated", s->decorated},
      {"is_enabled", s->enabled},             {"is_focused", s->focused},     {"is_fullscreen", s->fullscreen},
      {"is_maximizable", s->maximizable},     {"is_minimizable", s->minimizable}, {"is_minimized", s->minimized},
      {"is_resizable", s->resizable},         {"is_visible", s->visible},
  };
  for (const auto& [flag, value] : flags)
    if (name == flag) return Json(value);
  return fail(cmd + " is not supported by this shell");
}

// Each branch must have its name in kChanging in builtin_call as well, since that list decides
// which window commands arrive here.
Result<Json> Shell::window_change(const std::string& caller, const std::string& cmd, const Json& args) {
  const std::string name = cmd.substr(std::string("plugin:window|").size());
  // A copy: the call may destroy the window whose label the caller passed.
  std::string label = arg_text(args, "label");
  if (label.empty()) label = caller;
  if (name == "show") return done(show(label));
  if (name == "hide") return done(hide(label));
  if (name == "close") return done(request_close(label));
  if (name == "destroy") return done(destroy(label));
  if (name == "set_title") return done(set_title(label, arg_text(args, "title")));
  int a = 0, b = 0;
  if (name == "set_position") {
    // Negative coordinates are accepted, as a monitor may lie left of or above the origin.
    if (!read_pair(args, "x", "y", &a, &b)) return fail(cmd + ": x と y が必要です");
    return done(move(label, a, b));
  }
  if (name == "set_size") {
    // The sign is tested after read_pair has cut the fractions, so a width of 0.5 has become 0 and
    // is refused.
    if (!read_pair(args, "width", "height", &a, &b) || a <= 0 || b <= 0)
      return fail(cmd + ": 正の width と height が必要です");
    return done(resize(label, a, b));
  }
  return fail(cmd + " is not supported by this shell");
}

// The permission check has passed when this runs.
Result<Json> Shell::builtin_call(const std::string& label, const std::string& cmd, const Json& args) {
  // Runs before every other test, so no command of these families can reach a handler below.
  for (const char* family : kUnsupportedFamilies)
    if (cmd.rfind(family, 0) == 0) return fail(cmd + " is not supported by this shell");

  if (cmd == "plugin:event|listen") {
    // Listeners are counted per window and event, because a page may listen to one event several
    // times. The map creates a missing entry at zero, so the first call makes it 1.
    listeners_[label][arg_text(args, "event")]++;
    return Json(nullptr);
  }
  if (cmd == "plugin:event|unlisten") {
    auto& n = listeners_[label][arg_text(args, "event")];
    // The count stops at zero, so a surplus unlisten can't cancel a listen that comes later.
    if (n > 0) --n;
    return Json(nullptr);
  }
  if (cmd == "plugin:event|emit" || cmd == "plugin:event|emit_to") {
    std::string event = arg_text(args, "event");
    // An event sent without a payload is delivered with null.
    Json payload = args.is_object() && args.contains("payload") ? args["payload"] : Json(nullptr);
    std::string target = cmd == "plugin:event|emit_to" ? arg_text(args, "target") : std::string();
    trace_line("page-emit " + label + " " + event + (target.empty() ? "" : " to " + target));
    for (const auto& [window, events] : listeners_) {
      // An empty target means every window that listens, the sending one included; otherwise only
      // the window whose label equals the target is considered.
      if (!target.empty() && window != target) continue;
      if (page_listens(window, event)) {
        // A window that can't be reached doesn't keep the event from the others, and the sender
        // still gets null.
        auto st = emit(window, event, payload);
        (void)st;
      }
    }
    return Json(nullptr);
  }

  if (cmd == "plugin:app|version") return Json(config_.version);
  if (cmd == "plugin:app|tauri_version") return Json(config_.version);
  if (cmd == "plugin:app|name") return Json(config_.product_name);
  if (cmd == "plugin:app|identifier") return Json(config_.identifier);
  if (cmd == "plugin:app|bundle_type") return Json(nullptr);  // run from its build, not from a package
  if (cmd == "plugin:app|supports_multiple_windows") return Json(true);
  // Accepted without any effect, so a page that makes these calls gets a normal reply instead of
  // an error.
  if (cmd == "plugin:app|register_listener" || cmd == "plugin:app|remove_listener") return Json(nullptr);

  if (cmd.rfind("plugin:path|", 0) == 0) return path_call(cmd, args);

  if (cmd == "plugin:resources|close") return fail("plugin:resources|close: そのリソースはありません");

  if (cmd == "plugin:webview|internal_toggle_devtools") return done(open_devtools(label));
  if (cmd == "plugin:webview|get_all_webviews") {
    Json out = Json::array();
    // Web view and window are reported under the same label, since each window holds one web view.
    for (const auto& w : window_labels()) out.push_back(Json{{"label", w}, {"windowLabel", w}});
    return out;
  }
  if (cmd == "plugin:webview|webview_position" || cmd == "plugin:webview|webview_size") {
    std::string target = arg_text(args, "label");
    if (target.empty()) target = label;
    auto g = geometry(target);
    if (!g) return g.failure();
    // One web view fills each window below its menu bar.
    if (cmd == "plugin:webview|webview_size") return wh(g->width, g->height);
    // The position is relative to the outer frame of the window, not to the screen: with inner_x =
    // 108 and x = 100 the web view starts at 8.
    return xy(g->inner_x - g->x, g->inner_y - g->y);
  }

  if (cmd.rfind("plugin:window|", 0) == 0) {
    // Splits the window family in two. A name missing here goes to window_query, which refuses it
    // even if window_change has a branch for it.
    static const char* const kChanging[] = {"show", "hide", "close", "destroy", "set_title", "set_position",
                                            "set_size"};
    const std::string name = cmd.substr(std::string("plugin:window|").size());
    for (const char* c : kChanging)
      if (name == c) return window_change(label, cmd, args);
    return window_query(label, cmd, args);
  }

  if (cmd == "plugin:dialog|open" || cmd == "plugin:dialog|save") {
    // A copy, with an empty object when the page sends no options, so dialog_impl gets a value in
    // either case.
    Json options = args.is_object() && args.contains("options") ? args["options"] : Json::object();
    return dialog_impl(label, cmd == "plugin:dialog|open" ? "open" : "save", options);
  }
  if (cmd == "plugin:dialog|message") {
    Json options = args.is_object() && args.contains("options") ? args["options"] : Json::object();
    // The text arrives beside the options, not in them, and is put into the copy because
    // dialog_impl takes a single object. It replaces a message already there.
    options["message"] = arg_text(args, "message");
    return dialog_impl(label, "message", options);
  }
  if (cmd == "plugin:opener|open_url") {
    std::string url = arg_text(args, "url");
    // The scope is checked before anything is opened, and a refused address is named in the error.
    if (!config_.permissions.opener_allows(url)) return fail("opener: URL not allowed by scope: " + url);
    return done(open_uri(url));
  }
  if (cmd == "plugin:opener|reveal_item_in_dir") {
    std::string path = arg_text(args, "path");
    auto slash = path.find_last_of('/');
    // Opens the folder that holds the item: "/a/b.txt" gives "/a" and a bare name gives ".". For
    // "/b" the slash is at 0, and keeping one character gives "/" where a plain cut would leave an
    // empty string.
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    return done(open_uri(dir));
  }
  return fail(cmd + " is not supported by this shell");
}

}  // namespace zvx
