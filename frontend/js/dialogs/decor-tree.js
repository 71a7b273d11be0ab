// Decoration tree editor (ZVX.inlineTree): one inline-HTML field shown as
// a tree of text runs and decorations, with adding, editing, deleting,
// moving, a node clipboard and its own undo. The result goes back to the
// caller as one HTML text on OK.
//
// Invariants:
// - The model is the inline model (a detached DOM fragment); OK without an
//   edit hands back exactly the input.
// - The selection is a path of child indices, not a node: undo rebuilds the
//   nodes.
// - Every change records one undo snapshot (a deep copy of the fragment)
//   first; an operation that cannot apply records nothing. Typing into the
//   same text row is one step.
// - Adjacent text runs are never merged in general (a new run stays its own
//   row); only the seams a deletion creates are joined.
// - The node clipboard is the page's, shared by every opening.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MAX_UNDO = 200;
  var EDIT_GUARD_MS = 400;
  var MENU_RIGHT = 230, MENU_BOTTOM = 12;

  var MSG = {
    noEdit: 'この部分は装飾として編集できません。パーツの編集画面から変更してください',
    clipEmpty: 'クリップボードが空です（先にコピーしてください）',
    noInsidePaste: 'この行の中には入れられません（中身を持てる装飾を選んでください）',
    noInside: 'この行の中には入れられません',
    noFit: 'ここには貼り付けられません（リンクの中にリンクは置けません）',
    askDelete: 'この装飾と、中に入っている文字・装飾をまとめて削除します。よろしいですか？\n' +
      '（装飾だけを消して中の文字を残すなら「削除」を使います）',
    empty: '中身がありません。「＋ 文字」「＋ 装飾…」で追加できます。',
    noSel: '行を選ぶと、ここで内容を編集できます。'
  };
  var HINT = 'クリックで選択、ダブルクリックで編集、右クリックでメニュー。Insert＝前に装飾、Alt+Insert＝後ろに装飾、' +
    'Ctrl+Alt+Insert＝中に装飾（Shift を足すと文字）、Enter＝編集、Delete＝削除、Shift+Delete＝中身ごと削除、' +
    'Ctrl+↑↓＝上下へ、Ctrl+→←＝中へ・外へ、Ctrl+C／X／V＝コピー・切り取り・貼り付け、Ctrl+Z／Y＝元に戻す・やり直し、F6＝欄の切り替え。' +
    '␣は空白、⏎は改行です（見た目のために消さず、そのまま保持します）。削除で文字と文字が隣り合ったときは1つにまとめます。';

  var TOOLS = [
    ['undo', '↶ 元に戻す', '元に戻す (Ctrl+Z)'],
    ['redo', '↷ やり直し', 'やり直し (Ctrl+Y)'],
    ['addDeco', '＋ 装飾…', '選択の後ろに装飾を追加 (Alt+Insert。前=Insert／中=Ctrl+Alt+Insert)'],
    ['addText', '＋ 文字', '選択の後ろに文字を追加 (Shift+Alt+Insert。前=Shift+Insert／中=Shift+Ctrl+Alt+Insert)'],
    ['edit', '編集…', '選択を編集 (Enter)'],
    ['del', '削除', '選んだ装飾だけを消す。中の文字・装飾はその場に残る (Delete)'],
    ['delAll', '中身ごと削除', '装飾と中身をまとめて消す (Shift+Delete)'],
    ['up', '▲', '上へ (Ctrl+↑)'],
    ['down', '▼', '下へ (Ctrl+↓)'],
    ['into', '→ 中へ', 'ひとつ上の装飾の中へ入れる (Ctrl+→)'],
    ['out', '← 外へ', '囲んでいる装飾の外へ出す (Ctrl+←)']
  ];

  // The editor's own node clipboard: one deep copy, outliving the dialog.
  var clipboard = { node: null };

  function M() { return ZVX.inline; }
  function esc(s) { return ZVX.esc(s); }
  function isEl(n) { return !!n && n.nodeType === 1; }
  function isText(n) { return !!n && n.nodeType === 3; }

  /** Whether a node can hold content: an element that is not void and not of an empty kind. */
  function canHold(n) {
    if (!isEl(n) || M().VOID_TAGS.indexOf(n.localName) >= 0) return false;
    var d = M().decoOf(n);
    return !(d && d.empty);
  }

  function containsLink(n) {
    return isEl(n) && (n.localName === 'a' || !!n.querySelector('a'));
  }

  /** A node's name for the clipboard toasts. */
  function nameOf(n) {
    if (isText(n)) {
      var v = M().visibleText(n.data);
      if (!v) return '文字（空）';
      return '文字「' + (v.length > 12 ? v.slice(0, 12) + '…' : v) + '」';
    }
    if (n && n.nodeType === 8) return 'コメント';
    var d = M().decoOf(n);
    return d ? d.label : 'その他のタグ';
  }

  /**
   * @param {{html?: string, title?: string, doc?: Document,
   *   previewWrap?: function(string):string,
   *   picker?: {label: string, items: string[], index: number, onPick: function(number, string):void},
   *   onOk?: function(string):void}} options
   */
  function open(options) {
    var o = options || {};
    var doc = o.doc || document;
    var model = M().parse(o.html, doc);
    var frag = model.frag;
    var selPath = null;
    var undoList = [], redoList = [];
    var lastMark = null;
    var lastEditAt = 0;
    var rowEls = [], rowNodes = [];

    /* ---- paths ---- */

    function nodeAt(path) {
      var n = frag;
      for (var i = 0; path && i < path.length; i++) {
        n = M().childrenOf(n)[path[i]];
        if (!n) return null;
      }
      return path ? n : null;
    }
    function pathOf(node) {
      var path = [];
      for (var n = node; n && n !== frag; n = n.parentNode) {
        var p = n.parentNode;
        if (!p) return null;
        path.unshift(Array.prototype.indexOf.call(M().childrenOf(p), n));
      }
      return path;
    }
    function selected() { return selPath ? nodeAt(selPath) : null; }

    /** The kinds of the decorations from this node up to the top. */
    function enclosingKinds(node) {
      var out = [];
      for (var n = node; n && n !== frag; n = n.parentNode) {
        var d = isEl(n) ? M().decoOf(n) : null;
        if (d) out.push(d.kind);
      }
      return out;
    }

    /** Whether a node may be put under this parent. */
    function fits(node, parent) {
      if (!isEl(node)) return true;
      var kinds = enclosingKinds(parent);
      var d = M().decoOf(node);
      if (d && !M().canNest(d.kind, kinds)) return false;
      return !(kinds.indexOf('link') >= 0 && containsLink(node));
    }

    /* ---- undo ---- */

    function record(mark) {
      var has = !!mark;
      if (has && mark === lastMark) return;
      lastMark = has ? mark : null;
      undoList.push(frag.cloneNode(true));
      while (undoList.length > MAX_UNDO) undoList.shift();
      redoList.length = 0;
    }
    function restore(snap) {
      while (frag.firstChild) frag.removeChild(frag.firstChild);
      frag.appendChild(snap.cloneNode(true));
    }
    function step(from, to) {
      if (!from.length) return;
      to.push(frag.cloneNode(true));
      restore(from.pop());
      lastMark = null;
      if (selPath && !nodeAt(selPath)) selPath = nearestPath(selPath);
      redraw();
    }
    function undo() { step(undoList, redoList); }
    function redo() { step(redoList, undoList); }

    /** The path itself when it exists, else the nearest earlier sibling, else the parent. */
    function nearestPath(path) {
      if (!path) return null;
      var p = path.slice();
      while (p.length) {
        if (nodeAt(p)) return p;
        var last = p[p.length - 1];
        if (last > 0) p[p.length - 1] = last - 1;
        else p.pop();
      }
      return null;
    }

    /* ---- the dialog ---- */

    var body = document.createElement('div');
    body.className = 'zvx-itree';
    var preview = ZVX.decoDialog.previewPane({ key: 'inlinePreviewH', def: 110, min: 50, restMin: 200 });
    body.appendChild(preview.node);
    var rest = document.createElement('div');
    rest.className = 'zvx-itree-rest';
    body.appendChild(rest);
    var pickerSel = null;
    if (o.picker && Array.isArray(o.picker.items)) {
      var bar = document.createElement('div');
      bar.className = 'zvx-itree-picker';
      var lab = document.createElement('label');
      lab.textContent = o.picker.label || '編集する項目';
      pickerSel = document.createElement('select');
      pickerSel.id = 'zvxItreePick';
      lab.htmlFor = pickerSel.id;
      pickerSel.title = 'この欄のほかの項目に切り替えます（いまの内容は保たれます）';
      o.picker.items.forEach(function (name, i) {
        var op = document.createElement('option');
        op.value = String(i);
        op.textContent = name;
        pickerSel.appendChild(op);
      });
      pickerSel.value = String(o.picker.index || 0);
      bar.appendChild(lab);
      bar.appendChild(pickerSel);
      rest.appendChild(bar);
    }
    var toolbar = document.createElement('div');
    toolbar.className = 'zvx-itree-tools';
    var btn = {};
    TOOLS.forEach(function (t) {
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'zvx-tb-btn';
      b.textContent = t[1];
      b.title = t[2];
      b.dataset.act = t[0];
      btn[t[0]] = b;
      toolbar.appendChild(b);
    });
    rest.appendChild(toolbar);
    var hint = document.createElement('div');
    hint.className = 'fnote zvx-itree-hint';
    hint.textContent = HINT;
    rest.appendChild(hint);
    var panes = document.createElement('div');
    panes.className = 'zvx-itree-panes';
    var tree = document.createElement('div');
    tree.className = 'zvx-itree-tree tt-tree';
    tree.tabIndex = 0;
    var props = document.createElement('div');
    props.className = 'zvx-itree-props';
    panes.appendChild(tree);
    panes.appendChild(props);
    rest.appendChild(panes);
    var menu = document.createElement('div');
    menu.className = 'tg-ctx zvx-itree-ctx';

    /* ---- drawing ---- */

    function chipHtml(text, kind) { return '<span class="zvx-chip zvx-chip-' + kind + '">' + esc(text) + '</span>'; }

    function rowInner(r) {
      if (r.type === 'text') return chipHtml('文字', 'text') + '<span class="zvx-row-text">' + (r.detail ? esc(r.detail) : '<i>(空)</i>') + '</span>';
      if (r.type === 'deco') return chipHtml(r.label, 'deco') + '<span class="zvx-row-detail">' + esc(r.detail) + '</span>';
      if (r.node.nodeType === 8) return chipHtml(r.label, 'other') + '<span class="zvx-row-detail">' + esc(r.detail) + '</span>';
      return chipHtml(r.label, 'other') + '<span class="zvx-row-detail">そのまま保持されます</span>';
    }

    function redraw() {
      var keep = tree.scrollTop;
      var list = M().rows(model);
      rowNodes = list.map(function (r) { return r.node; });
      if (!list.length) {
        tree.innerHTML = '<div class="fnote zvx-itree-empty">' + esc(MSG.empty) + '</div>';
        rowEls = [];
      } else {
        tree.innerHTML = list.map(function (r, i) {
          return '<div class="tt-row zvx-itree-row" data-i="' + i + '" style="padding-left:' + (8 + 20 * r.depth) + 'px">' + rowInner(r) + '</div>';
        }).join('');
        rowEls = Array.prototype.slice.call(tree.children);
      }
      tree.scrollTop = keep;
      highlight();
      buildProps();
      syncTools();
      scrollSelectedIntoView();
      paintPreview();
    }

    function rowIndexOf(node) { return rowNodes.indexOf(node); }

    function highlight() {
      var s = selected();
      rowEls.forEach(function (r, i) { r.classList.toggle('sel', rowNodes[i] === s); });
    }

    function scrollSelectedIntoView() {
      var i = rowIndexOf(selected());
      if (i < 0 || !rowEls[i]) return;
      var rb = rowEls[i].getBoundingClientRect(), tb = tree.getBoundingClientRect();
      // In the tree's own scroll coordinates; its client height leaves out a horizontal scroll bar.
      var top = rb.top - tb.top - tree.clientTop + tree.scrollTop, bottom = top + rb.height;
      var view = tree.clientHeight;
      if (top < tree.scrollTop) tree.scrollTop = top;
      else if (bottom > tree.scrollTop + view) tree.scrollTop = bottom - view;
    }

    /** A selection change: the highlight moves, the property pane is rebuilt, rows stay. */
    function select(path) {
      selPath = path && nodeAt(path) ? path : null;
      highlight();
      buildProps();
      syncTools();
      scrollSelectedIntoView();
    }

    var propText = null;

    function buildProps() {
      props.innerHTML = '';
      propText = null;
      var n = selected();
      if (!n) { props.innerHTML = '<div class="fnote">' + esc(MSG.noSel) + '</div>'; return; }
      if (isText(n)) {
        var ta = document.createElement('textarea');
        ta.rows = 2;
        ta.id = 'zvxItreeText';
        ta.value = n.data;
        var f = document.createElement('div');
        f.className = 'zvx-field';
        f.innerHTML = '<label for="zvxItreeText">文字</label>';
        f.appendChild(ta);
        var note = document.createElement('div');
        note.className = 'fnote';
        note.textContent = '前後の空白も、入力したとおりに保存されます。';
        f.appendChild(note);
        props.appendChild(f);
        propText = ta;
        ta.addEventListener('input', function () {
          var node = selected();
          if (!isText(node)) return;
          record('text:' + selPath.join('.'));
          node.data = ta.value;
          var i = rowIndexOf(node);
          var span = i >= 0 && rowEls[i] ? rowEls[i].querySelector('.zvx-row-text') : null;
          if (span) {
            var v = M().visibleText(node.data);
            span.innerHTML = v ? esc(v) : '<i>(空)</i>';
          }
          syncTools();
          paintPreview();
        });
        return;
      }
      var d = isEl(n) ? M().decoOf(n) : null;
      var label = n.nodeType === 8 ? 'コメント' : d ? d.label : isEl(n) ? M().otherLabel(n) : '要素';
      var summary = n.nodeType === 8 ? M().visibleText(n.data) : isEl(n) ? M().summaryOf(n, d) : '';
      var head = document.createElement('div');
      head.className = 'zvx-itree-prophead';
      head.innerHTML = '<b>' + esc(label || '要素') + '</b><div class="zvx-row-detail">' + esc(summary || '（設定なし）') + '</div>';
      props.appendChild(head);
      if (d) {
        var eb = document.createElement('button');
        eb.type = 'button';
        eb.className = 'zvx-tb-btn';
        eb.textContent = 'この装飾を編集…';
        eb.addEventListener('click', edit);
        props.appendChild(eb);
        var n1 = document.createElement('div');
        n1.className = 'fnote';
        n1.textContent = '中の文字は、その下の「文字」の行を選んで編集します。';
        props.appendChild(n1);
      } else if (isEl(n)) {
        var n2 = document.createElement('div');
        n2.className = 'fnote';
        n2.textContent = 'Zentrivox が扱わないタグです。中身ごとそのまま保存されます（削除と移動のみできます）。';
        props.appendChild(n2);
      }
    }

    function canInto(n) {
      var prev = n && n.previousSibling;
      if (!prev || !canHold(prev) || !M().decoOf(prev)) return false;
      return fits(n, prev);
    }

    function syncTools() {
      var n = selected();
      var d = isEl(n) ? M().decoOf(n) : null;
      btn.undo.disabled = !undoList.length;
      btn.redo.disabled = !redoList.length;
      btn.edit.disabled = !(isText(n) || d);
      btn.del.disabled = !n;
      btn.delAll.disabled = !n;
      btn.up.disabled = !(n && n.previousSibling);
      btn.down.disabled = !(n && n.nextSibling);
      btn.into.disabled = !canInto(n);
      btn.out.disabled = !(n && n.parentNode !== frag);
    }

    function paintPreview() {
      var html = M().toHtml(model);
      var out = null;
      if (typeof o.previewWrap === 'function') {
        try { out = o.previewWrap(html); } catch (e) { out = null; }
      }
      preview.show(typeof out === 'string' ? out : '<p>' + html + '</p>');
    }

    function focusText(selectAll, caret) {
      if (!propText) return;
      propText.focus();
      if (selectAll) propText.select();
      else if (typeof caret === 'number') propText.setSelectionRange(caret, caret);
    }

    /* ---- operations ---- */

    function placeFor(where) {
      var n = selected();
      if (!n) return { parent: frag, before: null };
      if (where === 'inside') return { parent: n, before: null };
      if (where === 'before') return { parent: n.parentNode, before: n };
      return { parent: n.parentNode, before: n.nextSibling };
    }

    function insertAt(node, place) {
      record();
      place.parent.insertBefore(node, place.before);
      var p = pathOf(node);
      selPath = p && nodeAt(p) === node ? p : nearestPath(p);
      redraw();
    }

    function refuseInside(where) {
      if (where !== 'inside') return false;
      var n = selected();
      if (n && canHold(n)) return false;
      ZVX.toast(MSG.noInside);
      return true;
    }

    function addDeco(where) {
      if (refuseInside(where)) return;
      var place = placeFor(where);
      ZVX.decoDialog.open({
        text: 'テキスト', ancestorKinds: enclosingKinds(place.parent), doc: doc,
        onOk: function (el) { insertAt(el, place); }
      });
    }

    function addText(where) {
      if (refuseInside(where)) return;
      insertAt(doc.createTextNode('文字'), placeFor(where));
      focusText(true);
    }

    function edit() {
      var n = selected();
      if (!n) return;
      if (isText(n)) { focusText(true); return; }
      var d = isEl(n) ? M().decoOf(n) : null;
      if (!d) return;
      if (d.noEdit) { ZVX.toast(MSG.noEdit); return; }
      ZVX.decoDialog.open({
        el: n, ancestorKinds: enclosingKinds(n.parentNode), doc: doc,
        onOk: function (res) {
          if (!frag.contains(n)) return;
          record();
          n.parentNode.replaceChild(res, n);
          selPath = pathOf(res);
          redraw();
        }
      });
    }

    /** Joins b into a when both are text; the seam (a's old length) or -1. */
    function join(a, b) {
      if (!isText(a) || !isText(b) || a.nextSibling !== b) return -1;
      var at = a.data.length;
      a.data += b.data;
      b.parentNode.removeChild(b);
      return at;
    }

    function afterRemoval(joined, seam, fallbacks) {
      var target = seam >= 0 ? joined : fallbacks.filter(function (x) { return x && frag.contains(x); })[0] || null;
      selPath = target ? pathOf(target) : null;
      redraw();
      if (seam >= 0) focusText(false, seam);
    }

    function del() {
      var n = selected();
      if (!n) return;
      record();
      var parent = n.parentNode, prev = n.previousSibling, next = n.nextSibling;
      var moved = [];
      if (isEl(n)) {
        var isRuby = n.localName === 'ruby';
        Array.prototype.slice.call(M().childrenOf(n)).forEach(function (c) {
          // A ruby's reading goes with the ruby: alone it would be a stray tag.
          if (isRuby && isEl(c) && (c.localName === 'rt' || c.localName === 'rp')) return;
          parent.insertBefore(c, n);
          moved.push(c);
        });
      }
      parent.removeChild(n);
      var joined = null, seam = -1;
      if (moved.length) {
        var first = moved[0], last = moved[moved.length - 1];
        var s2 = join(last, next);
        if (s2 >= 0) { joined = last; seam = s2; }
        var s1 = join(prev, first);
        if (s1 >= 0) { joined = prev; seam = s1; }
        afterRemoval(joined, seam, [first, next, prev]);
      } else {
        seam = join(prev, next);
        afterRemoval(prev, seam, [next, prev]);
      }
    }

    function removeWithContent(n) {
      record();
      var prev = n.previousSibling, next = n.nextSibling;
      n.parentNode.removeChild(n);
      var seam = join(prev, next);
      afterRemoval(prev, seam, [next, prev]);
    }

    function delAll() {
      var n = selected();
      if (!n) return;
      if (isEl(n) && n.childNodes.length) {
        ZVX.confirm(MSG.askDelete, { danger: true }).then(function (yes) {
          if (yes && frag.contains(n)) removeWithContent(n);
        });
        return;
      }
      removeWithContent(n);
    }

    function copy() {
      var n = selected();
      if (!n) return;
      clipboard.node = n.cloneNode(true);
      ZVX.toast('コピーしました: ' + nameOf(n) + '（中身ごと）');
    }

    function cut() {
      var n = selected();
      if (!n) return;
      clipboard.node = n.cloneNode(true);
      removeWithContent(n);
      ZVX.toast('切り取りました: ' + nameOf(clipboard.node) + '（中身ごと）');
    }

    function pasteFits(where) {
      var c = clipboard.node;
      if (!c) return false;
      var n = selected();
      if (!n) return fits(c, frag);
      if (where === 'inside') return canHold(n) && fits(c, n);
      return fits(c, n.parentNode);
    }

    function paste(where) {
      if (!clipboard.node) { ZVX.toast(MSG.clipEmpty); return; }
      var n = selected();
      if (where === 'inside' && !canHold(n)) { ZVX.toast(MSG.noInsidePaste); return; }
      if (!pasteFits(where)) { ZVX.toast(MSG.noFit); return; }
      insertAt(doc.importNode(clipboard.node, true), placeFor(where));
      ZVX.toast('貼り付けました（' + (!n ? '末尾' : where === 'before' ? '前' : where === 'inside' ? '中' : '後ろ') + '）');
    }

    function move(dir) {
      var n = selected();
      if (!n) return;
      var sib = dir < 0 ? n.previousSibling : n.nextSibling;
      if (!sib) return;
      record();
      if (dir < 0) n.parentNode.insertBefore(n, sib);
      else n.parentNode.insertBefore(sib, n);
      selPath = pathOf(n);
      redraw();
    }

    function into() {
      var n = selected();
      if (!canInto(n)) return;
      record();
      n.previousSibling.appendChild(n);
      selPath = pathOf(n);
      redraw();
    }

    function out() {
      var n = selected();
      if (!n || n.parentNode === frag) return;
      record();
      var parent = n.parentNode;
      parent.parentNode.insertBefore(n, parent.nextSibling);
      if (!parent.childNodes.length) parent.parentNode.removeChild(parent);
      selPath = pathOf(n);
      redraw();
    }

    var ACTIONS = {
      undo: undo, redo: redo, addDeco: function () { addDeco('after'); }, addText: function () { addText('after'); },
      edit: edit, del: del, delAll: delAll, up: function () { move(-1); }, down: function () { move(1); }, into: into, out: out
    };
    toolbar.addEventListener('click', function (e) {
      var b = e.target.closest('button[data-act]');
      if (!b || b.disabled) return;
      ACTIONS[b.dataset.act]();
    });

    /* ---- mouse ---- */

    function rowIndexAt(target) {
      var r = target && target.closest ? target.closest('.zvx-itree-row') : null;
      return r ? +r.dataset.i : -1;
    }

    /** A second press of a click sequence edits, once: the guard keeps a triple click or a late event from editing again. */
    function editByClick() {
      if (Date.now() - lastEditAt <= EDIT_GUARD_MS) return;
      lastEditAt = Date.now();
      edit();
    }
    tree.addEventListener('mousedown', function (e) {
      if (e.button !== 0) return;
      var i = rowIndexAt(e.target);
      if (i < 0) return;
      select(pathOf(rowNodes[i]));
      tree.focus();
      if (e.detail >= 2) { e.preventDefault(); editByClick(); }
    });
    // WebKitGTK under X11 reports every press of a double click with a
    // count of 1; its double-click event still comes, and the guard makes
    // whichever arrives first the only edit.
    tree.addEventListener('dblclick', function (e) {
      if (rowIndexAt(e.target) >= 0) editByClick();
    });

    /* ---- context menu ---- */

    function hideMenu() { menu.classList.remove('show'); }
    function menuShown() { return menu.classList.contains('show'); }

    function menuItems() {
      var n = selected();
      var d = isEl(n) ? M().decoOf(n) : null;
      var hold = canHold(n);
      var items = [];
      if (n) items.push({ label: '前に装飾を追加…', key: 'Insert', run: function () { addDeco('before'); } });
      items.push({ label: n ? '後ろに装飾を追加…' : '装飾を追加…', key: 'Alt+Insert', run: function () { addDeco('after'); } });
      if (hold) items.push({ label: '中に装飾を追加…', key: 'Ctrl+Alt+Insert', run: function () { addDeco('inside'); } });
      items.push('-');
      if (n) items.push({ label: '前に文字を追加', key: 'Shift+Insert', run: function () { addText('before'); } });
      items.push({ label: n ? '後ろに文字を追加' : '文字を追加', key: 'Shift+Alt+Insert', run: function () { addText('after'); } });
      if (hold) items.push({ label: '中に文字を追加', key: 'Shift+Ctrl+Alt+Insert', run: function () { addText('inside'); } });
      items.push('-');
      if (n) {
        items.push({ label: 'コピー', key: 'Ctrl+C', run: copy });
        items.push({ label: '切り取り', key: 'Ctrl+X', run: cut });
      }
      if (!clipboard.node) items.push({ label: '貼り付け（クリップボードが空）', disabled: true });
      else if (n) {
        if (pasteFits('before')) {
          items.push({ label: '貼り付け：前へ', key: 'Ctrl+V', run: function () { paste('before'); } });
          items.push({ label: '貼り付け：後ろへ', key: 'Ctrl+Alt+V', run: function () { paste('after'); } });
        }
        if (hold && pasteFits('inside')) items.push({ label: '貼り付け：中へ', key: 'Ctrl+Shift+V', run: function () { paste('inside'); } });
      } else items.push({ label: '貼り付け（末尾）', key: 'Ctrl+V', run: function () { paste('end'); } });
      if (n) {
        items.push('-');
        if (d) items.push({ label: 'この装飾を編集…', key: 'Enter', run: edit });
        items.push({ label: isEl(n) ? '削除（この装飾だけ・中身は残す）' : '削除', key: 'Delete', run: del });
        if (isEl(n)) items.push({ label: '中身ごと削除', key: 'Shift+Delete', danger: true, run: delAll });
        items.push('-');
        items.push({ label: '上へ移動', key: 'Ctrl+↑', run: function () { move(-1); } });
        items.push({ label: '下へ移動', key: 'Ctrl+↓', run: function () { move(1); } });
        items.push({ label: '中へ入れる', key: 'Ctrl+→', run: into });
        items.push({ label: '外へ出す', key: 'Ctrl+←', run: out });
      }
      return items;
    }

    var menuRuns = [];
    function showMenu(x, y) {
      var items = menuItems();
      menuRuns = [];
      menu.innerHTML = items.map(function (it) {
        if (it === '-') return '<div class="csep"></div>';
        menuRuns.push(it);
        return '<div class="ci' + (it.disabled ? ' is-disabled' : '') + (it.danger ? ' danger' : '') + '" data-m="' + (menuRuns.length - 1) + '">' +
          '<span>' + esc(it.label) + '</span>' + (it.key ? '<span class="key">' + esc(it.key) + '</span>' : '') + '</div>';
      }).join('');
      menu.classList.add('show');
      var w = menu.offsetWidth, h = menu.offsetHeight;
      menu.style.left = Math.max(0, Math.min(x, window.innerWidth - Math.max(w, MENU_RIGHT))) + 'px';
      menu.style.top = Math.max(0, Math.min(y, window.innerHeight - h - MENU_BOTTOM)) + 'px';
    }
    menu.addEventListener('mousedown', function (e) { e.preventDefault(); });
    menu.addEventListener('click', function (e) {
      var ci = e.target.closest('.ci');
      if (!ci) return;
      var it = menuRuns[+ci.dataset.m];
      if (!it || it.disabled) return;
      hideMenu();
      it.run();
    });
    tree.addEventListener('contextmenu', function (e) {
      e.preventDefault();
      var i = rowIndexAt(e.target);
      select(i >= 0 ? pathOf(rowNodes[i]) : null);
      tree.focus();
      showMenu(e.clientX, e.clientY);
    });
    function onDocDown(e) { if (menuShown() && !menu.contains(e.target)) hideMenu(); }
    document.addEventListener('mousedown', onDocDown, true);

    /* ---- keys ---- */

    tree.addEventListener('keydown', function (e) {
      if (e.isComposing || e.keyCode === 229) return;
      var ctrl = e.ctrlKey || e.metaKey, alt = e.altKey, shift = e.shiftKey;
      var k = e.key;
      var run = null;
      if ((k === 'ArrowDown' || k === 'ArrowUp') && !ctrl && !alt) {
        run = function () {
          if (!rowNodes.length) return;
          var i = rowIndexOf(selected());
          var j = i < 0 ? 0 : Math.max(0, Math.min(rowNodes.length - 1, i + (k === 'ArrowDown' ? 1 : -1)));
          select(pathOf(rowNodes[j]));
        };
      } else if (ctrl && !alt && k === 'ArrowUp') run = function () { move(-1); };
      else if (ctrl && !alt && k === 'ArrowDown') run = function () { move(1); };
      else if (ctrl && !alt && k === 'ArrowRight') run = into;
      else if (ctrl && !alt && k === 'ArrowLeft') run = out;
      else if (k === 'Insert') {
        var where = alt && ctrl ? 'inside' : alt ? 'after' : 'before';
        run = shift ? function () { addText(where); } : function () { addDeco(where); };
      } else if (k === 'Delete' && !ctrl && !alt) run = shift ? delAll : del;
      else if (k === 'Enter' && !ctrl && !alt && !shift) run = edit;
      else if (ctrl && !alt && !shift && (k === 'c' || k === 'C')) run = copy;
      else if (ctrl && !alt && !shift && (k === 'x' || k === 'X')) run = cut;
      else if (ctrl && (k === 'v' || k === 'V')) {
        var w = alt ? 'after' : shift ? 'inside' : 'before';
        run = function () { paste(selected() ? w : 'end'); };
      } else if (ctrl && !alt && (k === 'z' || k === 'Z')) run = undo;
      else if (ctrl && !alt && (k === 'y' || k === 'Y')) run = redo;
      if (!run) return;
      e.preventDefault();
      e.stopPropagation();
      hideMenu();
      run();
    });
    if (ZVX.attachPaneSwitch) {
      ZVX.attachPaneSwitch(body, { tree: function () { return tree; }, first: function () { return propText; } });
    }

    /* ---- open ---- */

    var handle = ZVX.openModal({
      title: '装飾一覧' + (o.title ? ' — ' + o.title : ''), size: 'wide', nopad: true, body: body,
      keepOnEsc: true, noBackdropClose: true, boxClass: 'zvx-itree-modal', initialFocus: tree,
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK', primary: true, onClick: function () {
          // Nothing changed: the input as it came, even where the browser's
          // own serialisation is not stable (a textarea's leading line feed).
          var out = undoList.length ? M().toHtml(model) : o.html === null || o.html === undefined ? '' : String(o.html);
          if (typeof o.onOk === 'function') o.onOk(out);
        } }
      ],
      onClose: function () {
        document.removeEventListener('mousedown', onDocDown, true);
        if (menu.parentNode) menu.parentNode.removeChild(menu);
      }
    });
    document.body.appendChild(menu);
    ZVX.attachEscClose(handle, function () {
      if (menuShown()) { hideMenu(); return true; }
      return false;
    });
    if (pickerSel) {
      pickerSel.addEventListener('change', function () {
        var i = +pickerSel.value;
        if (i === (o.picker.index || 0)) return;
        var html = M().toHtml(model);
        handle.close();
        if (typeof o.picker.onPick === 'function') o.picker.onPick(i, html);
      });
    }
    preview.attach(rest);
    redraw();
    setTimeout(function () { if (document.contains(tree)) tree.focus(); }, 40);
    return {
      handle: handle,
      // For tests and callers that drive the tree directly.
      model: model
    };
  }

  ZVX.inlineTree = { open: open, clipboard: clipboard };
})();
