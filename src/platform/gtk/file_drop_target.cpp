// The main window's file drop target (see file_drop_target.h).
//
// The handlers run before the web view's own (they are connected to the
// view, whose class handlers run last). For a drag the target has taken
// they end every signal, so the web view never sees it; for every other
// drag they return at once and the web view handles it as before.
//
// One drag is one GdkDragContext: the target keeps a reference to the one
// it looks at, so a later drag cannot reuse its address, and what it
// decided holds for the whole drag, also when the pointer leaves and comes
// back.
#include "platform/gtk/file_drop_target.h"

#include <memory>
#include <utility>

#include "platform/gtk/file_drop_rules.h"

namespace zvx {
namespace {

enum class Mode { Page, Probing, Files };

struct Target {
  FileDragReport report;
  GdkDragContext* ctx = nullptr;  // the drag looked at (a reference is held)
  Mode mode = Mode::Page;
  bool asked = false;         // the URI list has been asked for and not yet come
  bool drop_pending = false;  // dropped while the list was still on its way
  bool inside = false;        // an Enter went out and no Leave or Drop since
  guint leave_source = 0;     // a deferred leave (GTK sends one before every drop)
  guint time = 0;
  std::vector<std::string> paths;

  ~Target() {
    cancel_leave();
    if (ctx) g_object_unref(ctx);
  }
  void cancel_leave() {
    if (leave_source) g_source_remove(leave_source);
    leave_source = 0;
  }
  void forget() {
    cancel_leave();
    if (ctx) g_object_unref(ctx);
    ctx = nullptr;
    mode = Mode::Page;
    asked = drop_pending = inside = false;
    paths.clear();
  }
  void enter() {
    if (inside) return;
    inside = true;
    report(FileDragStep::Enter, paths);
  }
  void leave() {
    if (!inside) return;
    inside = false;
    report(FileDragStep::Leave, {});
  }
  void drop(GdkDragContext* c, guint t) {
    gtk_drag_finish(c, TRUE, FALSE, t);
    std::vector<std::string> dropped = std::move(paths);
    inside = false;
    forget();
    report(FileDragStep::Drop, dropped);  // last: the page may act at once
  }
};

std::vector<std::string> offered_targets(GdkDragContext* ctx) {
  std::vector<std::string> out;
  for (GList* l = gdk_drag_context_list_targets(ctx); l; l = l->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(l->data));
    if (name) out.emplace_back(name);
    g_free(name);
  }
  return out;
}

/// The target's view of this drag; a new drag replaces the last one's.
Target* look_at(Target* t, GtkWidget* widget, GdkDragContext* ctx, guint time) {
  if (t->ctx == ctx) return t;
  t->forget();
  t->ctx = GDK_DRAG_CONTEXT(g_object_ref(ctx));
  bool ours = gtk_drag_get_source_widget(ctx) != nullptr;
  if (first_look(ours, offered_targets(ctx)) == DragClaim::Probe) {
    t->mode = Mode::Probing;
    t->asked = true;
    gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string(kUriListTarget), time);
  }
  return t;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* ctx, gint, gint, guint time, gpointer data) {
  Target* t = look_at(static_cast<Target*>(data), widget, ctx, time);
  if (t->mode == Mode::Page) return FALSE;
  t->cancel_leave();
  t->time = time;
  // Until the list has come the drag is refused for a moment; the next
  // motion after it gets the answer.
  gdk_drag_status(ctx, t->mode == Mode::Files ? GDK_ACTION_COPY : GdkDragAction(0), time);
  if (t->mode == Mode::Files) t->enter();
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext* ctx, guint, gpointer data) {
  auto* t = static_cast<Target*>(data);
  if (t->ctx != ctx || t->mode == Mode::Page) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends a leave right before each drop; only a leave that no drop
  // follows is a real one.
  t->cancel_leave();
  t->leave_source = g_timeout_add(50, [](gpointer p) -> gboolean {
    auto* target = static_cast<Target*>(p);
    target->leave_source = 0;
    target->leave();
    return G_SOURCE_REMOVE;
  }, t);
}

gboolean on_drop(GtkWidget*, GdkDragContext* ctx, gint, gint, guint time, gpointer data) {
  auto* t = static_cast<Target*>(data);
  if (t->ctx != ctx || t->mode == Mode::Page) return FALSE;
  t->cancel_leave();
  if (t->mode == Mode::Files) {
    t->drop(ctx, time);
    return TRUE;
  }
  t->drop_pending = true;  // the list's arrival ends the drop
  t->time = time;
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* ctx, gint, gint, GtkSelectionData* sel, guint, guint time,
             gpointer data) {
  auto* t = static_cast<Target*>(data);
  if (t->ctx != ctx || !t->asked) return;  // the web view's own request
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  t->asked = false;
  gint len = 0;
  const guchar* bytes = sel ? gtk_selection_data_get_data_with_length(sel, &len) : nullptr;
  UriListPaths list;
  if (bytes && len > 0) list = paths_of_uri_list(std::string_view(reinterpret_cast<const char*>(bytes), std::size_t(len)));
  if (!list.only_files) {
    // Not files after all (a link from a browser): the web view takes the
    // drag from its next motion on; a drop that came first is refused.
    t->mode = Mode::Page;
    if (t->drop_pending) {
      t->drop_pending = false;
      gtk_drag_finish(ctx, FALSE, FALSE, time);
    }
    return;
  }
  t->mode = Mode::Files;
  t->paths = std::move(list.paths);
  if (t->drop_pending) {
    t->drop_pending = false;
    t->drop(ctx, time);
    return;
  }
  gdk_drag_status(ctx, GDK_ACTION_COPY, t->time);
  t->enter();
}

}  // namespace

void attach_file_drop_target(GtkWidget* view, FileDragReport report) {
  auto* t = new Target();
  t->report = std::move(report);
  g_object_set_data_full(G_OBJECT(view), "zvx-file-drop-target", t, [](gpointer p) { delete static_cast<Target*>(p); });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), t);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), t);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), t);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), t);
}

}  // namespace zvx
