// In-place text editing: one text field of a part becomes editable content
// with a caret, and Enter, Backspace, Delete and paste write correct
// paragraphs and list items, as in a word processor.
//
// Which elements are fields comes from the part definitions only (`fields`,
// `listEdit`, `listWhen`, `noTextEdit`); no part has code of its own here.
//
// Invariants:
// - At most one in-place edit is open (`edit`). While it is open the field
//   carries contenteditable and the class zvx-inline-on, the frame body the
//   class zvx-inline-editing; `endMarks` removes all three, and the export
//   copy never carries them (`stripMarks`).
// - Every commit is one applyChange taken from the state before the edit
//   (the field is set back to `before` first), so one undo restores it.
// - Pending paragraphs (added by Enter at a paragraph's edge) are in the
//   document but not in the history until something is typed into them.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MOUSE_OPEN_MS = 700;    // a double click opens in place only this soon after its mouse-down
  var TRIM_STEPS = 200;
  var CARET_MARK = '<span data-zvx-caret="1"></span>';
  var LIST_PARTS = '.list-check,.list-step,.list-disc,.list-decimal,.list-arrow,.list-plain';
  var MEDIA = 'img,svg,video,audio,iframe,object,embed,canvas,input,select,textarea,button,hr';
  var BLANK_RE = /[\s\u3000\u00a0]/g;

  var MSG_DONE = '書き換えました（元に戻す＝Ctrl+Z）';
  var HINTS = {
    para: 'その場で編集中： Enter=次の段落 / Shift+Enter=段落の中で改行 / Ctrl+Enter・外をクリック=確定 / Esc=やめる / Tab・端で↑↓←→=隣の器へ',
    item: 'その場で編集中： Enter=次の項目 / Shift+Enter=項目の中で改行 / Ctrl+Enter・外をクリック=確定 / Esc=やめる / Tab・端で↑↓←→=隣の器へ',
    one: 'その場で編集中： Enter=確定 / Esc=やめる / Tab・端で↑↓←→=隣の器へ',
    other: 'その場で編集中： Enter=確定 / Shift+Enter=改行 / Esc=やめる / Tab・端で↑↓←→=隣の器へ'
  };

  var lastDown = null;     // {el, ctrl, x, y, time} of the last mouse-down in the frame
  var edit = null;         // InplaceEdit: {el, before, guard, target, kind, counted}
  var askOpen = false;     // the paste question is open
  var pending = new Set(); // holders added by Enter at an edge, not yet in the history
  var born = new WeakSet();// holders made by splitting or pasting (removed when committed empty)

  var access = ZVX.editorAccess;
  var has = access.has;
  var edCall = access.call;
  var editorMode = access.mode;
  var selection = access.selection;
  var frameDoc = access.frameDoc;
  var framePage = access.framePage;
  function ed() { return ZVX.editor || null; }
  function esc(s) { return ZVX.esc(s); }
  function toast(msg) { if (typeof ZVX.toast === 'function') ZVX.toast(msg); }
  function isEl(n) { return !!n && n.nodeType === 1; }

  /** One undoable change; without the editor core the change runs plainly. */
  function applyChange(fn) {
    var e = ed();
    if (has(e, 'applyChange')) e.applyChange(fn);
    else fn();
  }
  function select(els) { edCall('select', els.filter(Boolean)); }

  /* {====================================================================
   * Fields
   * ==================================================================== */

  function matchesIn(root, sel) {
    try { return Array.prototype.slice.call(root.querySelectorAll(sel)); } catch (e) { return []; }
  }

  function isSelfSel(sel) { return !sel || sel === ':scope'; }

  /**
   * The field that contains the element: {el, def, field, oneline, guard, fromList}.
   * @param {Node} node
   * @returns {Object|null}
   */
  function targetOf(node) {
    if (!isEl(node)) return null;
    var page = framePage();
    if (!page || !page.contains(node)) return null;
    var doc = page.ownerDocument;
    var part = ZVX.resolvePartEl(node, doc.body);
    if (!part) return null;
    var def = ZVX.partOf(part);
    if (!def || def.noTextEdit) return null;
    if (def.listEdit) {
      var items = matchesIn(part, def.listEdit);
      var item = null;
      for (var i = 0; i < items.length; i++) {
        if (items[i] === node || items[i].contains(node)) { item = items[i]; break; }
      }
      if (!item) return null;
      if (def.listWhen) {
        var when = item.querySelector('.when');
        if (when && (when === node || when.contains(node))) {
          return { el: when, def: def, oneline: true, guard: [], fromList: true };
        }
        return { el: item, def: def, oneline: true, guard: when ? [when] : [], fromList: true };
      }
      return { el: item, def: def, oneline: true, guard: [], fromList: true };
    }
    var specs = Array.isArray(def.fields) ? def.fields : [];
    for (var k = 0; k < specs.length; k++) {
      var spec = specs[k];
      if (!spec) continue;
      var el = null;
      if (isSelfSel(spec.sel)) {
        el = part;
      } else {
        var cands = matchesIn(part, spec.sel);
        for (var c = 0; c < cands.length; c++) {
          if (cands[c] === node || cands[c].contains(node)) { el = cands[c]; break; }
        }
      }
      if (el) return { el: el, def: def, field: spec, oneline: !(spec.multiline || spec.brk), guard: [] };
    }
    return null;
  }

  /** The field kind: para, item, code, brk, multi or one. */
  function kindOf(t) {
    if (t.oneline || t.fromList) return 'one';
    var spec = t.field || {};
    if (spec.text && spec.multiline) return 'code';
    if (spec.brk) return 'brk';
    if (!spec.multiline) return 'one';
    var el = t.el;
    if (isSelfSel(spec.sel) && el.localName === 'p' && el.parentElement) {
      var p = el.parentElement;
      if (p.localName === 'li') {
        var list = p.parentElement;
        return list && list.matches(LIST_PARTS) ? 'item' : 'multi';
      }
      if (p.localName === 'td' || p.localName === 'th') return 'multi';
      return 'para';
    }
    return 'multi';
  }

  function splitting(kind) { return kind === 'para' || kind === 'item'; }

  /** The element added and removed as a unit: the li of an item, else the field. */
  function holderOf(el, kind) {
    if (kind === 'item' && el.parentElement && el.parentElement.localName === 'li') return el.parentElement;
    return el;
  }

  /** Every field of the page in document order, each once. */
  function fieldsOfPage() {
    var page = framePage();
    if (!page) return [];
    var out = [];
    var seen = new Set();
    var all = page.querySelectorAll('*');
    for (var i = 0; i < all.length; i++) {
      var t = targetOf(all[i]);
      if (t && !seen.has(t.el)) { seen.add(t.el); out.push(t); }
    }
    return out;
  }

  /* }====================================================================
   * Content helpers
   * ==================================================================== */

  function isBlank(node) {
    if (!node) return true;
    if (isEl(node) && node.matches(MEDIA)) return false;
    if (typeof node.querySelector === 'function' && node.querySelector(MEDIA)) return false;
    return String(node.textContent || '').replace(BLANK_RE, '') === '';
  }

  function isAtomic(el) {
    return el.matches(MEDIA) || el.hasAttribute('id') || el.hasAttribute('name');
  }

  /** Drops the empty wrappers and breaks that a cut leaves at one edge. */
  function trimEdge(container, atEnd) {
    for (var step = 0; step < TRIM_STEPS; step++) {
      var cur = atEnd ? container.lastChild : container.firstChild;
      while (cur && isEl(cur) && !isAtomic(cur) && cur.hasChildNodes()) cur = atEnd ? cur.lastChild : cur.firstChild;
      if (!cur) return;
      var empty = (cur.nodeType === 3 && cur.data === '') || (isEl(cur) && cur.localName === 'br') ||
        (isEl(cur) && !isAtomic(cur) && !cur.hasChildNodes());
      if (!empty) return;
      cur.parentNode.removeChild(cur);
    }
  }

  function trimmedHtml(html, atEnd, atStart) {
    var box = frameDoc().createElement('div');
    box.innerHTML = html;
    if (atEnd) trimEdge(box, true);
    if (atStart) trimEdge(box, false);
    return box.innerHTML;
  }

  function hasContent(frag) {
    return String(frag.textContent || '') !== '' || !!frag.querySelector('br') || !!frag.querySelector(MEDIA);
  }

  function fragHtml(frag) {
    var box = frameDoc().createElement('div');
    box.appendChild(frag);
    return box;
  }

  /** The caret's range when it lies inside the field, else null. */
  function caretRange(field) {
    var win = field.ownerDocument.defaultView;
    var s = win.getSelection();
    if (!s || !s.rangeCount) return null;
    var r = s.getRangeAt(0);
    if (!field.contains(r.startContainer) || !field.contains(r.endContainer)) return null;
    return r;
  }

  /**
   * Cuts the field at the caret (a selection is deleted first, like typing
   * over it): {head, tail} as HTML with the cut edges trimmed, whether the
   * caret is at the field's start or end, and whether each side is blank.
   */
  function cutAtCaret(field) {
    var r = caretRange(field);
    if (!r) return null;
    if (!r.collapsed) r.deleteContents();
    var doc = field.ownerDocument;
    var hr = doc.createRange();
    hr.setStart(field, 0);
    hr.setEnd(r.startContainer, r.startOffset);
    var tr = doc.createRange();
    tr.setStart(r.startContainer, r.startOffset);
    tr.setEnd(field, field.childNodes.length);
    var head = fragHtml(hr.cloneContents());
    var tail = fragHtml(tr.cloneContents());
    var atStart = !hasContent(head), atEnd = !hasContent(tail);
    trimEdge(head, true);
    trimEdge(tail, false);
    return {
      head: head.innerHTML, tail: tail.innerHTML, atStart: atStart, atEnd: atEnd,
      headBlank: isBlank(head), tailBlank: isBlank(tail)
    };
  }

  function isCaretAtEdge(field, atEnd) {
    var r = caretRange(field);
    if (!r || !r.collapsed) return false;
    var doc = field.ownerDocument;
    var side = doc.createRange();
    if (atEnd) { side.setStart(r.endContainer, r.endOffset); side.setEnd(field, field.childNodes.length); }
    else { side.setStart(field, 0); side.setEnd(r.startContainer, r.startOffset); }
    return !hasContent(fragHtml(side.cloneContents()));
  }

  /** A new element like the field: its tag, classes and style, never its id. */
  function makeShell(field) {
    var el = field.ownerDocument.createElement(field.localName);
    var cls = Array.prototype.filter.call(field.classList, function (c) { return c !== 'zvx-inline-on'; });
    if (cls.length) el.className = cls.join(' ');
    var st = field.getAttribute('style');
    if (st && st.trim()) el.setAttribute('style', st);
    return el;
  }

  /**
   * Adds a sibling paragraph (or item) like the field with this HTML before
   * or after the reference holder; it is born. Returns {field, holder}.
   */
  function addSibling(field, kind, refHolder, html, where) {
    var shell = makeShell(field);
    shell.innerHTML = html;
    var holder = shell;
    if (kind === 'item') {
      holder = field.ownerDocument.createElement('li');
      holder.appendChild(shell);
    }
    refHolder.parentNode.insertBefore(holder, where === 'before' ? refHolder : refHolder.nextSibling);
    born.add(holder);
    return { field: shell, holder: holder };
  }

  /** The part to select when a holder goes: its previous sibling, else the next, else none. */
  function neighbourOf(holder) {
    var n = holder.previousElementSibling || holder.nextElementSibling;
    if (!n) return null;
    if (ZVX.partOf(n)) return n;
    for (var c = n.firstElementChild; c; c = c.nextElementSibling) if (ZVX.partOf(c)) return c;
    return null;
  }

  /* }====================================================================
   * Begin and end
   * ==================================================================== */

  function placeCaret(doc, range) {
    var s = doc.defaultView.getSelection();
    s.removeAllRanges();
    s.addRange(range);
  }

  function caretAtEdge(field, atStart) {
    var doc = field.ownerDocument;
    var r = doc.createRange();
    r.selectNodeContents(field);
    r.collapse(!!atStart);
    placeCaret(doc, r);
  }

  function caretAtPoint(field, x, y) {
    var doc = field.ownerDocument;
    var r = typeof doc.caretRangeFromPoint === 'function' ? doc.caretRangeFromPoint(x, y) : null;
    if (!r && typeof doc.caretPositionFromPoint === 'function') {
      var p = doc.caretPositionFromPoint(x, y);
      if (p) { r = doc.createRange(); r.setStart(p.offsetNode, p.offset); r.collapse(true); }
    }
    if (!r || !field.contains(r.startContainer)) return false;
    placeCaret(doc, r);
    return true;
  }

  function onFieldInput() {
    if (!edit) return;
    // Typed text counts as an unsaved change at once: the recovery copy and
    // the close check must see it before it is committed.
    if (!edit.counted && edit.el.innerHTML !== edit.before) {
      edit.counted = true;
      if (has(ed(), 'markDirty')) { ed().markDirty(); return; }
    }
    if (edit.counted && typeof ZVX.updateFileLabel === 'function') ZVX.updateFileLabel();
  }

  /**
   * Opens an in-place edit on the target. opts: {x, y} pointer, at "start"
   * or "end", range, column {x, line: "first"|"last"} (a caret move).
   */
  function begin(t, opts) {
    var o = opts || {};
    var doc = frameDoc();
    if (!doc || !t || !t.el || !t.el.isConnected) return false;
    if (edit) finish(true);
    // A field of a long document not yet drawn (the caret moved on into it) is drawn first.
    if (ZVX.laterBlocks) ZVX.laterBlocks.reveal(t.el);
    if (!o.column && ZVX.caretNav) ZVX.caretNav.forgetColumn();
    var kind = kindOf(t);
    var zd = ZVX.doc;
    edit = {
      el: t.el, before: t.el.innerHTML, guard: t.guard || [], target: t, kind: kind, counted: false,
      // The unsaved state as the field found it, for an edit that ends with no change.
      wasDirty: !!(zd && zd.dirty), gen: zd ? (zd.editGen || 0) : 0
    };
    edit.guard.forEach(function (g) { g.setAttribute('contenteditable', 'false'); });
    t.el.setAttribute('contenteditable', 'true');
    t.el.classList.add('zvx-inline-on');
    if (doc.body) doc.body.classList.add('zvx-inline-editing');
    t.el.addEventListener('input', onFieldInput);
    try { t.el.focus({ preventScroll: true }); } catch (e) { t.el.focus(); }
    try {
      var placed = false;
      if (o.at === 'start') { caretAtEdge(t.el, true); placed = true; }
      else if (o.range) { placeCaret(doc, o.range); placed = true; }
      else if (o.column && ZVX.caretNav) placed = ZVX.caretNav.placeOnLine(t.el, o.column.line, o.column.x);
      else if ((o.x || o.y) && o.at !== 'end') placed = caretAtPoint(t.el, o.x, o.y);
      if (!placed) caretAtEdge(t.el, o.at === 'start');
    } catch (e) { /* the field stays editable without a caret */ }
    edCall('setStatusHint', HINTS[kind] || HINTS.other);
    return true;
  }

  function endMarks() {
    var e = edit;
    edit = null;
    if (!e) return null;
    var el = e.el;
    el.removeEventListener('input', onFieldInput);
    el.removeAttribute('contenteditable');
    el.classList.remove('zvx-inline-on');
    if (el.getAttribute('class') !== null && !el.getAttribute('class').trim()) el.removeAttribute('class');
    if (el.getAttribute('style') !== null && !el.getAttribute('style').trim()) el.removeAttribute('style');
    e.guard.forEach(function (g) {
      g.removeAttribute('contenteditable');
      if (g.getAttribute('style') !== null && !g.getAttribute('style').trim()) g.removeAttribute('style');
    });
    var doc = el.ownerDocument;
    if (doc && doc.body) doc.body.classList.remove('zvx-inline-editing');
    edCall('setStatusHint', null);
    return e;
  }

  /** An edit whose field left the document (a rebuild or an undo from the menu) is dropped. */
  function dropIfStale() {
    if (edit && !edit.el.isConnected) {
      var e = edit;
      edit = null;
      var doc = frameDoc();
      if (doc && doc.body) doc.body.classList.remove('zvx-inline-editing');
      e.el.removeEventListener('input', onFieldInput);
      edCall('setStatusHint', null);
    }
    pending.forEach(function (h) { if (!h.isConnected) pending.delete(h); });
  }

  /**
   * An edit that ended with the text it began with (Escape, or typed and
   * taken back) leaves the unsaved state as it was: typing marked the
   * document at once, but there is nothing to save and nothing to undo.
   * Only when no other change came in between.
   */
  function restoreDirty(e) {
    var doc = ZVX.doc;
    if (!e.counted || e.wasDirty || !doc || (doc.editGen || 0) !== e.gen + 1) return;
    doc.dirty = false;
    if (typeof ZVX.updateFileLabel === 'function') ZVX.updateFileLabel();
  }

  /** Puts a pending holder into the history: out of the document, then back in one change. */
  function enterHistory(holder, then) {
    pending.delete(holder);
    var parent = holder.parentNode, next = holder.nextSibling;
    parent.removeChild(holder);
    var out;
    applyChange(function () {
      parent.insertBefore(holder, next);
      if (then) out = then();
    });
    return out;
  }

  /**
   * Commit: one applyChange when the text changed; nothing at all when not.
   * @param {boolean} quiet  no toast
   * @param {boolean} [enterOnBlank]  Enter in a blank field: a removable
   *   holder goes even when it was blank before typing began, so Enter on an
   *   empty paragraph never leaves it behind
   */
  function finish(quiet, enterOnBlank) {
    dropIfStale();
    if (!edit) return;
    var kind = edit.kind, def = edit.target.def;
    var holder = holderOf(edit.el, kind);
    var e = endMarks();
    var el = e.el;
    if (el.innerHTML !== e.before) {
      if (kind === 'code') brToNewlines(el);
      if (splitting(kind)) trimEdge(el, true);
    }
    var html = el.innerHTML;
    var blank = splitting(kind) && isBlank(el);
    if (pending.has(holder)) {
      if (blank) {
        pending.delete(holder);
        var nb = neighbourOf(holder);
        holder.parentNode.removeChild(holder);
        select([nb]);
      } else {
        enterHistory(holder);
        if (!quiet) toast(MSG_DONE);
      }
      return;
    }
    if (html === e.before && !(enterOnBlank && blank)) { restoreDirty(e); return; }
    var onlyItem = kind === 'item' && holder.parentElement && holder.parentElement.children.length <= 1;
    if (blank && (def.emptyDeletes || born.has(holder)) && !onlyItem) {
      el.innerHTML = e.before;
      var next = neighbourOf(holder);
      applyChange(function () { holder.parentNode.removeChild(holder); });
      born.delete(holder);
      select([next]);
      return;
    }
    if (html === e.before) { restoreDirty(e); return; }
    el.innerHTML = e.before;
    applyChange(function () { el.innerHTML = html; });
    if (!quiet) toast(MSG_DONE);
  }

  /** Code fields store line breaks as "\n"; the surface's last caret break is dropped. */
  function brToNewlines(el) {
    var last = el.lastChild;
    while (last && last.nodeType === 3 && last.data === '') last = last.previousSibling;
    var endsInBreak = isEl(last) && last.localName === 'br';
    var brs = Array.prototype.slice.call(el.querySelectorAll('br'));
    var lastText = null;
    brs.forEach(function (br) {
      var t = el.ownerDocument.createTextNode('\n');
      br.parentNode.replaceChild(t, br);
      if (br === last) lastText = t;
    });
    if (endsInBreak && lastText) lastText.parentNode.removeChild(lastText);
  }

  function cancel() {
    dropIfStale();
    if (!edit) return;
    var holder = holderOf(edit.el, edit.kind);
    var e = endMarks();
    if (pending.has(holder)) {
      pending.delete(holder);
      var nb = neighbourOf(holder);
      holder.parentNode.removeChild(holder);
      select([nb]);
      return;
    }
    e.el.innerHTML = e.before;
    restoreDirty(e);
    edCall('refreshOverlay');
  }

  /** Continues typing at the caret marker the change left, in the marker's field. */
  function continueAtMarker() {
    var doc = frameDoc();
    var mark = doc && doc.querySelector('[data-zvx-caret]');
    if (!mark) return false;
    var t = targetOf(mark.parentElement);
    var parent = mark.parentNode;
    var idx = Array.prototype.indexOf.call(parent.childNodes, mark);
    parent.removeChild(mark);
    if (!t) return false;
    var r = doc.createRange();
    r.setStart(parent, idx);
    r.collapse(true);
    var part = ZVX.resolvePartEl(t.el, doc.body);
    select([part]);
    begin(t, { range: r });
    scrollNearest(t.el);
    return true;
  }

  function scrollNearest(el) {
    try { el.scrollIntoView({ block: 'nearest' }); } catch (e) { /* old engines */ }
  }

  /**
   * One undo step for a change that adds or removes paragraphs. `fn` writes
   * the final state (usually with the caret marker) and may return an
   * element to select instead of continuing.
   */
  function restructure(fn) {
    var holder = holderOf(edit.el, edit.kind);
    var e = endMarks();
    var out;
    if (pending.has(holder)) {
      out = enterHistory(holder, function () { return fn(e); });
    } else {
      e.el.innerHTML = e.before;
      applyChange(function () { out = fn(e); });
    }
    if (!continueAtMarker() && out) select([out]);
    return out;
  }

  function startIn(t, opts) {
    if (!t) return false;
    var doc = frameDoc();
    select([ZVX.resolvePartEl(t.el, doc.body)]);
    var ok = begin(t, opts);
    if (ok && !(opts && opts.column)) scrollNearest(t.el);
    return ok;
  }

  /* }====================================================================
   * Enter, Backspace and Delete
   * ==================================================================== */

  function splitAtCaret() {
    var field = edit.el, kind = edit.kind;
    if (isBlank(field)) { finish(false, true); return; }
    if (!caretRange(field)) { finish(false); return; }
    var cut = cutAtCaret(field);
    if (!cut) { finish(false); return; }
    var holder = holderOf(field, kind);
    if (cut.headBlank || cut.tailBlank) {
      var where = cut.headBlank ? 'before' : 'after';
      field.innerHTML = cut.headBlank ? cut.tail : cut.head;
      finish(true);
      if (!holder.isConnected) return;
      var added = addSibling(field, kind, holder, '<br>', where);
      pending.add(added.holder);
      startIn(targetOf(added.field), { at: 'start' });
      return;
    }
    var head = cut.head, tail = cut.tail;
    restructure(function (e) {
      e.el.innerHTML = head;
      addSibling(e.el, kind, holder, CARET_MARK + tail, 'after');
    });
  }

  /** The other side of a join, or null when the two may not be joined. */
  function joinPartner(holder, kind, backward) {
    var other = backward ? holder.previousElementSibling : holder.nextElementSibling;
    if (!other) return null;
    if (kind === 'item') {
      if (other.localName !== 'li' || other.children.length !== 1 || other.firstElementChild.localName !== 'p') return null;
      var p = other.firstElementChild;
      var tp = targetOf(p);
      return tp && tp.el === p && kindOf(tp) === 'item' ? { holder: other, field: p } : null;
    }
    if (other.localName !== 'p') return null;
    var t = targetOf(other);
    return t && t.el === other && kindOf(t) === kind ? { holder: other, field: other } : null;
  }

  /** Backspace at the start or Delete at the end of a paragraph or item; true when handled. */
  function tryJoin(backward) {
    var field = edit.el, kind = edit.kind;
    if (!isCaretAtEdge(field, !backward)) return false;
    var holder = holderOf(field, kind);
    if (kind === 'item' && (holder.children.length !== 1 || !isBlank(textOutside(holder, field)))) return false;
    var other = joinPartner(holder, kind, backward);
    if (!other) return false;
    if (pending.has(holder) && isBlank(field)) {
      endMarks();
      pending.delete(holder);
      holder.parentNode.removeChild(holder);
      startIn(targetOf(other.field), { at: backward ? 'end' : 'start' });
      return true;
    }
    var own = field.innerHTML;
    var otherHtml = other.field.innerHTML;
    restructure(function (e) {
      if (backward) {
        other.field.innerHTML = trimmedHtml(otherHtml, true, false) + CARET_MARK + trimmedHtml(own, false, true);
        holder.parentNode.removeChild(holder);
      } else {
        e.el.innerHTML = trimmedHtml(own, true, false) + CARET_MARK + trimmedHtml(otherHtml, false, true);
        other.holder.parentNode.removeChild(other.holder);
      }
    });
    return true;
  }

  /** Text of the holder outside the field (an item that holds more than its paragraph). */
  function textOutside(holder, field) {
    var box = holder.cloneNode(true);
    var idx = Array.prototype.indexOf.call(holder.childNodes, field);
    if (idx >= 0) box.removeChild(box.childNodes[idx]);
    return box;
  }

  /* }====================================================================
   * Paste
   * ==================================================================== */

  var BULLET = '・•●○■□◆◇▪\\-*＊－‐';
  var HEAD_RE = new RegExp('^[ \\t\\u3000]*(?:[' + BULLET + '〒※]|\\d{1,3}[.)．）]|[(（]\\d{1,3}[)）]|[①-⑳]|TEL|FAX|Tel|Fax|E-?mail|URL|https?:)');
  var BULLET_RE = new RegExp('^[ \\t\\u3000]*[' + BULLET + '][ \\t\\u3000]*');
  var NUMBER_RE = /^[ \t\u3000]*(?:(\d{1,3})[.)．）]|[(（](\d{1,3})[)）]|([①-⑳]))[ \t\u3000]*/;
  var SENTENCE_END = '。．.!?！？」』）)】]:：';

  function charWidth(code) {
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
      (code >= 0xFFE0 && code <= 0xFFE6) ? 2 : 1;
  }
  function textWidth(s) {
    var w = 0;
    for (var i = 0; i < s.length; i++) w += charWidth(s.charCodeAt(i));
    return w;
  }
  function isWide(ch) { return !!ch && charWidth(ch.charCodeAt(0)) === 2; }

  /** Joins a wrapped line to its segment: no blank between wide characters. */
  function joinLines(a, b) {
    var rest = b.replace(/^[ \t\u3000]+/, '');
    return isWide(a.charAt(a.length - 1)) || isWide(rest.charAt(0)) ? a + rest : a + ' ' + rest;
  }

  /**
   * The segments of a pasted text: its paragraphs, with lines that a mail
   * program or editor wrapped joined again.
   * @param {string} text  line ends already LF
   * @returns {string[]}
   */
  function segmentsOf(text) {
    var out = [];
    String(text).split(/\n(?:[ \t\u3000]*(?:\n|$))+/).forEach(function (block) {
      var lines = block.split('\n').map(function (l) { return l.replace(/[ \t\u3000]+$/, ''); })
        .filter(function (l) { return /[^ \t\u3000]/.test(l); });
      if (!lines.length) return;
      var widest = 0;
      lines.forEach(function (l) { widest = Math.max(widest, textWidth(l)); });
      var seg = lines[0];
      for (var i = 1; i < lines.length; i++) {
        var prev = lines[i - 1];
        var wrapped = widest >= 50 && textWidth(prev) >= 0.85 * widest &&
          SENTENCE_END.indexOf(prev.charAt(prev.length - 1)) < 0 && !HEAD_RE.test(lines[i]);
        if (wrapped) {
          seg = joinLines(seg, lines[i]);
        } else {
          out.push(seg);
          seg = lines[i];
        }
      }
      out.push(seg);
    });
    return out;
  }

  /**
   * The list the segments form: {ordered, start, items} or null.
   * @param {string[]} segs
   */
  function listShape(segs) {
    if (segs.length < 2) return null;
    var bullets = segs.map(function (s) { var m = BULLET_RE.exec(s); return m ? s.slice(m[0].length) : null; });
    if (bullets.every(function (s) { return s !== null && s !== ''; })) return { ordered: false, start: 1, items: bullets };
    var start = 1;
    var nums = segs.map(function (s, i) {
      var m = NUMBER_RE.exec(s);
      if (!m) return null;
      if (i === 0) start = m[3] ? m[3].charCodeAt(0) - 0x2460 + 1 : parseInt(m[1] || m[2], 10);
      return s.slice(m[0].length);
    });
    if (nums.every(function (s) { return s !== null && s !== ''; })) return { ordered: true, start: start, items: nums };
    return null;
  }

  function listHtml(shape) {
    var items = shape.items.map(function (t) { return '<li><p>' + esc(t) + '</p></li>'; }).join('');
    if (!shape.ordered) return '<ul class="list-disc">' + items + '</ul>';
    return '<ol class="list-decimal"' + (shape.start > 1 ? ' start="' + shape.start + '"' : '') + '>' + items + '</ol>';
  }

  function insertText(doc, text) {
    if (!doc.execCommand('insertText', false, text)) {
      var r = caretRange(edit.el);
      if (!r) return;
      r.deleteContents();
      var n = doc.createTextNode(text);
      r.insertNode(n);
      r.setStartAfter(n);
      r.collapse(true);
      placeCaret(doc, r);
    }
  }

  function insertLineBreak(doc) {
    if (!doc.execCommand('insertLineBreak')) {
      var r = caretRange(edit.el);
      if (!r) return;
      r.deleteContents();
      var br = doc.createElement('br');
      r.insertNode(br);
      r.setStartAfter(br);
      r.collapse(true);
      placeCaret(doc, r);
    }
  }

  /** The first segment at the caret, one new paragraph or item for each further one. */
  function pasteAsSiblings(segs, asItems) {
    var doc = frameDoc();
    insertText(doc, segs[0]);
    var cut = cutAtCaret(edit.el);
    if (!cut) return;
    var kind = edit.kind;
    var holder = holderOf(edit.el, kind);
    restructure(function (e) {
      e.el.innerHTML = cut.head;
      var ref = holder;
      for (var i = 1; i < segs.length; i++) {
        var last = i === segs.length - 1;
        ref = addSibling(e.el, kind, ref, esc(segs[i]) + (last ? CARET_MARK + cut.tail : ''), 'after').holder;
      }
    });
    toast(segs.length + (asItems ? ' つの項目' : ' つの段落') + 'に分けて貼り付けました（元に戻す＝Ctrl+Z）');
  }

  function pasteAsList(shape, segs) {
    var html = listHtml(shape);
    var holder = holderOf(edit.el, edit.kind);
    if (typeof ZVX.partFitsIn === 'function' && !ZVX.partFitsIn(html, holder.parentElement)) {
      pasteAsSiblings(segs, false);
      return;
    }
    var cut = cutAtCaret(edit.el);
    if (!cut) return;
    var list = null;
    var field = edit.el;
    restructure(function () {
      var tpl = field.ownerDocument.createElement('template');
      tpl.innerHTML = html;
      list = tpl.content.firstElementChild;
      if (cut.headBlank) {
        holder.parentNode.replaceChild(list, holder);
      } else {
        field.innerHTML = cut.head;
        holder.parentNode.insertBefore(list, holder.nextSibling);
      }
      if (!cut.tailBlank) {
        var shell = makeShell(field);
        shell.innerHTML = cut.tail;
        list.parentNode.insertBefore(shell, list.nextSibling);
        born.add(shell);
      }
      return list;
    });
    toast('箇条書き（' + shape.items.length + ' 項目）として貼り付けました（元に戻す＝Ctrl+Z）');
  }

  function askList(segs, shape) {
    var field = edit.el;
    var doc = field.ownerDocument;
    var saved = caretRange(field);
    saved = saved ? saved.cloneRange() : null;
    askOpen = true;
    var question = '貼り付ける ' + segs.length + ' 行は、箇条書きのように見えます。\n箇条書きのパーツとして入れますか？\n（「段落のまま」は 1 行ずつ段落にします）';
    Promise.resolve(ZVX.confirm(question, { title: '貼り付け', okLabel: '箇条書きにする', cancelLabel: '段落のまま' }))
      .then(function (yes) { return yes; }, function () { return false; })
      .then(function (yes) {
        // The dialog gives the focus back first; one more turn, then go on.
        setTimeout(function () {
          askOpen = false;
          if (!edit || edit.el !== field || !field.isConnected) return;
          try { field.focus({ preventScroll: true }); } catch (e) { field.focus(); }
          if (saved) placeCaret(doc, saved);
          if (yes) pasteAsList(shape, segs);
          else pasteAsSiblings(segs, false);
        }, 0);
      });
  }

  function onPaste(e) {
    dropIfStale();
    if (!edit) return;
    e.preventDefault();
    e.stopPropagation();
    if (askOpen) return;
    var text = '';
    try { text = e.clipboardData ? e.clipboardData.getData('text/plain') : ''; } catch (err) { text = ''; }
    pasteText(String(text || ''));
  }

  /** Pastes plain text into the open field by its kind. */
  function pasteText(raw) {
    if (!edit) return;
    var doc = frameDoc();
    var text = raw.replace(/\r\n?/g, '\n');
    var kind = edit.kind;
    if (kind === 'code') {
      insertText(doc, text);
      return;
    }
    if (text.indexOf('\n') < 0) { if (text) insertText(doc, text); return; }
    var segs = segmentsOf(text);
    if (!segs.length) return;
    if (kind === 'one') { insertText(doc, segs.reduce(joinLines)); return; }
    if (segs.length === 1) { insertText(doc, segs[0]); return; }
    if (kind === 'brk' || kind === 'multi') {
      segs.forEach(function (s, i) {
        if (i) insertLineBreak(doc);
        insertText(doc, s);
      });
      return;
    }
    var shape = listShape(segs);
    if (kind === 'item') {
      pasteAsSiblings(shape ? shape.items : segs, true);
      return;
    }
    if (shape) askList(segs, shape);
    else pasteAsSiblings(segs, false);
  }

  /* }====================================================================
   * Tab and the frame listeners
   * ==================================================================== */

  function tabTo(delta) {
    var list = fieldsOfPage();
    var cur = edit.el;
    var idx = -1;
    for (var i = 0; i < list.length; i++) if (list[i].el === cur) { idx = i; break; }
    finish(true);
    var next = list[idx + delta];
    if (idx < 0 || !next || !next.el.isConnected) return;
    startIn(next, { at: 'end' });
  }

  /**
   * Marks left in the page by a field that is no longer open: an undo or
   * redo from the native menu restores the page as it was while typing.
   */
  function clearStrayMarks() {
    var page = framePage();
    if (!page) return;
    var stray = Array.prototype.filter.call(page.querySelectorAll('.zvx-inline-on'), function (el) {
      return !edit || el !== edit.el;
    });
    if (!stray.length) return;
    stray.forEach(function (el) { stripMarks(el); });
    if (!edit && page.ownerDocument.body) page.ownerDocument.body.classList.remove('zvx-inline-editing');
  }

  function onMouseDown(e) {
    lastDown = { el: e.target, ctrl: !!(e.ctrlKey || e.metaKey), x: e.clientX, y: e.clientY, time: Date.now() };
    if (ZVX.caretNav) ZVX.caretNav.forgetColumn();
    dropIfStale();
    clearStrayMarks();
    if (edit && !askOpen && !(isEl(e.target) && edit.el.contains(e.target))) finish(true);
  }

  function noMods(e) { return !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey; }

  function onKeyDown(e) {
    dropIfStale();
    if (!edit) return;
    if (e.isComposing || e.keyCode === 229) return;  // the input method's own keys
    if (askOpen) { e.preventDefault(); e.stopPropagation(); return; }
    var k = e.key;
    var handled = false;
    var nav = ZVX.caretNav;
    if (k !== 'ArrowUp' && k !== 'ArrowDown' && nav) nav.forgetColumn();
    if (k === 'Escape') { cancel(); handled = true; }
    else if (k === 'Tab' && !e.ctrlKey && !e.metaKey && !e.altKey) { tabTo(e.shiftKey ? -1 : 1); handled = true; }
    else if (k === 'Enter') {
      if (e.shiftKey && !e.ctrlKey && !e.metaKey && !e.altKey) {
        if (edit.kind !== 'one') insertLineBreak(frameDoc());
      } else if (noMods(e) && splitting(edit.kind)) {
        splitAtCaret();
      } else {
        finish(false);
      }
      handled = true;
    } else if ((k === 'Backspace' || k === 'Delete') && noMods(e) && splitting(edit.kind)) {
      handled = tryJoin(k === 'Backspace');
    } else if ((k === 'ArrowUp' || k === 'ArrowDown') && noMods(e) && nav) {
      handled = nav.vertical(k === 'ArrowUp' ? -1 : 1, edit.el);
    } else if ((k === 'ArrowLeft' || k === 'ArrowRight') && noMods(e) && nav) {
      handled = nav.horizontal(k === 'ArrowLeft' ? -1 : 1, edit.el);
    }
    if (handled) e.preventDefault();
    e.stopPropagation();
  }

  /**
   * Binds to a freshly built frame document: any open edit is forgotten
   * (its field died with the old document) and the listeners are added.
   * @param {Document} doc
   */
  // A press on the application around the frame (toolbar, status bar) ends
  // typing as a click elsewhere in the document does; the find panel, the
  // context menu and dialogs work with the open field and leave it alone.
  document.addEventListener('mousedown', function (e) {
    if (!edit || askOpen) return;
    var t = e.target;
    if (t && t.nodeType === 1 && t.closest('#zvxFind, #zvx-ctx, .zvx-modal, #docFrame')) return;
    finish(true);
  }, true);

  function attach(doc) {
    edit = null;
    askOpen = false;
    pending.clear();
    lastDown = null;
    if (ZVX.caretNav) ZVX.caretNav.reset();
    if (!doc) return;
    doc.addEventListener('mousedown', onMouseDown, true);
    doc.addEventListener('keydown', onKeyDown, true);
    doc.addEventListener('paste', onPaste, true);
  }

  /* }====================================================================
   * Entries
   * ==================================================================== */

  function enabled() { return !(ZVX.settings && ZVX.settings.inlineEditOff); }
  function usable() { return enabled() && editorMode() === 'edit' && !!framePage(); }

  /** Mouse entry (a double click): only on the field under a mouse-down of the last 700 ms, without Ctrl. */
  function tryStart(partEl) {
    if (!usable() || !isEl(partEl) || !lastDown) return false;
    if (Date.now() - lastDown.time >= MOUSE_OPEN_MS || lastDown.ctrl) return false;
    var down = lastDown.el;
    if (!isEl(down) || !(down === partEl || partEl.contains(down))) return false;
    var t = targetOf(down);
    if (!t) return false;
    return begin(t, { x: lastDown.x, y: lastDown.y });
  }

  /** The part's own field, else its first heading field, else its first multi-line field, else its first field. */
  function fieldFor(part) {
    var own = targetOf(part);
    if (own) return own;
    var all = part.querySelectorAll('*');
    var first = null, multi = null;
    var seen = new Set();
    for (var i = 0; i < all.length; i++) {
      var t = targetOf(all[i]);
      if (!t || seen.has(t.el)) continue;
      seen.add(t.el);
      if (/^h[1-6]$/.test(t.el.localName)) return t;
      if (!first) first = t;
      if (!multi && !t.oneline) multi = t;
    }
    return multi || first;
  }

  /** Keyboard and menu entry; the caret goes to the field's end. */
  function startForSelection(partEl) {
    if (!usable()) return false;
    var part = isEl(partEl) ? partEl : selection()[0];
    if (!isEl(part) || !part.isConnected) return false;
    var t = fieldFor(part);
    if (!t) return false;
    return begin(t, { at: 'end' });
  }

  function canInline(partEl) {
    if (!usable() || !isEl(partEl)) return false;
    if (targetOf(partEl)) return true;
    var all = partEl.querySelectorAll('*');
    for (var i = 0; i < all.length; i++) if (targetOf(all[i])) return true;
    return false;
  }

  /** Ends an open in-place edit quietly, keeping its text; the save road calls it first. */
  function commitPending() {
    dropIfStale();
    if (edit && !askOpen) finish(true);
  }

  /**
   * Removes in-place editing marks from an export copy: the open field's
   * contenteditable and class, its guards' contenteditable and stray caret
   * markers. Other contenteditable attributes of the document stay.
   * @param {Element} root
   */
  function stripMarks(root) {
    if (!root || typeof root.querySelectorAll !== 'function') return;
    var on = Array.prototype.slice.call(root.querySelectorAll('.zvx-inline-on'));
    if (root.classList && root.classList.contains('zvx-inline-on')) on.unshift(root);
    on.forEach(function (el) {
      Array.prototype.forEach.call(el.querySelectorAll('[contenteditable="false"]'), function (g) {
        g.removeAttribute('contenteditable');
        if (g.getAttribute('style') !== null && !g.getAttribute('style').trim()) g.removeAttribute('style');
      });
      el.removeAttribute('contenteditable');
      el.classList.remove('zvx-inline-on');
      if (el.getAttribute('class') !== null && !el.getAttribute('class').trim()) el.removeAttribute('class');
      if (el.getAttribute('style') !== null && !el.getAttribute('style').trim()) el.removeAttribute('style');
    });
    Array.prototype.forEach.call(root.querySelectorAll('[data-zvx-caret]'), function (m) { m.parentNode.removeChild(m); });
  }

  ZVX.inlineEdit = {
    attach: attach,
    tryStart: tryStart,
    startForSelection: startForSelection,
    canInline: canInline,
    targetOf: targetOf,
    enabled: enabled,
    get active() { dropIfStale(); return !!edit; },
    commit: function () { finish(false); },
    cancel: cancel,
    commitPending: commitPending,
    stripMarks: stripMarks,
    /** Used by the caret movement across fields. */
    fieldsOfPage: fieldsOfPage,
    currentField: function () { dropIfStale(); return edit ? edit.el : null; },
    moveInto: function (t, opts) { finish(true); return startIn(t, opts); },
    /** Pure pieces, exposed for tests. */
    _: { segmentsOf: segmentsOf, listShape: listShape, kindOf: kindOf, pasteText: pasteText }
  };
})();
