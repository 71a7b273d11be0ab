// Stopping the program: the main window's close and destroy handling, the
// unsaved and printing flags the page reports ahead of time, and the guard
// that holds off the end of the desktop session while a document is unsaved.
//
// The page does the interactive part of closing (save, discard, cancel).
// The native side answers without calling into the page: the session
// manager's question arrives on the same loop the page would answer through,
// and the two would wait on each other.
#pragma once
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "platform/shell.h"

namespace zvx {

/// Process-wide flags (one instance, zero at start). The name has its own
/// lock and is copied out before use; no other lock is taken under it.
struct GuardState {
  std::atomic<bool> dirty{false};
  std::atomic<bool> blocked_once{false};  // the session end was refused once in this unsaved period
  std::atomic<bool> attached{false};      // the guard reached a session manager
  std::atomic<bool> printing{false};

  void set_name(std::string n) {
    std::lock_guard<std::mutex> g(mu_);
    name_ = std::move(n);
  }
  std::string name() const {
    std::lock_guard<std::mutex> g(mu_);
    return name_;
  }

 private:
  mutable std::mutex mu_;
  std::string name_;
};
GuardState& guard_state();

/// "未保存の文書があります（name）。", or without the parentheses for an
/// empty name.
std::string unsaved_reason(const std::string& name);

/// The guard's answer to one end-of-session question.
struct EndSessionAnswer {
  bool allow = true;
  std::string reason;        // shown beside the program when refused
  bool set_blocked_once = false;
  bool operator==(const EndSessionAnswer&) const = default;
};
/// Refuses once per unsaved period; a critical end is never refused.
EndSessionAnswer answer_end_session(bool critical, bool dirty, bool blocked_once, const std::string& name);

/// The "window" member after a close request: maximized keeps the last
/// normal rectangle; otherwise the rectangle read (when it could be) replaces
/// x, y, width and height. Other members stay.
Json window_member_on_close(const Json& current, const std::optional<WindowGeometry>& read, bool maximized);

/// Writes the main window's geometry into the state file (failures ignored).
void save_window_geometry(Shell& shell, const std::string& label);

/// The main window's event handler: close requests and destruction.
void on_main_window_event(Shell& shell, const std::string& label, WindowEvent ev);

/// The question asked while printing, and its title.
inline constexpr const char* kPrintingQuestion = "印刷中です。保存せずに終了しますか？\n（未保存の変更は失われます）";
inline constexpr const char* kPrintingTitle = "終了";

/// Commands.
Result<Json> set_dirty_state(bool dirty, const std::string& name);
Result<Json> set_printing(bool on);
Result<Json> shutdown_hook_state();

}  // namespace zvx
