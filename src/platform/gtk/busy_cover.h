// The busy cover of a window: a veil with a label over the web view, drawn
// by this process, for the page's long synchronous work.
//
// The page's own veil is a fixed element of the page, and the web view,
// drawing without the compositor, repaints the whole window for it: that
// frame cost more than a second's tenth before every long save. This cover
// is a widget of the window instead, stacked over the web view: it shows
// while the web process is busy (this process draws it alone), so the page
// need not wait for a frame of its own before the work.
//
// Like the page's veil it takes the pointer (clicks, wheel, the progress
// cursor) and leaves the keys to the page; it shows after a short delay
// unless the work is known to be long, and it goes the moment the page says
// its work ended.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace zvx {

class BusyCover {
 public:
  /// Wraps `view` in an overlay that holds the cover; the overlay takes the
  /// view's place in the window (pack overlay(), not the view). `drawn`
  /// runs after each paint that first shows the cover (for the trace).
  BusyCover(GtkWidget* view, std::function<void()> drawn);
  ~BusyCover();
  BusyCover(const BusyCover&) = delete;
  BusyCover& operator=(const BusyCover&) = delete;

  GtkWidget* overlay() const { return overlay_; }

  /// Shows the cover with `text`. `at_once`: at full strength in the next
  /// frame, for work known to be long; otherwise only after kDelayMs,
  /// fading in, so quick work never shows it.
  void show(const std::string& text, bool at_once);
  /// Takes the cover away (nothing when it is not there).
  void hide();
  bool shown() const { return wanted_; }

  /// The delay before a cover that is not asked for at once appears, and its
  /// fade, as the page's veil has them.
  static constexpr guint kDelayMs = 300;
  static constexpr gint64 kFadeUs = 120000;

 private:
  void appear();
  void stop_watching_paint();
  static gboolean on_delay(gpointer self);
  static gboolean on_fade(GtkWidget*, GdkFrameClock* clock, gpointer self);
  static void on_after_paint(GdkFrameClock*, gpointer self);
  static void on_realize(GtkWidget* widget, gpointer);

  GtkWidget* overlay_ = nullptr;
  GtkWidget* cover_ = nullptr;  // the event box over the view
  GtkWidget* label_ = nullptr;
  GtkWidget* spinner_ = nullptr;
  bool wanted_ = false;       // the page's work is running
  guint delay_source_ = 0;    // the delay of a cover not asked for at once
  guint fade_tick_ = 0;
  gint64 fade_start_ = 0;
  GdkFrameClock* clock_ = nullptr;  // the clock whose after-paint is awaited
  gulong after_paint_ = 0;
  std::function<void()> drawn_;
};

}  // namespace zvx
