#!/usr/bin/env python3
"""A small GTK drag source, as a file manager or a browser offers a drag.

    drag_source.py files URI...   text/uri-list (and its text form), as file managers do
    drag_source.py link URL       text/uri-list with a web link, as browsers do
    drag_source.py text TEXT      plain text only

The window stands at the top-left corner, 160 x 160 px; "ready" is printed
when it is on screen. It ends soon after the drag ends (or after a minute).
"""
import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

kind, items = sys.argv[1], sys.argv[2:]

win = Gtk.Window(title='zvx-drag-source')
win.set_default_size(160, 160)
win.move(0, 0)
box = Gtk.EventBox()
box.add(Gtk.Label(label='drag me'))
win.add(box)

targets = Gtk.TargetList.new([])
if kind in ('files', 'link'):
    targets.add_uri_targets(1)
targets.add_text_targets(2)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.MOVE | Gdk.DragAction.LINK)
box.drag_source_set_target_list(targets)


def on_get(_widget, _ctx, sel, info, _time):
    if info == 1:
        sel.set_uris(items)
    else:
        sel.set_text('\n'.join(items), -1)


def on_end(*_args):
    print('drag-end', flush=True)
    GLib.timeout_add(300, Gtk.main_quit)


def on_map(*_args):
    print('ready', flush=True)
    return False


box.connect('drag-data-get', on_get)
box.connect('drag-end', on_end)
win.connect('map-event', on_map)
win.connect('destroy', Gtk.main_quit)
GLib.timeout_add_seconds(60, Gtk.main_quit)
win.show_all()
Gtk.main()
