// Printing: the "print" action prints (or exports as PDF through the print
// dialog) the document frame alone, never the application around it.
//
// States: idle -> printing (from the action until "afterprint", or until the
// main window gets the focus back where "afterprint" never comes) -> guard
// (1200 ms) -> idle. While printing the native side answers close requests
// itself, so the native flag is set and awaited before the print starts (the
// print dialog may hold the native main thread). The guard keeps the page's
// own close check from acting on a close request that was queued during
// printing, after the user already said no to closing.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var GUARD_MS = 1200;

  function noop() {}

  var printing = false;
  var guardTimer = null;

  /** Ends the printing state and starts the guard anew. */
  function endPrinting() {
    if (!printing) return;
    printing = false;
    ZVX.host.setPrinting(false);
    if (guardTimer !== null) clearTimeout(guardTimer);
    guardTimer = setTimeout(function () { guardTimer = null; }, GUARD_MS);
  }

  /**
   * Sets the printing state on or off.
   * @param {boolean} on
   * @returns {Promise<void>} settles once the native side knows (errors ignored)
   */
  function setPrinting(on) {
    if (!on) { endPrinting(); return Promise.resolve(); }
    // A guard still running from an earlier print is left alone.
    printing = true;
    return Promise.resolve(ZVX.host.setPrinting(true)).then(noop, noop);
  }

  /** The fallback: the whole page; its failure is ignored. */
  function printPage() {
    try {
      window.addEventListener('afterprint', endPrinting, { once: true });
      window.print();
    } catch (e) { /* nothing more to try */ }
  }

  function frameWindow() {
    var frame = document.getElementById('docFrame');
    try { return frame && frame.contentWindow && frame.contentWindow.document ? frame.contentWindow : null; } catch (e) { return null; }
  }

  /** The "print" action. @returns {Promise<void>} settles once the print has been started. */
  function doPrint() {
    var win = frameWindow();
    if (!win) {
      return setPrinting(true).then(printPage);
    }
    try {
      win.addEventListener('afterprint', endPrinting, { once: true });
    } catch (e) {
      return setPrinting(true).then(printPage);
    }
    return setPrinting(true).then(function () {
      // An open drop-down of the toolbar would otherwise be drawn into the print.
      // The frame itself keeps the focus: blurring it would hand the focus to
      // this window, and that focus ends the printing state at once.
      var active = document.activeElement;
      var frame = document.getElementById('docFrame');
      if (active && active !== document.body && active !== frame && typeof active.blur === 'function') active.blur();
      win.focus();
      win.print();
    }).then(null, printPage);
  }

  /** True while printing or while the guard after it runs: the close check refuses. */
  function printBlocksClose() { return printing || guardTimer !== null; }

  ZVX.doPrint = doPrint;
  ZVX.endPrinting = endPrinting;
  ZVX.setPrinting = setPrinting;
  ZVX.printBlocksClose = printBlocksClose;
  Object.defineProperty(ZVX, 'printing', { get: function () { return printing; }, configurable: true });
})();
