// Editor-dialog undo stack (ZVX.makeUndo): the undo and redo of a dialog's
// own model, shared by every editor dialog that keeps one.
//
// Invariants:
// - `record` runs before a change, never after: the snapshot is the state
//   the undo returns to.
// - Snapshots are deep copies made through JSON text, so callers may hand
//   over live references; at most MAX_STEPS undo snapshots are kept.
// - A run of `record` calls with the same mark is one step; undo, redo and
//   `breakMerge` end the run.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MAX_STEPS = 100;

  // Inputs whose typing undo is not the browser's: keys there undo the model.
  var NON_TEXT_INPUTS = { checkbox: 1, radio: 1, range: 1, button: 1, submit: 1, reset: 1, file: 1, color: 1 };

  function copy(v) { return v === undefined ? undefined : JSON.parse(JSON.stringify(v)); }

  /** Whether the browser's own typing undo is in charge of this element. */
  function isTextEntry(el) {
    if (!el || el.nodeType !== 1) return false;
    if (el.isContentEditable) return true;
    var tag = el.localName;
    if (tag === 'textarea') return true;
    if (tag !== 'input') return false;
    return !NON_TEXT_INPUTS[(el.getAttribute('type') || 'text').toLowerCase()];
  }

  /**
   * @param {{snapshot: function():*, restore: function(*):void,
   *   buttons?: function():{undo?: Element, redo?: Element}, max?: number}} options
   *   max: the undo snapshots kept (MAX_STEPS when absent)
   * @returns {Object} UndoStack
   */
  function makeUndo(options) {
    var o = options || {};
    var undoList = [], redoList = [];
    var lastMark = null;
    var max = o.max > 0 ? o.max : MAX_STEPS;

    function snap() { return copy(o.snapshot()); }

    function syncButtons() {
      if (typeof o.buttons !== 'function') return;
      var b = o.buttons() || {};
      if (b.undo) b.undo.disabled = !undoList.length;
      if (b.redo) b.redo.disabled = !redoList.length;
    }

    /** Call before every change of the model; the same mark as last time merges. */
    function record(mark) {
      var has = mark !== undefined && mark !== null && mark !== '';
      if (has && lastMark !== null && mark === lastMark) return;
      lastMark = has ? mark : null;
      undoList.push(snap());
      while (undoList.length > max) undoList.shift();
      redoList.length = 0;
      syncButtons();
    }

    function step(from, to) {
      if (!from.length) return false;
      to.push(snap());
      var s = from.pop();
      lastMark = null;
      o.restore(copy(s));
      syncButtons();
      return true;
    }

    function undo() { return step(undoList, redoList); }
    function redo() { return step(redoList, undoList); }
    function breakMerge() { lastMark = null; }

    /** Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z in the host, outside text-entry elements. */
    function attachKeys(host) {
      if (!host) return;
      host.addEventListener('keydown', function (e) {
        if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
        if (isTextEntry(e.target)) return;
        var k = String(e.key).toLowerCase();
        var isUndo = k === 'z' && !e.shiftKey;
        var isRedo = k === 'y' || (k === 'z' && e.shiftKey);
        if (!isUndo && !isRedo) return;
        e.preventDefault();
        e.stopPropagation();
        if (isUndo) undo(); else redo();
      });
    }

    var stack = {
      record: record, undo: undo, redo: redo, attachKeys: attachKeys,
      syncButtons: syncButtons, breakMerge: breakMerge
    };
    Object.defineProperty(stack, 'canUndo', { get: function () { return undoList.length > 0; }, enumerable: true });
    Object.defineProperty(stack, 'canRedo', { get: function () { return redoList.length > 0; }, enumerable: true });
    syncButtons();
    return stack;
  }

  ZVX.makeUndo = makeUndo;
})();
