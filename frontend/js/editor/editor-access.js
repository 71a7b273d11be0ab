// Reaching the editor core from the editing interaction (in-place editing,
// caret keys, key map, context menu, find). Those scripts load before the
// core's and a member may be missing while the page starts, so they reach
// it only through these guarded accessors, evaluated at each call.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  function has(obj, name) { return !!obj && typeof obj[name] === 'function'; }

  /** Calls ZVX.editor[name](...rest); undefined when there is no such member. */
  function call(name) {
    var e = ZVX.editor;
    if (!has(e, name)) return undefined;
    return e[name].apply(e, Array.prototype.slice.call(arguments, 1));
  }

  /** "edit" or "view"; "edit" until the core is there. */
  function mode() {
    var e = ZVX.editor;
    var m = e ? (typeof e.mode === 'function' ? e.mode() : e.mode) : 'edit';
    return m === 'view' ? 'view' : 'edit';
  }

  /** A copy of the selected parts (last = primary); empty without the core. */
  function selection() {
    var e = ZVX.editor;
    var s = e ? (typeof e.sel === 'function' ? e.sel() : e.sel) : null;
    return s && typeof s.length === 'number' ? Array.prototype.slice.call(s) : [];
  }

  /** The document frame's document, or null while there is none. */
  function frameDoc() {
    if (has(ZVX.docapi, 'frameDoc')) return ZVX.docapi.frameDoc();
    var f = document.getElementById('docFrame');
    return f && f.contentDocument ? f.contentDocument : null;
  }

  /** The document's .page element, or null. */
  function framePage() {
    var fd = frameDoc();
    return fd ? fd.querySelector('.page') : null;
  }

  ZVX.editorAccess = {
    has: has, call: call, mode: mode, selection: selection, frameDoc: frameDoc, framePage: framePage
  };
})();
