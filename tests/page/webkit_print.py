#!/usr/bin/env python3
"""Prints an HTML file to PDF with WebKitGTK, as the editor's print does.

Usage: webkit_print.py HTML_FILE PDF_FILE
A4 portrait with the editor's margins of 14 mm, no dialog. Run under
xvfb-run; exits with code 3 when the GI bindings are missing.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from webkit_kit import WebKitPage  # noqa: E402
from gi.repository import Gtk, WebKit2  # noqa: E402  (loaded by the kit)


def main():
    src, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    page = WebKitPage(900, 800, file_access=True)

    def print_now():
        op = WebKit2.PrintOperation.new(page.view)
        settings = Gtk.PrintSettings()
        settings.set(Gtk.PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf")
        settings.set(Gtk.PRINT_SETTINGS_OUTPUT_URI, "file://" + out)
        settings.set_printer("Print to File")
        op.set_print_settings(settings)
        setup = Gtk.PageSetup()
        setup.set_paper_size(Gtk.PaperSize.new(Gtk.PAPER_NAME_A4))
        for side in (setup.set_top_margin, setup.set_bottom_margin, setup.set_left_margin, setup.set_right_margin):
            side(14, Gtk.Unit.MM)
        op.set_page_setup(setup)
        op.connect("finished", lambda *_: page.done())
        op.connect("failed", lambda _op, err: page.fail("print failed: " + err.message))
        op.print_()

    page.run("file://" + src, lambda: page.later(300, print_now))


if __name__ == "__main__":
    main()
