// Preview splitter (ZVX.attachSplitter): the draggable bar under an editor
// dialog's preview, whose height is remembered in the interface state.
//
// Invariants:
// - The height stays between the minimum and the largest allowed height,
//   which follows the window: the area below always keeps `restMin`.
// - Heights are whole pixels, taken after clamping (the measured limit has
//   fractions).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MAX_HEIGHT = 700;
  var UNLAID_PX = 120;   // frame and rest together below this: not laid out yet
  var TIP = 'ドラッグでプレビューの高さを変更（ダブルクリックで既定に戻す）';

  function uiState() { return ZVX.state && ZVX.state.ui ? ZVX.state.ui : null; }

  /**
   * @param {{frame: Element, split: Element, rest: Element, key?: string,
   *   def?: number, min?: number, restMin?: number}} options
   * @returns {{set: function(number, boolean):void, restore: function():void}}
   */
  function attachSplitter(options) {
    var o = options || {};
    var frame = o.frame, split = o.split, rest = o.rest;
    var def = Number(o.def) > 0 ? Number(o.def) : 200;
    var min = Number(o.min) > 0 ? Number(o.min) : 80;
    var restMin = Number(o.restMin) >= 0 && o.restMin !== undefined ? Number(o.restMin) : 180;
    var current = def;

    function largest() {
      var total = (frame ? frame.getBoundingClientRect().height : 0) + (rest ? rest.getBoundingClientRect().height : 0);
      if (total < UNLAID_PX) return MAX_HEIGHT;
      return Math.max(min, Math.min(MAX_HEIGHT, total - restMin));
    }

    function set(px, persist) {
      var v = Number(px);
      if (!Number.isFinite(v)) v = def;
      v = Math.round(Math.max(min, Math.min(largest(), v)));
      current = v;
      if (frame) frame.style.height = v + 'px';
      if (persist && o.key) {
        var ui = uiState();
        if (ui) {
          ui[o.key] = v;
          if (typeof ZVX.saveStateSoon === 'function') ZVX.saveStateSoon();
        }
      }
    }

    /** After the dialog is placed: the remembered height, else the default. */
    function restore() {
      var ui = uiState();
      var saved = ui && o.key ? Number(ui[o.key]) : NaN;
      set(Number.isFinite(saved) && saved >= min ? saved : def, false);
    }

    if (split) {
      split.title = TIP;
      split.addEventListener('mousedown', function (e) {
        if (e.button !== 0) return;
        e.preventDefault();
        var startY = e.clientY, startH = frame ? frame.getBoundingClientRect().height : current;
        // The frame would swallow the mouse and the drag would stop following it.
        var oldPointer = frame ? frame.style.pointerEvents : '';
        var oldCursor = document.body.style.cursor;
        if (frame) frame.style.pointerEvents = 'none';
        document.body.style.cursor = 'row-resize';
        function mv(ev) { set(startH + ev.clientY - startY, false); }
        function up(ev) {
          document.removeEventListener('mousemove', mv, true);
          document.removeEventListener('mouseup', up, true);
          if (frame) frame.style.pointerEvents = oldPointer;
          document.body.style.cursor = oldCursor;
          set(startH + ev.clientY - startY, true);
        }
        document.addEventListener('mousemove', mv, true);
        document.addEventListener('mouseup', up, true);
      });
      split.addEventListener('dblclick', function () { set(def, true); });
    }

    function onResize() {
      if (!frame || !document.contains(frame)) { window.removeEventListener('resize', onResize); return; }
      set(current, false);
      // Once more after the layout has shrunk.
      requestAnimationFrame(function () { if (document.contains(frame)) set(current, false); });
    }
    window.addEventListener('resize', onResize);

    return { set: set, restore: restore };
  }

  ZVX.attachSplitter = attachSplitter;
})();
