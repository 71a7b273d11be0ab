// Dialog kit: the modal frame every dialog of the page is built on, the
// confirmation and notice dialogs, a small plain-text editor, toasts, the
// busy overlay and five text helpers.
//
// Invariants:
// - The open dialogs are the children of #zvx-modal-root, in stacking order;
//   the last child is the topmost. The kit keeps no list of its own.
// - Only the topmost dialog reacts to keys, and the focus is always inside
//   it; closing a dialog gives the focus back to where it was when it opened
//   (that is what makes the outer dialog's keys work again).
// - The busy overlay lives on the body, never in the modal root: there it
//   would become the root's last child and switch off the open dialog's keys.
//   A dialog opened while it is up stacks above it.
//
// Other dialogs (part editors, settings, …) live in their own files and use
// ZVX.openModal.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  // ==== Text helpers =====================================================

  /** Text for HTML content and double-quoted attributes (& < > " escaped; ' stays). */
  function esc(value) {
    if (value === null || value === undefined) return '';
    return String(value).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }

  /**
   * JSON text safe inside an HTML comment or a script element: every angle
   * bracket becomes a \u escape, so "</script>", "<!--", "-->" and "--!>"
   * cannot occur, and JSON.parse still gives back the same characters.
   */
  function jsonEmbed(value) {
    var text = JSON.stringify(value);
    if (text === undefined) text = 'null';
    return text.replace(/</g, '\\u003c').replace(/>/g, '\\u003e');
  }

  /** Plain text with line breaks as escaped HTML lines joined by "<br />". */
  function plainToBr(text) {
    return String(text === null || text === undefined ? '' : text).split(/\r\n|\r|\n/).map(esc).join('<br />');
  }

  /** The reverse of plainToBr: comments skipped, br gives "\n", other nodes their text; trimmed. */
  function brToPlain(el) {
    if (!el) return '';
    var out = '';
    var nodes = el.childNodes;
    for (var i = 0; i < nodes.length; i++) {
      var n = nodes[i];
      if (n.nodeType === 8) continue;
      if (n.nodeType === 1 && n.nodeName.toLowerCase() === 'br') out += '\n';
      else out += n.textContent || '';
    }
    return out.trim();
  }

  // The Japanese collator is made on the first comparison: making it loads
  // the language's collation data, a cost every start paid at load for
  // lists (templates, user parts) that are sorted only when they are read.
  var japaneseCollator;
  /** Order of two names for the page's lists: Japanese collation, or code units where Intl is missing. */
  function compareJapanese(a, b) {
    var x = String(a), y = String(b);
    if (japaneseCollator === undefined) {
      japaneseCollator = typeof Intl === 'object' && Intl.Collator ? new Intl.Collator('ja') : null;
    }
    return japaneseCollator ? japaneseCollator.compare(x, y) : (x < y ? -1 : x > y ? 1 : 0);
  }

  /** A message as one block of escaped lines. Callers pass plain text, never markup. */
  function messageHtml(message) {
    return '<div class="zvx-dialog-msg">' + plainToBr(message) + '</div>';
  }

  // ==== Modal frame ======================================================

  var SIZES = { xwide: 1, wide: 1, mid: 1, sm: 1 };
  var FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), ' +
    'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

  function modalRoot() {
    var root = document.getElementById('zvx-modal-root');
    if (!root) {
      root = document.createElement('div');
      root.id = 'zvx-modal-root';
      document.body.appendChild(root);
    }
    return root;
  }

  function isTopmost(wrap) {
    var root = document.getElementById('zvx-modal-root');
    return !!root && root.lastElementChild === wrap;
  }

  function isComposing(e) { return e.isComposing || e.keyCode === 229; }

  function rendered(el) { return !!(el.offsetWidth || el.offsetHeight || el.getClientRects().length); }

  /** True while a menu that closes itself on Escape is shown above a dialog. */
  function menuTakesEscape() {
    var ids = ['zvxUpCtx', 'zvxInlineCtx'];
    for (var i = 0; i < ids.length; i++) {
      var m = document.getElementById(ids[i]);
      if (!m || !rendered(m)) continue;
      var cs = window.getComputedStyle(m);
      if (cs.display !== 'none' && cs.visibility !== 'hidden') return true;
    }
    return false;
  }

  function focusables(box) {
    return Array.prototype.filter.call(box.querySelectorAll(FOCUSABLE), function (el) {
      return rendered(el) && el.getAttribute('tabindex') !== '-1';
    });
  }

  /** Puts the primary or warn button first; the others keep their order. */
  function orderButtons(list) {
    var i = list.findIndex(function (b) { return b && (b.primary || b.warn); });
    if (i <= 0) return list.slice();
    var out = list.slice();
    var lead = out.splice(i, 1)[0];
    out.unshift(lead);
    return out;
  }

  /**
   * Opens a dialog and returns its handle { el, wrap, body, close }.
   * @param {object} opts ModalOptions: title, body, size, boxClass, nopad,
   *   footNote, buttons [{label, primary, warn, onClick}], onClose, keepOnEsc,
   *   noTabTrap, noBackdropClose, initialFocus.
   */
  function openModal(opts) {
    var o = opts || {};
    var restoreTo = document.activeElement;

    var wrap = document.createElement('div');
    wrap.className = 'zvx-modal';
    var box = document.createElement('div');
    box.className = 'zvx-modal-box' + (SIZES[o.size] ? ' ' + o.size : '') + (o.boxClass ? ' ' + o.boxClass : '');
    var head = document.createElement('div');
    head.className = 'zvx-modal-head';
    // ✕ is for the mouse (Escape does the same): Tab goes to the dialog's
    // own fields and buttons.
    head.innerHTML = '<h2>' + esc(o.title || '') + '</h2><button type="button" class="x" title="閉じる" tabindex="-1">✕</button>';
    var body = document.createElement('div');
    body.className = 'zvx-modal-body' + (o.nopad ? ' nopad' : '');
    if (o.body instanceof Node) body.appendChild(o.body);
    else if (o.body !== undefined && o.body !== null) body.innerHTML = String(o.body);
    var foot = document.createElement('div');
    foot.className = 'zvx-modal-foot';
    if (o.footNote) {
      var note = document.createElement('span');
      note.className = 'note';
      note.textContent = o.footNote;
      foot.appendChild(note);
    }
    var spacer = document.createElement('span');
    spacer.className = 'zvx-spacer';
    foot.appendChild(spacer);
    box.appendChild(head);
    box.appendChild(body);
    box.appendChild(foot);
    wrap.appendChild(box);

    var closed = false;
    var handle = { el: wrap, wrap: wrap, body: body, close: close };

    function close() {
      if (closed) return;
      closed = true;
      document.removeEventListener('keydown', onKey, true);
      if (wrap.parentNode) wrap.parentNode.removeChild(wrap);
      if (overBusy) modalClosed();
      try {
        if (restoreTo && restoreTo.focus && document.contains(restoreTo)) restoreTo.focus();
      } catch (e) { /* a focus target that cannot take it is left alone */ }
      if (typeof o.onClose === 'function') o.onClose();
    }

    var specs = orderButtons(Array.isArray(o.buttons) && o.buttons.length ? o.buttons : [{ label: '閉じる' }]);
    specs.forEach(function (spec) {
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'zvx-tb-btn' + (spec.primary ? ' primary' : spec.warn ? ' warn' : '');
      b.textContent = spec.label === undefined ? '' : String(spec.label);
      b.addEventListener('click', function () {
        if (b.disabled) return;
        if (typeof spec.onClick !== 'function') { close(); return; }
        // Disabled while the action runs: a second click or Ctrl+Enter must
        // not commit twice (two undo steps for one action).
        b.disabled = true;
        var done = function (result) {
          b.disabled = false;
          if (document.contains(b)) {
            var a = document.activeElement;
            if (!a || a === document.body) b.focus();
          }
          return result;
        };
        Promise.resolve()
          .then(function () { return spec.onClick(handle); })
          .then(function (result) {
            done();
            if (result !== false) close();
          }, function (err) {
            done();
            console.error('dialog action failed: ' + (err && err.message ? err.message : String(err)));
          });
      });
      foot.appendChild(b);
    });

    head.querySelector('.x').addEventListener('click', close);
    wrap.addEventListener('mousedown', function (e) {
      if (e.target === wrap && !o.noBackdropClose) close();
    });

    function onKey(e) {
      if (isComposing(e)) return;
      if (!isTopmost(wrap)) return;
      if (e.key === 'Escape') {
        if (o.keepOnEsc) return;
        // A menu shown over the dialog closes itself on this key; the dialog
        // and its edits stay.
        if (menuTakesEscape()) return;
        e.stopPropagation();
        e.preventDefault();
        close();
        return;
      }
      if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
        var btn = foot.querySelector('button.primary:not([disabled])') || foot.querySelector('button.warn:not([disabled])');
        if (btn) {
          e.preventDefault();
          e.stopImmediatePropagation();
          btn.click();
        }
        return;
      }
      if (e.key === 'Tab' && !o.noTabTrap) {
        var list = focusables(box);
        if (!list.length) { e.preventDefault(); return; }
        var first = list[0], last = list[list.length - 1];
        var active = document.activeElement;
        if (!box.contains(active)) {
          e.preventDefault();
          (e.shiftKey ? last : first).focus();
        } else if (e.shiftKey && active === first) {
          e.preventDefault();
          last.focus();
        } else if (!e.shiftKey && active === last) {
          e.preventDefault();
          first.focus();
        }
      }
    }

    // A dialog that opens while the busy overlay is up (an error, a
    // question of the work it covers) stacks above it: the user must be able
    // to answer it.
    var overBusy = modalOpened();
    if (overBusy) wrap.classList.add('over-busy');
    document.addEventListener('keydown', onKey, true);
    modalRoot().appendChild(wrap);

    // Also run again when the keys turn up outside the dialog (see focusTopModal).
    wrap._zvxFocus = takeFocus;
    // The focus moves in as soon as the caller has filled the dialog (its
    // own script, which runs before any key is handled): keys typed right
    // after the key or click that opened it land in the dialog, never in
    // the screen behind it. A moment later it moves in again for a body
    // filled after a wait, unless it is already at work in the dialog.
    Promise.resolve().then(takeFocus);
    function takeFocusAgain() {
      var at = document.activeElement;
      if (at === box || !box.contains(at)) takeFocus();
    }
    setTimeout(takeFocusAgain, 30);
    // On a busy machine the body can be filled, or the focus lost to the
    // screen behind, after that moment: once more when the dialog is drawn,
    // where nothing in it has the focus yet.
    if (typeof ZVX.paint === 'function') {
      ZVX.paint().then(function () {
        var at = document.activeElement;
        if (!at || at === document.body) takeFocus();
      });
    }

    function takeFocus() {
      if (closed) return;
      var target = null;
      if (o.initialFocus) {
        target = typeof o.initialFocus === 'string' ? box.querySelector(o.initialFocus) : o.initialFocus;
        if (target && !box.contains(target)) target = null;
        // A named target that cannot take the focus now (a disabled button)
        // leaves it to the box: the dialog chose not to start in a field.
        if (target && target.disabled) { focusBox(); return; }
      }
      if (!target) target = body.querySelector('input, textarea, select');
      // Else the default button, so that Enter answers a notice or a
      // question at once.
      if (!target) target = foot.querySelector('button.primary:not([disabled])');
      if (target) {
        target.focus();
        if (typeof target.select === 'function' && target.value) {
          try { target.select(); } catch (e) { /* number inputs cannot select */ }
        }
        if (box.contains(document.activeElement)) return;
      }
      // The box, not a button, so that Enter cannot start a dangerous action.
      focusBox();
    }

    function focusBox() {
      box.setAttribute('tabindex', '-1');
      box.focus();
    }

    return handle;
  }

  /**
   * Gives the keyboard focus back to the topmost dialog, where it goes when
   * the dialog opens; false when no dialog is open. For keys that reach a
   * frame of the page while a dialog is open: after a native menu the web
   * view hands the focus back to the frame that had it, not to the dialog.
   */
  function focusTopModal() {
    var root = document.getElementById('zvx-modal-root');
    var top = root && root.lastElementChild;
    if (!top || typeof top._zvxFocus !== 'function') return false;
    top._zvxFocus();
    return true;
  }

  /**
   * Escape for a keepOnEsc dialog: on the backdrop, so keys from the head,
   * body and buttons all arrive. `before` returning exactly true keeps the
   * dialog open (its own menu took the key).
   */
  function attachEscClose(handle, before) {
    handle.wrap.addEventListener('keydown', function (e) {
      if (e.key !== 'Escape' || isComposing(e) || !isTopmost(handle.wrap)) return;
      e.preventDefault();
      e.stopPropagation();
      if (typeof before === 'function' && before() === true) return;
      handle.close();
    });
  }

  // ==== Confirmations ====================================================

  /** Promise of true (OK) or false (cancel, ✕, Escape, backdrop). */
  function confirm(message, options) {
    var o = options || {};
    return new Promise(function (resolve) {
      var answered = false;
      var answer = function (v) { if (!answered) { answered = true; resolve(v); } };
      openModal({
        title: o.title || '確認', size: 'sm', body: messageHtml(message),
        buttons: [
          { label: o.cancelLabel || 'キャンセル', onClick: function () { answer(false); } },
          { label: o.okLabel || 'OK', primary: !o.danger, warn: !!o.danger, onClick: function () { answer(true); } }
        ],
        onClose: function () { answer(false); }
      });
    });
  }

  /** Promise resolved (without a value) when the notice is closed. */
  function alert(message, options) {
    var o = options || {};
    return new Promise(function (resolve) {
      openModal({
        title: o.title || 'お知らせ', size: 'sm', body: messageHtml(message),
        buttons: [{ label: o.okLabel || 'OK', primary: true }],
        onClose: function () { resolve(); }
      });
    });
  }

  /** Promise of "save", "discard" or "cancel"; every other way of closing is "cancel". */
  function confirm3(message, options) {
    var o = options || {};
    return new Promise(function (resolve) {
      var answered = false;
      var answer = function (v) { if (!answered) { answered = true; resolve(v); } };
      openModal({
        title: o.title || '確認', size: 'sm', body: messageHtml(message),
        buttons: [
          { label: o.saveLabel || '保存する', primary: true, onClick: function () { answer('save'); } },
          { label: o.discardLabel || '保存しない', warn: true, onClick: function () { answer('discard'); } },
          { label: o.cancelLabel || 'キャンセル', onClick: function () { answer('cancel'); } }
        ],
        onClose: function () { answer('cancel'); }
      });
    });
  }

  /** A small dialog with one plain multi-line text; onOk receives the text. Returns the handle. */
  function editText(options) {
    var o = options || {};
    var rows = Number(o.rows) > 0 ? Math.floor(Number(o.rows)) : 4;
    var h = openModal({
      title: o.title || 'テキストを編集', size: 'sm',
      body: '<div class="zvx-field"><label for="etText">' + esc(o.label || 'テキスト') + '</label>' +
        '<textarea id="etText" rows="' + rows + '"></textarea></div>',
      initialFocus: '#etText',
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK', primary: true, onClick: function (handle) {
          var ta = handle.body.querySelector('#etText');
          if (typeof o.onOk === 'function') return o.onOk(ta ? ta.value : '');
        } }
      ]
    });
    var ta = h.body.querySelector('#etText');
    ta.value = o.value === null || o.value === undefined ? '' : String(o.value);
    // After the kit's own initial focus: the caret at the end, nothing selected.
    setTimeout(function () {
      if (!document.contains(ta)) return;
      ta.focus();
      ta.setSelectionRange(ta.value.length, ta.value.length);
    }, 40);
    return h;
  }

  // ==== Toast ============================================================

  var toastTimer = null;

  /** Shows a short message; a new toast replaces a showing one and restarts its time. */
  function toast(message, ms) {
    var el = document.getElementById('zvxToast');
    if (!el) {
      el = document.createElement('div');
      el.id = 'zvxToast';
      el.className = 'zvx-toast';
      document.body.appendChild(el);
    }
    el.textContent = message === null || message === undefined ? '' : String(message);
    el.classList.add('show');
    if (toastTimer) clearTimeout(toastTimer);
    toastTimer = setTimeout(function () {
      toastTimer = null;
      el.classList.remove('show');
    }, typeof ms === 'number' && ms > 0 ? ms : 2000);
  }

  // ==== Busy overlay =====================================================
  //
  // Where the window draws a cover of its own (ZVX.host.cover: the desktop
  // program), that cover is the overlay: the web view, drawing without the
  // compositor, repaints the whole window for a fixed element of the page,
  // and that frame alone cost more than the work it announced. The window
  // draws its cover while the page is busy. Elsewhere the page's own veil
  // (#zvxBusy) is the overlay.

  var busyEl = null;
  var busyLabels = [];  // { text } entries, most recent last
  var busyAtOnce = false;  // busyNow was asked for the current run
  var modalsOverBusy = 0;  // dialogs opened while the overlay was up, still open
  var coverSent = null;  // what the window's cover last got: { text, now }, or null
  var BUSY_DEFAULT = '処理しています…';

  function hostCover() {
    var host = ZVX.host;
    return host && typeof host.cover === 'function' ? host.cover : null;
  }

  function busyElement() {
    if (busyEl) return busyEl;
    busyEl = document.createElement('div');
    busyEl.id = 'zvxBusy';
    busyEl.className = 'zvx-busy';
    busyEl.innerHTML = '<div class="zvx-busy-box"><span class="zvx-busy-spin"></span><span class="zvx-busy-msg"></span></div>';
    document.body.appendChild(busyEl);
    return busyEl;
  }

  function busyText() {
    return busyLabels.length ? busyLabels[busyLabels.length - 1].text : null;
  }

  /**
   * Brings the window's cover in line with the overlay's state. A dialog
   * opened while the overlay is up must be answerable, and nothing of the
   * page can stack above the window's cover: it steps aside until the
   * dialog closes.
   */
  function syncCover(cover) {
    var text = modalsOverBusy ? null : busyText();
    var want = text === null ? null : { text: text, now: busyAtOnce || !!(coverSent && coverSent.now) };
    var same = want && coverSent ? want.text === coverSent.text && want.now === coverSent.now : want === coverSent;
    if (same) return;
    coverSent = want;
    // A cover the window could not show leaves the page as it is: the work
    // goes on, only without the veil.
    cover(text, want ? want.now : false).then(null, function () {});
  }

  /** Shows or updates the page's own veil. */
  function syncVeil() {
    var el = busyElement();
    if (busyLabels.length) {
      el.querySelector('.zvx-busy-msg').textContent = busyText();
      document.body.classList.add('zvx-busy-on');
      el.classList.add('on');
      if (busyAtOnce) el.classList.add('now');
    } else {
      document.body.classList.remove('zvx-busy-on');
      el.classList.remove('on', 'now');
    }
  }

  /** True when the window's cover is the overlay. */
  function syncBusy() {
    var cover = hostCover();
    if (cover) syncCover(cover);
    else syncVeil();
    return !!cover;
  }

  /**
   * Shows the busy overlay (visible only after 0.3 s, through a delay that
   * runs even while the page's thread is blocked) and returns `done`, which
   * works once. Nested calls keep it up until the outermost `done`.
   */
  function busy(label) {
    var entry = { text: label || BUSY_DEFAULT };
    busyLabels.push(entry);
    syncBusy();
    var ended = false;
    return function done() {
      if (ended) return;
      ended = true;
      var i = busyLabels.indexOf(entry);
      if (i >= 0) busyLabels.splice(i, 1);
      if (!busyLabels.length) busyAtOnce = false;
      syncBusy();
    };
  }

  /**
   * Shows the busy overlay that is up at once, without its delay: for work
   * about to hold the page's thread for long (the page's own delay does not
   * run then in every engine). Resolves when the work may start: at once
   * for the window's cover, which the window draws while the page works;
   * after a frame for the page's veil, which must be drawn before.
   */
  function busyNow() {
    if (!busyLabels.length) return Promise.resolve();
    busyAtOnce = true;
    return syncBusy() ? Promise.resolve() : paint();
  }

  /** Resolves after two animation frames: the overlay already in the DOM is drawn once. */
  function paint() {
    return new Promise(function (resolve) {
      requestAnimationFrame(function () { requestAnimationFrame(function () { resolve(); }); });
    });
  }

  /** A dialog opens: while the overlay is up it must stay answerable. */
  function modalOpened() {
    if (!busyLabels.length) return false;
    modalsOverBusy++;
    syncBusy();
    return true;
  }

  function modalClosed() {
    modalsOverBusy = Math.max(0, modalsOverBusy - 1);
    syncBusy();
  }

  ZVX.esc = esc;
  ZVX.jsonEmbed = jsonEmbed;
  ZVX.plainToBr = plainToBr;
  ZVX.brToPlain = brToPlain;
  ZVX.compareJapanese = compareJapanese;
  ZVX.openModal = openModal;
  ZVX.attachEscClose = attachEscClose;
  ZVX.focusTopModal = focusTopModal;
  ZVX.confirm = confirm;
  ZVX.alert = alert;
  ZVX.confirm3 = confirm3;
  ZVX.editText = editText;
  ZVX.toast = toast;
  ZVX.busyNow = busyNow;
  ZVX.busy = busy;
  ZVX.paint = paint;
})();
