"""The WebKitGTK side of the page tests: one window with one web view.

Every runner that checks the page in WebKitGTK (the engine the editor ships
with) needs the same pieces: the GI bindings (exit code 3 when they are not
installed, so the test can skip), a window of a given size, evaluation of a
script with its value as text, timers, and one main loop that ends with an
error or with the runner's output. Run the runners under xvfb-run.
"""
import sys

try:
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("WebKit2", "4.1")
    from gi.repository import GLib, Gtk, WebKit2
except (ImportError, ValueError) as err:  # bindings not installed
    print(f"gi unavailable: {err}", file=sys.stderr)
    sys.exit(3)


class WebKitPage:
    """A shown window holding one web view, and the main loop that drives it."""

    def __init__(self, width, height, file_access=False):
        self.win = Gtk.Window()
        self.win.set_default_size(width, height)
        self.view = WebKit2.WebView()
        if file_access:
            self.view.get_settings().set_property("allow-file-access-from-file-urls", True)
        self.win.add(self.view)
        self.win.show_all()
        self.loop = GLib.MainLoop()
        self.error = None

    def fail(self, message):
        """Ends the run with an error (the first one counts)."""
        if self.error is None:
            self.error = message
        self.loop.quit()

    def done(self):
        self.loop.quit()

    def evaluate(self, script, then):
        """Evaluates script; then(value as text). A script error ends the run."""
        def finished(view, res):
            try:
                value = view.evaluate_javascript_finish(res).to_string()
            except GLib.Error as e:
                self.fail(e.message)
                return
            then(value)
        self.view.evaluate_javascript(script, -1, None, None, None, finished)

    def later(self, ms, fn):
        """Runs fn once after ms milliseconds."""
        GLib.timeout_add(ms, lambda: (fn(), False)[1])

    def poll(self, script, then, every_ms=200):
        """Evaluates script every every_ms ms until its value is a non-empty text; then(text)."""
        def got(value):
            if value:
                then(value)
            else:
                self.later(every_ms, lambda: self.poll(script, then, every_ms))
        self.evaluate(script, got)

    def when_ready(self, then, tries=200, every_ms=50):
        """Waits for the application page's start-up to end and its later scripts to run (data-zvx-all-scripts)."""
        def poll(left):
            def got(value):
                if value == "1":
                    then()
                elif left <= 0:
                    self.fail("page never became ready: " + value)
                else:
                    self.later(every_ms, lambda: poll(left - 1))
            self.evaluate("String(document.body && document.body.getAttribute('data-zvx-all-scripts'))", got)
        poll(tries)

    def run(self, url, on_loaded, timeout_s=60):
        """Loads url, calls on_loaded() once it has loaded, and runs the loop.
        Exits with 1 and the error on standard error when the run failed."""
        def on_load(_view, event):
            if event == WebKit2.LoadEvent.FINISHED:
                on_loaded()
        self.view.connect("load-changed", on_load)
        GLib.timeout_add_seconds(timeout_s, lambda: (self.fail("timeout"), False)[1])
        self.view.load_uri(url)
        self.loop.run()
        if self.error is not None:
            print(self.error, file=sys.stderr)
            sys.exit(1)
