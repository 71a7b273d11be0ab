// The file-drop window's page: a transparent veil that takes native file
// drops while the main page has laid it over itself, and tells the main
// page what was dropped.
//
// It never hides, moves or resizes its own window (the main page does, and
// hiding would unregister the drop target). A drag that leaves for another
// program may end without any event reaching this page; the watchdog then
// counts 900 ms without "over" as the pointer having left.
(function () {
  'use strict';
  window.ZVX = window.ZVX || {};
  var shell = window.__ZVX_SHELL__;
  if (!shell) return;  // outside the program's own window: nothing to do

  /** Milliseconds without an "over" after which the drag counts as gone. */
  var WATCHDOG_MS = 900;
  /** Native drag-and-drop events of the window, by kind. */
  var DRAG_EVENTS = {
    enter: 'zvx-shell:drag-enter',
    over: 'zvx-shell:drag-over',
    leave: 'zvx-shell:drag-leave',
    drop: 'zvx-shell:drag-drop',
    cancel: 'zvx-shell:drag-cancel'
  };

  var timer = null;

  /**
   * The dropped paths of a drag event, whether the data is the event itself
   * or its payload; [] when it carries none.
   * @param {*} e
   * @returns {string[]}
   */
  function dropPaths(e) {
    var data = e && e.payload !== undefined && e.payload !== null ? e.payload : e;
    var paths = data && Array.isArray(data.paths) ? data.paths : [];
    return paths.filter(function (p) { return typeof p === 'string'; });
  }

  function emit(event, payload) {
    try {
      Promise.resolve(shell.event.emit(event, payload)).catch(function () {});
    } catch (e) { /* a failed emit changes nothing here */ }
  }

  function highlight() { document.body.classList.add('hot'); }
  function unhighlight() { document.body.classList.remove('hot'); }

  function stopWatchdog() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function cancel() {
    stopWatchdog();
    emit('zvx:file-drop-cancel', {});
    unhighlight();
  }

  function armWatchdog() {
    stopWatchdog();
    timer = setTimeout(function () {
      timer = null;
      cancel();
    }, WATCHDOG_MS);
  }

  function onHover() {
    highlight();
    armWatchdog();
  }

  function onDrop(e) {
    stopWatchdog();
    emit('zvx:file-dropped', { paths: dropPaths(e) });
    unhighlight();
  }

  shell.event.listen(DRAG_EVENTS.enter, onHover);
  shell.event.listen(DRAG_EVENTS.over, onHover);
  shell.event.listen(DRAG_EVENTS.leave, cancel);
  shell.event.listen(DRAG_EVENTS.cancel, cancel);
  shell.event.listen(DRAG_EVENTS.drop, onDrop);

  document.addEventListener('mousedown', cancel);
  document.addEventListener('keydown', function (e) {
    if (e.key === 'Escape') cancel();
  });
})();
