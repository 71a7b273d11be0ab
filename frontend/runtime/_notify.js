// Document runtime, shared module _notify: how a part tells the reader the
// outcome of an action (a dialog, a toast, or nothing, chosen per part by a
// class on its host).
//
// Rules every runtime module keeps (they are embedded whole into saved
// pages, one script block for all of them):
// - Loading only adds members to window.ZVXRT; nothing runs.
// - Everything works on the document it is given, never on the global one,
//   and every element it inserts carries data-zvx-runtime="1", so a notice
//   on screen while the editor saves never becomes part of the document.
// - ES5 syntax only, whole-line comments only (the embedding filter drops
//   them), no multi-line string literals.
(function () {
  'use strict';
  var R = window.ZVXRT || (window.ZVXRT = {});

  var TOAST_MS = 4500;
  var CANCEL_LABEL = '取り消し';

  // Open notices of every document: { doc, el, close }. An entry is added
  // when a notice opens and removed when it closes.
  var open = [];

  function forget(el) {
    for (var i = open.length - 1; i >= 0; i--) {
      if (open[i].el === el) open.splice(i, 1);
    }
  }

  function docOf(host) {
    if (host && host.nodeType === 9) return host;
    return (host && host.ownerDocument) || window.document;
  }

  function hasClass(el, name) {
    return !!el && typeof el.className === 'string' &&
      (' ' + el.className + ' ').replace(/[\t\r\n\f]/g, ' ').indexOf(' ' + name + ' ') >= 0;
  }

  // "dialog", "toast" or "none": a forced mode wins, then the host's class
  // (nt-none over nt-toast), else a dialog.
  function modeOf(host, o) {
    if (o && o.mode !== undefined && o.mode !== null) {
      return o.mode === 'none' || o.mode === 'toast' ? o.mode : 'dialog';
    }
    if (hasClass(host, 'nt-none')) return 'none';
    if (hasClass(host, 'nt-toast')) return 'toast';
    return 'dialog';
  }

  function make(doc, tag, cls) {
    var el = doc.createElement(tag);
    if (cls) el.className = cls;
    el.setAttribute('data-zvx-runtime', '1');
    return el;
  }

  function place(doc, el) {
    var parent = doc.body || doc.documentElement;
    if (!parent) return false;
    parent.appendChild(el);
    return true;
  }

  function tryFocus(el) {
    try {
      if (el && typeof el.focus === 'function') el.focus();
    } catch (e) {
      // a focus target that cannot take it is left alone
    }
  }

  function textOf(v) {
    return v === null || v === undefined ? '' : String(v);
  }

  function showToast(doc, message) {
    var win = doc.defaultView;
    var el = make(doc, 'div', 'zvx-note-toast');
    el.setAttribute('role', 'status');
    el.setAttribute('aria-live', 'polite');
    el.textContent = message;
    if (!place(doc, el)) return;
    var closed = false;
    var timer = null;
    function close() {
      if (closed) return;
      closed = true;
      if (timer !== null && win) win.clearTimeout(timer);
      if (el.parentNode) el.parentNode.removeChild(el);
      forget(el);
    }
    if (win) timer = win.setTimeout(close, TOAST_MS);
    open.push({ doc: doc, el: el, close: close });
  }

  // The modal frame of both dialogs. `fill(box, close)` adds the buttons and
  // answers the element that takes the focus.
  function showModal(doc, role, title, message, fill) {
    var prev = doc.activeElement;
    var mask = make(doc, 'div', 'zvx-note-mask');
    var box = make(doc, 'div', 'zvx-note-dlg');
    box.setAttribute('role', role);
    box.setAttribute('aria-modal', 'true');
    mask.appendChild(box);
    if (title) {
      var t = make(doc, 'div', 'nd-title');
      t.textContent = title;
      box.appendChild(t);
    }
    if (message) {
      var p = make(doc, 'p', 'nd-msg');
      p.textContent = message;
      box.appendChild(p);
    }

    var closed = false;
    // Whether the last press began on the mask itself: a selection dragged
    // out of the box and released over the mask must not close the dialog.
    var downOnMask = false;

    function onKey(e) {
      if (e.key === 'Escape' || e.key === 'Esc') {
        if (e.preventDefault) e.preventDefault();
        close();
      }
    }
    function onDown(e) { downOnMask = e.target === mask; }
    function onClick(e) {
      var began = downOnMask;
      downOnMask = false;
      if (e.target === mask && began) close();
    }
    function close() {
      if (closed) return;
      closed = true;
      doc.removeEventListener('keydown', onKey, true);
      mask.removeEventListener('pointerdown', onDown, false);
      mask.removeEventListener('mousedown', onDown, false);
      mask.removeEventListener('click', onClick, false);
      if (mask.parentNode) mask.parentNode.removeChild(mask);
      forget(mask);
      if (prev && prev !== doc.body && doc.documentElement && doc.documentElement.contains(prev)) tryFocus(prev);
    }

    var first = fill(box, close);
    if (!place(doc, mask)) return;
    doc.addEventListener('keydown', onKey, true);
    mask.addEventListener('pointerdown', onDown, false);
    mask.addEventListener('mousedown', onDown, false);
    mask.addEventListener('click', onClick, false);
    open.push({ doc: doc, el: mask, close: close });
    tryFocus(first);
  }

  /**
   * Shows options.message in the host's notice mode. options.title heads the
   * dialog form; options.mode ("none", "toast", anything else: dialog)
   * overrides the host's class. An empty message shows nothing.
   * @param {Element} host
   * @param {{message: *, title?: string, mode?: string}} options
   */
  R.notify = function (host, options) {
    var o = options || {};
    var mode = modeOf(host, o);
    if (mode === 'none') return;
    var message = textOf(o.message);
    if (message === '') return;
    var doc = docOf(host);
    if (mode === 'toast') {
      showToast(doc, message);
      return;
    }
    showModal(doc, 'alertdialog', textOf(o.title), message, function (box, close) {
      var ok = make(doc, 'button', 'nd-ok');
      ok.setAttribute('type', 'button');
      ok.textContent = 'OK';
      ok.addEventListener('click', function () { close(); }, false);
      box.appendChild(ok);
      return ok;
    });
  };

  /**
   * A choice dialog, whatever the host's notice mode. Calls callback(key)
   * once, after closing, when a choice is pressed; never on cancel, Escape
   * or a click on the mask. Does nothing without choices.
   * @param {Element} host
   * @param {{title?: string, message?: string, choices: Array<{key: string, label: string}>, cancelLabel?: string}} options
   * @param {function(string)} callback
   */
  R.notifyChoose = function (host, options, callback) {
    var o = options || {};
    var choices = o.choices;
    if (!choices || !choices.length) return;
    var doc = docOf(host);
    showModal(doc, 'dialog', textOf(o.title), textOf(o.message), function (box, close) {
      var row = make(doc, 'div', 'nd-btns');
      var first = null;
      function choiceButton(choice) {
        var b = make(doc, 'button', 'nd-btn');
        b.setAttribute('type', 'button');
        b.textContent = textOf(choice && choice.label);
        b.addEventListener('click', function () {
          close();
          if (typeof callback === 'function') callback(choice && choice.key);
        }, false);
        return b;
      }
      for (var i = 0; i < choices.length; i++) {
        var b = choiceButton(choices[i]);
        if (!first) first = b;
        row.appendChild(b);
      }
      var cancel = make(doc, 'button', 'nd-btn nd-cancel');
      cancel.setAttribute('type', 'button');
      cancel.textContent = o.cancelLabel ? textOf(o.cancelLabel) : CANCEL_LABEL;
      cancel.addEventListener('click', function () { close(); }, false);
      row.appendChild(cancel);
      box.appendChild(row);
      return first;
    });
  };

  /**
   * Closes every open notice of the document, or every open notice when no
   * document is given. Part modules' off functions call it.
   * @param {Document=} doc
   */
  R.notifyCloseAll = function (doc) {
    var list = open.slice();
    for (var i = list.length - 1; i >= 0; i--) {
      if (doc && list[i].doc !== doc) continue;
      try {
        list[i].close();
      } catch (e) {
        // one broken notice must not keep the others open
      }
    }
  };
})();
