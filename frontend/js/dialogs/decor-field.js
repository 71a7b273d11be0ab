// Decorated fields: decoration tools inside the text fields of the editing
// dialogs. ZVX.inlineField gives one field its right-click menu and Insert
// key, acting on the field's raw HTML text at the caret;
// ZVX.attachDecoField makes a whole field one piece of inline HTML with a
// decoration tree; ZVX.attachLineDecoField does the same for one item of a
// one-item-per-line field, chosen by a segmentation of ZVX.decoSeg.
//
// Invariants:
// - Every action changes only the field's text, through the field's own
//   undo (Ctrl+Z takes it back); the document changes with the OK of the
//   dialog that owns the field.
// - A fresh model is parsed from the field's value for each action.
// - A selection that cuts through a decoration, or crosses the items of a
//   line field, is refused and the field is left as it was: never silently
//   adjusted.
// - The menu element is shared by every field; its click handler is
//   replaced on each opening, and Escape closes it without reaching the
//   dialog around the field.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MENU_ID = 'zvxInlineCtx';
  var MENU_INSET = 12;
  var NEW_TEXT = 'テキスト';
  var MSG_CUT = '選んだ範囲が装飾の途中にかかっているため、そのままでは囲めません。\n' +
    '装飾の内側だけを選ぶか、「装飾一覧…」で編集してください。';
  var MSG_NO_ITEMS = '項目がありません';
  var LABEL_MAX = 24;

  function M() { return ZVX.inline; }
  function esc(s) { return ZVX.esc(s); }

  /* {====================================================================
   * Writing a field
   * ==================================================================== */

  /**
   * Writes the field once the dialog that produced the text has closed.
   * WebKitGTK clears the page's whole undo history when a frame is
   * removed (the dialogs' previews are frames), which would take the
   * field's Ctrl+Z with it; the kit closes a dialog right after its OK.
   */
  function setValueLater(field, text, caret) {
    setTimeout(function () { if (document.contains(field)) setValue(field, text, caret); }, 0);
  }

  /** Replaces the whole text so that the field's own undo can take it back; caret (default the end) then `input`. */
  function setValue(field, text, caret) {
    var t = String(text === null || text === undefined ? '' : text);
    if (field.value !== t) {
      field.focus();
      field.select();
      var ok = false;
      try { ok = document.execCommand('insertText', false, t); } catch (e) { ok = false; }
      if (!ok || field.value !== t) field.value = t;
    }
    var at = typeof caret === 'number' ? caret : t.length;
    at = Math.max(0, Math.min(t.length, at));
    try { field.setSelectionRange(at, at); } catch (e) { /* fields without a selection */ }
    field.dispatchEvent(new Event('input', { bubbles: true }));
  }

  /** Replaces the selection with the text, caret after it. */
  function insertText(field, text) {
    var v = field.value, s = field.selectionStart, e = field.selectionEnd;
    var t = String(text);
    setValue(field, v.slice(0, s) + t + v.slice(e), s + t.length);
  }

  /* }====================================================================
   * Positions in the model
   * ==================================================================== */

  /**
   * What a selection wraps: one text node holding all of it, or whole
   * sibling nodes starting and ending exactly at its ends; null when it cuts
   * through a decoration.
   */
  function selectionTarget(model, start, end) {
    var list = M().ranges(model);
    var i, r;
    for (i = 0; i < list.length; i++) {
      r = list[i];
      if (r.kind === 'text' && r.start <= start && end <= r.end) return { kind: 'text', node: r.node, range: r };
    }
    var byParent = new Map();
    for (i = 0; i < list.length; i++) {
      r = list[i];
      var p = r.node.parentNode;
      if (!byParent.has(p)) byParent.set(p, []);
      byParent.get(p).push(r);
    }
    var found = null;
    byParent.forEach(function (kids) {
      if (found) return;
      kids.sort(function (a, b) { return a.start - b.start; });
      var inside = kids.filter(function (k) { return k.start >= start && k.end <= end; });
      if (inside.length && inside[0].start === start && inside[inside.length - 1].end === end) {
        found = { kind: 'nodes', nodes: inside.map(function (k) { return k.node; }) };
      }
    });
    return found;
  }

  /** Where a new decoration goes at an offset: {parent, before}; a text may be split. */
  function caretPoint(model, offset, list) {
    var all = list || M().ranges(model);
    var loc = M().locate(model, offset, all);
    var frag = model.frag;
    if (!loc.hit) return { parent: frag, before: null };
    var n = loc.node, r = loc.hit;
    if (r.kind === 'text') {
      var d = M().dataOffset(n.data, offset - r.start, model.doc);
      if (d <= 0) return { parent: n.parentNode, before: n };
      if (d >= n.data.length) return { parent: n.parentNode, before: n.nextSibling };
      return { parent: n.parentNode, before: n.splitText(d) };
    }
    if (r.kind === 'comment') return offset <= r.start ? { parent: n.parentNode, before: n } : { parent: n.parentNode, before: n.nextSibling };
    if (loc.place === 'open') return { parent: n.parentNode, before: n };
    if (loc.place === 'close') return { parent: n.parentNode, before: n.nextSibling };
    var kids = M().childrenOf(n);
    for (var i = 0; i < kids.length; i++) {
      var kr = rangeOf(all, kids[i]);
      if (kr && kr.start >= offset) return { parent: n, before: kids[i] };
    }
    return { parent: n, before: null };
  }

  function rangeOf(list, node) {
    for (var i = 0; i < list.length; i++) if (list[i].node === node) return list[i];
    return null;
  }

  function kindsFrom(node, frag) {
    var out = [];
    for (var n = node; n && n !== frag; n = n.parentNode) {
      var d = n.nodeType === 1 ? M().decoOf(n) : null;
      if (d) out.push(d.kind);
    }
    return out;
  }

  /** The decorations around the offset that can be edited, innermost first. */
  function editableChain(model, offset) {
    return M().locate(model, offset).chain.filter(function (el) {
      var d = M().decoOf(el);
      return d && !d.noEdit;
    });
  }

  /** Serialises the model and writes the field with the caret after the element. */
  function writeAfter(field, model, el) {
    var html = M().toHtml(model);
    var r = rangeOf(M().ranges(model), el);
    setValueLater(field, html, r ? r.end : html.length);
  }

  /* }====================================================================
   * Decorating at the caret
   * ==================================================================== */

  function docOf(opts) {
    if (opts && opts.doc) return opts.doc;
    try { return ZVX.docapi && ZVX.docapi.frameDoc ? ZVX.docapi.frameDoc() || document : document; } catch (e) { return document; }
  }

  function guarded(field, opts) {
    if (typeof opts.guard !== 'function') return false;
    var msg = opts.guard(field.selectionStart, field.selectionEnd);
    if (!msg) return false;
    ZVX.alert(msg);
    return true;
  }

  function addDecoration(field, opts) {
    var doc = docOf(opts);
    var s = field.selectionStart, e = field.selectionEnd;
    var model = M().parse(field.value, doc);
    if (s === e) {
      var point = caretPoint(model, s);
      ZVX.decoDialog.open({
        text: NEW_TEXT, ancestorKinds: kindsFrom(point.parent, model.frag), doc: doc,
        onOk: function (el) {
          point.parent.insertBefore(el, point.before);
          writeAfter(field, model, el);
        }
      });
      return;
    }
    var target = selectionTarget(model, s, e);
    if (!target) { ZVX.alert(MSG_CUT); return; }
    if (target.kind === 'text') {
      var node = target.node, base = target.range.start;
      var a = M().dataOffset(node.data, s - base, doc), b = M().dataOffset(node.data, e - base, doc);
      ZVX.decoDialog.open({
        text: node.data.slice(a, b), ancestorKinds: kindsFrom(node.parentNode, model.frag), doc: doc,
        onOk: function (el) {
          if (b < node.data.length) node.splitText(b);
          var mid = a > 0 ? node.splitText(a) : node;
          mid.parentNode.replaceChild(el, mid);
          writeAfter(field, model, el);
        }
      });
      return;
    }
    var nodes = target.nodes;
    var parent = nodes[0].parentNode, after = nodes[nodes.length - 1].nextSibling;
    var content = model.frag.ownerDocument.createDocumentFragment();
    nodes.forEach(function (n) { content.appendChild(n); });
    ZVX.decoDialog.open({
      content: content, ancestorKinds: kindsFrom(parent, model.frag), doc: doc,
      onOk: function (el) {
        parent.insertBefore(el, after);
        writeAfter(field, model, el);
      }
    });
  }

  /** Opens the n-th editable decoration around the caret (innermost first). */
  function editDecoration(field, opts, index) {
    var doc = docOf(opts);
    var model = M().parse(field.value, doc);
    var el = editableChain(model, field.selectionStart)[index];
    if (!el) return;
    ZVX.decoDialog.open({
      el: el, ancestorKinds: kindsFrom(el.parentNode, model.frag), doc: doc,
      onOk: function (res) {
        el.parentNode.replaceChild(res, el);
        writeAfter(field, model, res);
      }
    });
  }

  /* }====================================================================
   * The shared menu
   * ==================================================================== */

  var menuEl = null;

  function menu() {
    if (menuEl && document.contains(menuEl)) return menuEl;
    menuEl = document.createElement('div');
    menuEl.id = MENU_ID;
    menuEl.className = 'tg-ctx zvx-inlinectx';
    document.body.appendChild(menuEl);
    // Keeps the field's focus and selection while the menu is used.
    menuEl.addEventListener('mousedown', function (e) { e.preventDefault(); });
    return menuEl;
  }
  function menuShown() { return !!menuEl && menuEl.classList.contains('show'); }
  function hideMenu() { if (menuEl) menuEl.classList.remove('show'); }

  // One pair of document listeners, installed once: a press outside hides
  // the menu; Escape hides it and goes no further, so the dialog around the
  // field keeps its edits.
  document.addEventListener('mousedown', function (e) {
    if (menuShown() && !menuEl.contains(e.target)) hideMenu();
  }, true);
  document.addEventListener('keydown', function (e) {
    if (e.key !== 'Escape' || !menuShown()) return;
    hideMenu();
    e.preventDefault();
    e.stopImmediatePropagation();
  }, true);

  function itemHtml(i, label, key, disabled, extra) {
    return '<div class="ci' + (disabled ? ' is-disabled' : '') + '" data-i="' + i + '"><span>' + esc(label) + '</span>' +
      (key ? '<span class="key">' + esc(key) + '</span>' : '') + (extra || '') + '</div>';
  }

  function showMenu(field, opts, x, y) {
    var m = menu();
    var hasSel = field.selectionStart !== field.selectionEnd;
    var runs = [];
    var html = [];
    function add(label, key, run, disabled) {
      runs.push(disabled ? null : run);
      html.push(itemHtml(runs.length - 1, label, key, disabled));
    }
    add('切り取り', 'Ctrl+X', function () { clip(field, true); }, !hasSel);
    add('コピー', 'Ctrl+C', function () { clip(field, false); }, !hasSel);
    add('貼り付け', 'Ctrl+V', function () { pasteInto(field); });
    add('すべて選択', 'Ctrl+A', function () { field.focus(); field.select(); });
    html.push('<div class="csep"></div>');
    add(hasSel ? '選んだ文字に装飾を付ける…' : 'カーソル位置に装飾を追加…', 'Insert', function () { decorate(field, opts); });
    var chain = [];
    try { chain = editableChain(M().parse(field.value, docOf(opts)), field.selectionStart); } catch (e) { chain = []; }
    if (chain.length) {
      var sub = chain.map(function (el, i) {
        var d = M().decoOf(el);
        runs.push(function () { editAt(field, opts, i); });
        return '<div class="ci" data-i="' + (runs.length - 1) + '"><span>' + esc(d.label) + '</span><span class="key">' +
          esc(M().summaryOf(el, d)) + '</span></div>';
      }).join('');
      html.push('<div class="ci has-sub"><span>ここにある装飾を編集</span><span class="key">▸</span>' +
        '<div class="tg-ctx zvx-inlinesub">' + sub + '</div></div>');
    }
    if (typeof opts.openTree === 'function') {
      html.push('<div class="csep"></div>');
      add('装飾一覧…', 'Alt+Insert', function () { opts.openTree(); });
    }
    m.innerHTML = html.join('');
    m.onclick = function (e) {
      var ci = e.target.closest('.ci');
      if (!ci) return;
      if (ci.classList.contains('has-sub')) { ci.classList.toggle('open'); return; }
      var run = runs[+ci.dataset.i];
      if (!run) return;
      hideMenu();
      run();
    };
    m.classList.add('show');
    var w = m.offsetWidth, h = m.offsetHeight;
    m.style.left = Math.max(0, Math.min(x, window.innerWidth - w - MENU_INSET)) + 'px';
    m.style.top = Math.max(0, Math.min(y, window.innerHeight - h - MENU_INSET)) + 'px';
  }

  function clip(field, isCut) {
    var s = field.selectionStart, e = field.selectionEnd;
    if (s === e) return;
    var text = field.value.slice(s, e);
    try { ZVX.host.invoke('clipboard_write_text', { text: text }).catch(function () {}); } catch (err) { /* silent */ }
    if (isCut) setValue(field, field.value.slice(0, s) + field.value.slice(e), s);
  }

  function pasteInto(field) {
    var read;
    try { read = ZVX.host.invoke('clipboard_read_text', {}); } catch (e) { read = Promise.resolve(''); }
    Promise.resolve(read).then(function (t) { return typeof t === 'string' ? t : ''; }, function () { return ''; })
      .then(function (t) { if (t) insertText(field, t); });
  }

  function decorate(field, opts) {
    if (guarded(field, opts)) return;
    if (typeof opts.beforeDeco === 'function') opts.beforeDeco();
    addDecoration(field, opts);
  }

  function editAt(field, opts, index) {
    if (guarded(field, opts)) return;
    if (typeof opts.beforeDeco === 'function') opts.beforeDeco();
    editDecoration(field, opts, index);
  }

  /**
   * The menu and the Insert keys of one field.
   * @param {HTMLTextAreaElement|HTMLInputElement} field
   * @param {{doc?: Document, openTree?: function():void, beforeDeco?: function():void,
   *   guard?: function(number, number):(string|undefined)}} options
   */
  function attach(field, options) {
    var opts = options || {};
    field.addEventListener('contextmenu', function (e) {
      e.preventDefault();
      showMenu(field, opts, e.clientX, e.clientY);
    });
    field.addEventListener('keydown', function (e) {
      if (e.key !== 'Insert' || e.ctrlKey || e.shiftKey || e.metaKey || e.isComposing) return;
      e.preventDefault();
      if (e.altKey) { if (typeof opts.openTree === 'function') opts.openTree(); return; }
      decorate(field, opts);
    });
  }

  /* }====================================================================
   * Whole-field and line fields
   * ==================================================================== */

  /**
   * The whole field is one piece of inline HTML.
   * @returns {function():void} opens the tree
   */
  function attachDecoField(field, options) {
    var o = options || {};
    function openTree() {
      var html = typeof o.toHtml === 'function' ? o.toHtml(field.value) : field.value;
      ZVX.inlineTree.open({
        html: html, title: o.label, doc: docOf(o), previewWrap: o.previewWrap,
        onOk: function (out) {
          var v = typeof o.fromHtml === 'function' ? o.fromHtml(out) : out;
          setValueLater(field, typeof v === 'string' ? v : out);
          if (typeof o.onOk === 'function') setTimeout(function () { o.onOk(out); }, 0);
        }
      });
    }
    if (o.btn) o.btn.addEventListener('click', openTree);
    attach(field, { doc: o.doc, openTree: openTree, beforeDeco: o.beforeDeco });
    return openTree;
  }

  /** Every "|" outside tags as "&#124;": still shown as "|", no longer the separator. */
  function escapeBars(html) {
    return String(html).split(/(<[^>]*>)/).map(function (p) { return p.charAt(0) === '<' ? p : p.replace(/\|/g, '&#124;'); }).join('');
  }

  /**
   * One item per line: the tree and the menu act on one item at a time.
   * @returns {function():void} opens the tree for the current item
   */
  function attachLineDecoField(field, options) {
    var o = options || {};
    var seg = o.seg;
    // When a dialog opens its field is all selected: the caret means nothing
    // until the user has clicked or typed in the field.
    var touched = false;
    field.addEventListener('mousedown', function () { touched = true; });
    field.addEventListener('keyup', function () { touched = true; });

    function currentIndex() {
      if (!touched) return 0;
      var all = seg.all(field.value);
      var cur = seg.at(field.value, field.selectionStart);
      for (var i = 0; cur && i < all.length; i++) if (all[i].start === cur.start && all[i].end === cur.end) return i;
      return 0;
    }

    function writeBack(index, html) {
      var all = seg.all(field.value);
      var s = all[index];
      if (!s) return;
      var text = String(html).replace(/\r\n|\r|\n/g, ' ');
      if (o.sepName) text = escapeBars(text);
      var v = field.value;
      setValue(field, v.slice(0, s.start) + text + v.slice(s.end), s.start + text.length);
    }
    function writeBackLater(index, html, then) {
      setTimeout(function () {
        if (!document.contains(field)) return;
        writeBack(index, html);
        if (then) then();
      }, 0);
    }

    function openFor(index) {
      var all = seg.all(field.value);
      if (!all.length) { ZVX.toast(MSG_NO_ITEMS); return; }
      var i = Math.max(0, Math.min(all.length - 1, index));
      var s = all[i];
      ZVX.inlineTree.open({
        html: field.value.slice(s.start, s.end), title: (o.label || '項目') + '（' + s.label + '）', doc: docOf(o),
        previewWrap: function (inner) { return '<p>' + inner + '</p>'; },
        picker: {
          label: '編集する項目', items: all.map(function (x) { return x.label; }), index: i,
          onPick: function (j, html) { writeBackLater(i, html, function () { openFor(j); }); }
        },
        onOk: function (html) { writeBackLater(i, html); }
      });
    }

    function openTree() { openFor(currentIndex()); }

    function guard(start, end) {
      var s = seg.at(field.value, start);
      if (s && start >= s.start && end <= s.end) return '';
      return 'この欄は「1行＝1項目」です。項目の区切り（改行' + (o.sepName ? 'や' + o.sepName : '') +
        '）をまたいだままでは装飾を付けられません。\nひとつの項目の中だけを選んでから、もう一度お試しください。';
    }

    if (o.btn) o.btn.addEventListener('click', openTree);
    attach(field, { doc: o.doc, openTree: openTree, guard: guard });
    return openTree;
  }

  /* }====================================================================
   * Segmentations
   * ==================================================================== */

  function lineBounds(value, caret) {
    var c = Math.max(0, Math.min(value.length, caret));
    var start = value.lastIndexOf('\n', c - 1) + 1;
    var end = value.indexOf('\n', c);
    return { start: start, end: end < 0 ? value.length : end };
  }

  function plainOf(html) {
    var tpl = document.createElement('template');
    tpl.innerHTML = html;
    return tpl.content.textContent.replace(/\s+/g, ' ').trim();
  }

  function itemLabel(lineNo, half, html) {
    var t = plainOf(html);
    if (t.length > LABEL_MAX) t = t.slice(0, LABEL_MAX) + '…';
    return lineNo + '行目' + (half ? '・' + half : '') + '： ' + (t || '（空）');
  }

  /** Every line with its number; blank lines hold no item. */
  function lines(value) {
    var out = [];
    var at = 0, n = 0;
    String(value).split('\n').forEach(function (l) {
      n++;
      out.push({ start: at, end: at + l.length, no: n, text: l });
      at += l.length + 1;
    });
    return out;
  }

  /** Items are lines; a mark matched at a line's start (the check list's "[x] ") is not part of the item. */
  function lineSeg(mark) {
    function itemOf(v, line) {
      var start = line.start;
      if (mark) {
        var re = new RegExp(mark.source, mark.flags.replace('g', ''));
        var m = re.exec(line.text);
        if (m && m.index === 0) start += m[0].length;
      }
      return { start: start, end: line.end, name: '', label: itemLabel(line.no, '', v.slice(start, line.end)) };
    }
    return {
      at: function (v, caret) {
        var b = lineBounds(v, caret);
        var no = v.slice(0, b.start).split('\n').length;
        return itemOf(v, { start: b.start, end: b.end, no: no, text: v.slice(b.start, b.end) });
      },
      all: function (v) {
        return lines(v).filter(function (l) { return /\S/.test(l.text); }).map(function (l) { return itemOf(v, l); });
      }
    };
  }

  /** The offset of the first "|" outside tags in the text, or -1. */
  function barOf(text) {
    var inTag = false, quote = '';
    for (var i = 0; i < text.length; i++) {
      var c = text.charAt(i);
      if (inTag) {
        if (quote) { if (c === quote) quote = ''; }
        else if (c === '"' || c === "'") quote = c;
        else if (c === '>') inTag = false;
      } else if (c === '<' && /[A-Za-z\/!]/.test(text.charAt(i + 1))) inTag = true;
      else if (c === '|') return i;
    }
    return -1;
  }

  /** Each line split at its first "|" outside tags into two named items. */
  function splitLineSeg(first, second) {
    function halves(v, line) {
      var bar = barOf(line.text);
      if (bar < 0) return [{ start: line.start, end: line.end, name: first, label: itemLabel(line.no, first, line.text) }];
      var mid = line.start + bar;
      return [
        { start: line.start, end: mid, name: first, label: itemLabel(line.no, first, v.slice(line.start, mid)), bar: mid },
        { start: mid + 1, end: line.end, name: second, label: itemLabel(line.no, second, v.slice(mid + 1, line.end)) }
      ];
    }
    return {
      at: function (v, caret) {
        var b = lineBounds(v, caret);
        var no = v.slice(0, b.start).split('\n').length;
        var hs = halves(v, { start: b.start, end: b.end, no: no, text: v.slice(b.start, b.end) });
        return hs.length === 1 || caret <= hs[0].bar ? hs[0] : hs[1];
      },
      all: function (v) {
        var out = [];
        lines(v).forEach(function (l) { if (/\S/.test(l.text)) out.push.apply(out, halves(v, l)); });
        return out;
      }
    };
  }

  /* }==================================================================== */

  ZVX.inlineField = {
    attach: attach, setValue: setValue, insertText: insertText,
    selectionTarget: selectionTarget, caretPoint: caretPoint
  };
  ZVX.attachDecoField = attachDecoField;
  ZVX.attachLineDecoField = attachLineDecoField;
  ZVX.decoSeg = { lineSeg: lineSeg, splitLineSeg: splitLineSeg };
})();
