// The busy cover over a window's web view (busy_cover.h).
#include "platform/gtk/busy_cover.h"

#include <utility>

namespace zvx {
namespace {

// The page's veil in the window's own widgets: the white veil, the dark box
// with white text and a small spinner.
constexpr const char* kCoverCss =
    ".zvx-cover { background-color: rgba(255, 255, 255, 0.55); }"
    ".zvx-cover-box { background-color: #323232; border-radius: 6px; padding: 12px 18px;"
    "  box-shadow: 0 6px 24px rgba(0, 0, 0, 0.3); }"
    ".zvx-cover-box label { color: #ffffff; font-size: 12.5px; }"
    ".zvx-cover-box spinner { color: #ffffff; min-width: 16px; min-height: 16px; }";

// A provider added to a style context styles that one widget and not its children, so the cover,
// box, spinner and label each have to pass through here. With a null name the widget gets the
// provider alone and is matched by its node name under .zvx-cover-box.
void add_style(GtkWidget* widget, GtkCssProvider* css, const char* name) {
  GtkStyleContext* sc = gtk_widget_get_style_context(widget);
  if (name) gtk_style_context_add_class(sc, name);
  gtk_style_context_add_provider(sc, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

BusyCover::BusyCover(GtkWidget* view, std::function<void()> drawn) : drawn_(std::move(drawn)) {
  overlay_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay_), view);

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kCoverCss, -1, nullptr);

  // An event box with a window of its own: the pointer's events over the
  // view land on it and go no further, as they did on the page's veil.
  cover_ = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(cover_), TRUE);
  gtk_widget_add_events(cover_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                    GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  for (const char* signal : {"button-press-event", "button-release-event", "scroll-event", "motion-notify-event"})
    g_signal_connect(cover_, signal, G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) { return TRUE; }), nullptr);
  g_signal_connect(cover_, "realize", G_CALLBACK(&BusyCover::on_realize), nullptr);
  gtk_widget_set_halign(cover_, GTK_ALIGN_FILL);
  gtk_widget_set_valign(cover_, GTK_ALIGN_FILL);
  add_style(cover_, css, "zvx-cover");

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  add_style(box, css, "zvx-cover-box");
  spinner_ = gtk_spinner_new();
  add_style(spinner_, css, nullptr);
  label_ = gtk_label_new("");
  add_style(label_, css, nullptr);
  gtk_box_pack_start(GTK_BOX(box), spinner_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), label_, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(cover_), box);
  // The style contexts hold their own references to the provider, so the constructor's reference
  // ends here.
  g_object_unref(css);

  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), cover_);
  // Marks the box, spinner and label visible while the cover still accepts show_all; after that,
  // showing or hiding the cover alone is enough. Setting no-show-all before this call would make
  // it do nothing.
  gtk_widget_show_all(cover_);
  gtk_widget_hide(cover_);
  // The window's show_all must not bring it up.
  gtk_widget_set_no_show_all(cover_, TRUE);
  gtk_widget_show(overlay_);
}

BusyCover::~BusyCover() {
  // The widgets go with the window; only the timers and the clock's
  // handler are ours to end.
  if (delay_source_) g_source_remove(delay_source_);
  stop_watching_paint();
}

// The cursor belongs to a GdkWindow, which exists only once the event box is realized, so it is
// set from this signal and not in the constructor.
void BusyCover::on_realize(GtkWidget* widget, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), "progress");
  // A cursor theme may lack the named cursor, and the lookup then gives null.
  if (!cursor) cursor = gdk_cursor_new_for_display(gdk_window_get_display(window), GDK_WATCH);
  gdk_window_set_cursor(window, cursor);
  if (cursor) g_object_unref(cursor);
}

void BusyCover::show(const std::string& text, bool at_once) {
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  // The old state is read before wanted_ changes: wanted_ with a pending delay means asked for but
  // not yet visible, wanted_ without one means on screen. shown() is therefore already true during
  // the delay.
  const bool waiting = delay_source_ != 0;
  const bool up = wanted_ && !waiting;
  wanted_ = true;
  if (up) {
    // Already on screen: a new label, or the fade cut short.
    if (fade_tick_ && at_once) {
      gtk_widget_remove_tick_callback(cover_, fade_tick_);
      fade_tick_ = 0;
      gtk_widget_set_opacity(cover_, 1.0);
    }
    return;
  }
  if (at_once) {
    // The pending delay has to go, or on_delay would later set the visible cover back to opacity 0
    // and fade it in again.
    if (waiting) g_source_remove(delay_source_);
    delay_source_ = 0;
    gtk_widget_set_opacity(cover_, 1.0);
    appear();
    return;
  }
  // A repeated call during the wait keeps the first timer: with calls at 0 and 200 ms the cover
  // appears about 300 ms after the first, carrying the latest text.
  if (!waiting) delay_source_ = g_timeout_add(kDelayMs, &BusyCover::on_delay, this);
}

gboolean BusyCover::on_delay(gpointer p) {
  auto* self = static_cast<BusyCover*>(p);
  // The source ends when this returns, so its id is cleared to keep hide() and the destructor from
  // removing a source that is gone.
  self->delay_source_ = 0;
  // Set before appear(), so that the first frame does not flash at full strength.
  gtk_widget_set_opacity(self->cover_, 0.0);
  self->appear();
  self->fade_start_ = 0;
  self->fade_tick_ = gtk_widget_add_tick_callback(self->cover_, &BusyCover::on_fade, self, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean BusyCover::on_fade(GtkWidget* widget, GdkFrameClock* clock, gpointer p) {
  auto* self = static_cast<BusyCover*>(p);
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  // Zero means the fade has no start yet. Counting from the first frame's own time keeps a late
  // first frame from skipping part of the fade.
  if (!self->fade_start_) self->fade_start_ = now;
  // Both times are in microseconds: 60000 after the start gives 0.5, and 120000 or more ends the
  // fade at 1.0.
  const double t = double(now - self->fade_start_) / double(kFadeUs);
  gtk_widget_set_opacity(widget, t >= 1 ? 1.0 : t);
  if (t < 1) return G_SOURCE_CONTINUE;
  self->fade_tick_ = 0;
  return G_SOURCE_REMOVE;
}

void BusyCover::appear() {
  gtk_widget_show(cover_);
  gtk_spinner_start(GTK_SPINNER(spinner_));
  GdkFrameClock* clock = gtk_widget_get_frame_clock(overlay_);
  // Without a frame clock, as before the overlay is realized, the cover still shows but no paint
  // is reported. A handler already connected is kept, so one paint is not reported twice.
  if (!clock || after_paint_ || !drawn_) return;
  clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
  after_paint_ = g_signal_connect(clock, "after-paint", G_CALLBACK(&BusyCover::on_after_paint), this);
}

void BusyCover::on_after_paint(GdkFrameClock*, gpointer p) {
  auto* self = static_cast<BusyCover*>(p);
  // Disconnecting first makes this a single report for each appearance, since after-paint fires
  // for every frame.
  self->stop_watching_paint();
  if (self->wanted_) self->drawn_();
}

void BusyCover::stop_watching_paint() {
  // The handler goes before the reference taken in appear(), which keeps the clock alive until
  // then. With nothing watched this does nothing.
  if (after_paint_ && clock_) g_signal_handler_disconnect(clock_, after_paint_);
  if (clock_) g_object_unref(clock_);
  after_paint_ = 0;
  clock_ = nullptr;
}

// Works from every state: waiting, fading, fully shown or already hidden. The opacity may stay
// partway, because the next appearance sets it again before the cover shows.
void BusyCover::hide() {
  wanted_ = false;
  if (delay_source_) g_source_remove(delay_source_);
  delay_source_ = 0;
  if (fade_tick_) gtk_widget_remove_tick_callback(cover_, fade_tick_);
  fade_tick_ = 0;
  gtk_spinner_stop(GTK_SPINNER(spinner_));
  gtk_widget_hide(cover_);
  stop_watching_paint();
}

}  // namespace zvx
