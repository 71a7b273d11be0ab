// Document runtime, shared module _clip: copying a text to the reader's
// clipboard from a saved page.
//
// The asynchronous clipboard interface refuses in most places a saved page
// lives (a file opened from disk is no secure context; the editor's frame
// has no permission), so a refusal falls back to the old "copy" command on
// a hidden text area. Never throws: every failure is a rejected promise.
(function () {
  'use strict';
  var R = window.ZVXRT || (window.ZVXRT = {});

  var FAILED = 'copy failed';
  var HIDDEN = 'position:fixed;top:0;left:0;width:1px;height:1px;padding:0;border:0;opacity:0;';

  // The fallback: select the text in a hidden text area and run "copy".
  // Answers whether the command reported success.
  function copyBySelection(doc, text) {
    var parent = doc && (doc.body || doc.documentElement);
    if (!parent) return false;
    var prev = doc.activeElement;
    var ta = doc.createElement('textarea');
    ta.setAttribute('data-zvx-runtime', '1');
    ta.setAttribute('readonly', '');
    ta.setAttribute('style', HIDDEN);
    ta.value = text;
    var ok = false;
    try {
      parent.appendChild(ta);
      ta.select();
      ta.setSelectionRange(0, text.length);
      ok = !!doc.execCommand('copy');
    } catch (e) {
      ok = false;
    }
    try {
      if (ta.parentNode) ta.parentNode.removeChild(ta);
    } catch (e) {
      // already gone
    }
    // Selecting moved the focus; keyboard work goes on where it was.
    try {
      if (prev && prev !== doc.body && typeof prev.focus === 'function') prev.focus();
    } catch (e) {
      // a focus target that cannot take it is left alone
    }
    return ok;
  }

  // A settled promise-like value for engines without Promise.
  function settled(ok) {
    return {
      then: function (onOk, onFail) {
        if (ok) { if (typeof onOk === 'function') onOk(); }
        else if (typeof onFail === 'function') onFail(new Error(FAILED));
        return settled(true);
      }
    };
  }

  /**
   * Copies the text to the clipboard through the document's window.
   * Resolves with no value; rejects with Error("copy failed") when both the
   * clipboard interface and the fallback failed.
   * @param {Document} doc
   * @param {string} text
   * @returns {Promise<void>}
   */
  R.clip = function (doc, text) {
    var s = text === null || text === undefined ? '' : String(text);
    var win = doc && doc.defaultView;
    var P = win && win.Promise;
    var fallback = function () { return copyBySelection(doc, s); };
    if (!P) return settled(fallback());

    var nav = win.navigator;
    var board = nav && nav.clipboard;
    var pending = null;
    if (board && typeof board.writeText === 'function') {
      try {
        pending = board.writeText(s);
      } catch (e) {
        pending = null;
      }
    }
    return new P(function (resolve, reject) {
      function viaFallback() {
        if (fallback()) resolve();
        else reject(new Error(FAILED));
      }
      if (pending && typeof pending.then === 'function') {
        pending.then(function () { resolve(); }, viaFallback);
      } else {
        viaFallback();
      }
    });
  };
})();
