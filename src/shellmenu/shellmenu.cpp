// The Explorer verb on the registry stand-in (see shellmenu.h).
#include "shellmenu/shellmenu.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/os_error.h"
#include "core/self_exe.h"

namespace zvx::shellmenu {

std::string verb_key(const std::string& ext) {
  return "Software\\Classes\\SystemFileAssociations\\" + ext + "\\shell\\" + kVerbName;
}

Result<std::string> exe_path_string() { return self_exe_path(); }

std::string expected_command(const Result<std::string>& exe) {
  return "\"" + (exe ? *exe : std::string()) + "\" \"%1\"";
}

bool command_matches(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool command_text(const reg::Value& v, std::string& out) {
  switch (v.type) {
    case reg::ValueType::Sz:
    case reg::ValueType::ExpandSz: out = v.text; break;
    case reg::ValueType::MultiSz:
      out.clear();
      for (size_t i = 0; i < v.list.size(); ++i) out += (i ? "\n" : "") + v.list[i];
      break;
    default: return false;
  }
  while (!out.empty() && out.back() == '\0') out.pop_back();
  return true;
}

Json shell_menu_state(const reg::Hive& hive, const Result<std::string>& exe) {
  const std::string expected = expected_command(exe);
  reg::Key root;
  bool readable = static_cast<bool>(hive.read(root));
  Json exts = Json::array(), registered = Json::array();
  bool stale = false;
  for (const char* ext : kExts) {
    exts.push_back(ext);
    if (!readable) continue;
    const reg::Key* cmd = root.find(verb_key(ext) + "\\command");
    const reg::Value* v = cmd ? cmd->value("") : nullptr;
    std::string text;
    if (!v || !command_text(*v, text)) continue;
    registered.push_back(ext);
    if (!command_matches(text, expected)) stale = true;
  }
  size_t n = registered.size();
  return Json{{"supported", true},        {"exts", exts},   {"registered", n == kExts.size()},
              {"partial", n > 0 && n < kExts.size()}, {"registeredExts", registered}, {"stale", stale},
              {"exePath", exe ? *exe : std::string()}, {"label", kVerbLabel}};
}

Json shell_menu_state() { return shell_menu_state(reg::current_user_hive(), exe_path_string()); }

Status register_shell_verb(reg::Hive& hive, const Result<std::string>& exe) {
  if (!exe) return exe.failure();
  const std::string icon = "\"" + *exe + "\",0";
  const std::string command = expected_command(exe);
  auto st = hive.transact([&](reg::Editor& ed) -> reg::RegStatus {
    for (const char* ext : kExts) {
      std::string key = verb_key(ext);
      if (auto r = ed.create_key(key); !r) return r;
      if (auto r = ed.set_value(key, "", reg::Value::sz(kVerbLabel)); !r) return r;
      if (auto r = ed.set_value(key, "Icon", reg::Value::sz(icon)); !r) return r;
      if (auto r = ed.create_key(key + "\\command"); !r) return r;
      if (auto r = ed.set_value(key + "\\command", "", reg::Value::sz(command)); !r) return r;
    }
    return reg::RegStatus{};
  });
  if (!st) return fail(st.text());
  return ok_status();
}

Status register_shell_verb() {
  reg::Hive hive = reg::current_user_hive();
  return register_shell_verb(hive, exe_path_string());
}

Status unregister_shell_verb(reg::Hive& hive) {
  // Each extension on its own transaction: one that cannot be removed does
  // not keep the others registered.
  std::string last_error;
  for (const char* ext : kExts) {
    auto st = hive.transact([&](reg::Editor& ed) -> reg::RegStatus {
      auto r = ed.delete_tree(verb_key(ext));
      if (r.code() == reg::kErrorFileNotFound || r.code() == reg::kErrorPathNotFound) return reg::RegStatus{};
      return r;
    });
    if (!st) last_error = st.text();
  }
  if (!last_error.empty()) return fail(last_error);
  return ok_status();
}

Status unregister_shell_verb() {
  reg::Hive hive = reg::current_user_hive();
  return unregister_shell_verb(hive);
}

int remove_shell_menu_all(reg::Hive& hive) {
  int removed = 0;
  for (const char* ext : kExts) {
    auto st = hive.transact([&](reg::Editor& ed) { return ed.delete_tree(verb_key(ext)); });
    if (st) ++removed;
  }
  auto st = hive.transact([&](reg::Editor& ed) -> reg::RegStatus {
    const reg::Key* app = ed.root().find(kAppKey);
    if (!app) return reg::RegStatus{};
    auto ignored = ed.delete_value(kAppKey, kInitValue);
    (void)ignored;
    app = ed.root().find(kAppKey);
    if (app && app->subkeys.empty() && app->values.empty()) return ed.delete_key(kAppKey);
    return reg::RegStatus{};
  });
  (void)st;
  return removed;
}

void shell_menu_first_run(reg::Hive& hive, const Result<std::string>& exe) {
  reg::Value init;
  auto read = hive.query_value(kAppKey, kInitValue, init);
  std::string text;
  if (read && command_text(init, text)) {
    // A repeated start: repair only a registration that points elsewhere
    // (the program moved); a verb the user removed stays removed.
    Json s = shell_menu_state(hive, exe);
    const Json& exts = s["registeredExts"];
    const Json& stale = s["stale"];
    if (exts.is_array() && !exts.empty() && stale.is_boolean() && stale.get<bool>()) {
      auto ignored = register_shell_verb(hive, exe);
      (void)ignored;
    }
    return;
  }
  bool ok = static_cast<bool>(register_shell_verb(hive, exe));
  auto st = hive.transact([&](reg::Editor& ed) -> reg::RegStatus {
    if (auto r = ed.create_key(kAppKey); !r) return r;
    return ed.set_value(kAppKey, kInitValue, reg::Value::sz(ok ? "1" : "0"));
  });
  (void)st;
}

void shell_menu_first_run() {
  reg::Hive hive = reg::current_user_hive();
  shell_menu_first_run(hive, exe_path_string());
}

}  // namespace zvx::shellmenu
