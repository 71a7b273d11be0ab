// Page scripts (Tools menu): the list of the document runtimes that act on
// marks in body text, their per-document options, where their marks are,
// and the search that places new marks.
//
// Nothing of a page script runs in the editor, so the dialog asks the
// script's own runtime what it would do: ZVXRT[key + "Preview"](mark,
// options) for a mark's state today and ZVXRT[key + "Find"](text) for the
// next candidate in a text. Both are optional and may throw; the dialog
// never holds a second copy of a script's rules.
//
// Options are document settings, not page content: a change marks the
// document changed and records no undo step. Placing and removing marks are
// page changes: one applyChange each.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var NO_DOC = '文書がありません';
  var FIND_MAX_CALLS = 50;   // find calls per text node
  var CONTEXT_CHARS = 14;    // context shown on each side of a candidate
  var USE_TEXT_CHARS = 32;
  var MARK_BASE = 'zvx-mk';

  var INTRO = 'ページスクリプトは、本文に付けた<b>しるし</b>を見て、<b>表示モードと書き出したHTML</b>で動きます。' +
    '編集画面では動かないので、しるしの場所には点線の目印だけが出ます。<br>' +
    '設定は<b>文書ごと</b>です（この文書を保存すると一緒に残ります）。';

  var esc = function (v) { return ZVX.esc(v); };

  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

  function frameDoc() { return ZVX.docapi && typeof ZVX.docapi.frameDoc === 'function' ? ZVX.docapi.frameDoc() : null; }

  function pageOf() {
    var fd = frameDoc();
    return fd && fd.body ? fd.body.querySelector('.page') : null;
  }

  function runtime() { return window.ZVXRT || {}; }

  function hook(entry, suffix) {
    var f = runtime()[entry.key + suffix];
    return typeof f === 'function' ? f : null;
  }

  /** The class a new mark gets besides zvx-mk. */
  function markClass(entry) {
    if (entry.mark) return String(entry.mark);
    return String(entry.sel || '').replace(/^\./, '');
  }

  function marksOf(entry, page) {
    if (!page || !entry.sel) return [];
    try { return Array.prototype.slice.call(page.querySelectorAll(entry.sel)); } catch (e) { return []; }
  }

  /** {on, note} of a mark today, or null when undetermined (no hook, an exception, no answer). */
  function previewOf(entry, mark) {
    var f = hook(entry, 'Preview');
    if (!f) return null;
    try {
      var r = f(mark, ZVX.docapi.scriptOpt(entry.key) || {});
      return isObject(r) ? { on: !!r.on, note: r.note === undefined || r.note === null ? '' : String(r.note) } : null;
    } catch (e) {
      return null;
    }
  }

  function oneLine(text) { return String(text || '').replace(/\s+/g, ' ').trim(); }

  function inView() {
    var ed = ZVX.editor;
    var m = ed ? (typeof ed.mode === 'function' ? ed.mode() : ed.mode) : 'edit';
    return m === 'view';
  }

  function restartRuntimes() {
    if (!inView()) return;
    var fd = frameDoc();
    if (fd) ZVX.docapi.runtimeStart(fd);
  }

  /* {==================================================================
     Options
     =================================================================== */

  function minOf(o) { return typeof o.min === 'number' ? o.min : 1; }
  function maxOf(o) { return typeof o.max === 'number' ? o.max : 9999; }
  function choicesOf(o) { return Array.isArray(o.group) ? o.group : Array.isArray(o.choices) ? o.choices : []; }

  function optionHtml(entry, o, value, n) {
    var id = 'zvxPs' + n;
    var attrs = ' id="' + id + '" data-opt="' + esc(o.key) + '"';
    var html;
    if (o.type === 'check') {
      html = '<label class="zvx-chk"><input type="checkbox"' + attrs + (value === true ? ' checked' : '') + '>' + esc(o.label) + '</label>';
    } else if (o.type === 'select') {
      html = '<label for="' + id + '">' + esc(o.label) + '</label><select' + attrs + '>' + choicesOf(o).map(function (c) {
        return '<option value="' + esc(c[0]) + '"' + (String(c[0]) === String(value) ? ' selected' : '') + '>' + esc(c[1]) + '</option>';
      }).join('') + '</select>';
    } else if (o.type === 'number') {
      html = '<label for="' + id + '">' + esc(o.label) + '</label><span class="zvx-pf-row"><input type="number"' + attrs +
        ' min="' + minOf(o) + '" max="' + maxOf(o) + '" value="' + esc(value) + '">' + (o.unit ? '<span>' + esc(o.unit) + '</span>' : '') + '</span>';
    } else {
      html = '<label for="' + id + '">' + esc(o.label) + '</label><input type="text"' + attrs + ' value="' + esc(value) + '"' +
        (o.placeholder ? ' placeholder="' + esc(o.placeholder) + '"' : '') + '>';
    }
    return '<div class="zvx-field">' + html + (o.note ? '<span class="fnote">' + esc(o.note) + '</span>' : '') + '</div>';
  }

  /** The value an option field holds now; a number below its minimum (or none) is the default, shown again. */
  function fieldValue(o, input) {
    if (o.type === 'check') return !!input.checked;
    if (o.type !== 'number') return input.value;
    var n = Number(input.value);
    if (input.value.trim() === '' || !isFinite(n) || n < minOf(o)) {
      input.value = String(o.def);
      return o.def;
    }
    return n;
  }

  function storeOption(entry, key, value) {
    var doc = ZVX.doc;
    if (!isObject(doc.scripts)) doc.scripts = {};
    if (!isObject(doc.scripts[entry.key])) doc.scripts[entry.key] = {};
    doc.scripts[entry.key][key] = value;
    ZVX.editor.markDirty();
    restartRuntimes();
  }

  /* }================================================================== */

  /* {==================================================================
     Marks: search, placing, removing
     =================================================================== */

  function skipped(node, page) {
    for (var el = node.parentNode; el && el !== page.parentNode; el = el.parentNode) {
      if (el.nodeType !== 1) continue;
      if (el.classList.contains(MARK_BASE)) return true;
      var tag = el.localName;
      if (tag === 'script' || tag === 'style') return true;
      if (el.hasAttribute('data-zvx-runtime')) return true;
    }
    return false;
  }

  /** Every match of the script's find hook in the page's text, in document order. */
  function findCandidates(entry, page) {
    var find = hook(entry, 'Find');
    var out = [];
    if (!find || !page) return out;
    var fd = page.ownerDocument;
    var walker = fd.createTreeWalker(page, 4 /* NodeFilter.SHOW_TEXT */, null);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      if (skipped(node, page)) continue;
      var text = node.data;
      var found = [];
      // A hook answers the match it ranks first, which need not be the
      // leftmost (a script may try one date form before another): the text
      // before a match is searched as well as the text after it, so every
      // match of the node is found whatever the order.
      var spans = [[0, text.length]];
      for (var calls = 0; calls < FIND_MAX_CALLS && spans.length; calls++) {
        var span = spans.shift();
        var r;
        try { r = find(text.slice(span[0], span[1])); } catch (e) { break; }
        if (!isObject(r) || !(r.len > 0) || !(r.index >= 0)) continue;
        var start = span[0] + Math.floor(r.index);
        var end = start + Math.floor(r.len);
        if (end > span[1]) continue;
        found.push({ start: start, end: end, note: r.note });
        if (start > span[0]) spans.push([span[0], start]);
        if (end < span[1]) spans.push([end, span[1]]);
      }
      found.sort(function (a, b) { return a.start - b.start; });
      found.forEach(function (f) {
        var flat = text.slice(0, f.start).replace(/\s+/g, ' ');
        var before = flat.length > CONTEXT_CHARS ? flat.slice(flat.length - CONTEXT_CHARS) : flat;
        var after = text.slice(f.end).replace(/\s+/g, ' ').slice(0, CONTEXT_CHARS);
        out.push({
          node: node, start: f.start, end: f.end, text: text.slice(f.start, f.end),
          note: f.note === undefined || f.note === null ? '' : String(f.note),
          context: (before + text.slice(f.start, f.end).replace(/\s+/g, ' ') + after).trim()
        });
      });
    }
    return out;
  }

  /**
   * Wraps each candidate in a mark, in one change. Candidates of one text
   * node go from the last to the first: cutting at the front would move the
   * positions of the later ones. One whose text is no longer there is skipped.
   */
  function placeMarks(entry, list) {
    var cls = MARK_BASE + ' ' + markClass(entry);
    var count = 0;
    ZVX.editor.applyChange(function () {
      var groups = [];
      list.forEach(function (c) {
        var g = groups.filter(function (x) { return x.node === c.node; })[0];
        if (!g) groups.push(g = { node: c.node, items: [] });
        g.items.push(c);
      });
      groups.forEach(function (g) {
        g.items.sort(function (a, b) { return b.start - a.start; });
        g.items.forEach(function (c) {
          var node = c.node;
          if (!node.parentNode || node.data.slice(c.start, c.end) !== c.text) return;
          var middle = node.splitText(c.start);
          middle.splitText(c.end - c.start);
          var span = node.ownerDocument.createElement('span');
          span.className = cls;
          middle.parentNode.insertBefore(span, middle);
          span.appendChild(middle);
          count++;
        });
      });
    });
    restartRuntimes();
    return count;
  }

  /** Unwraps a mark in one change and merges the texts it leaves, so a later search sees whole texts. */
  function removeMark(mark) {
    ZVX.editor.applyChange(function () {
      var parent = mark.parentNode;
      if (!parent) return;
      while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
      parent.removeChild(mark);
      parent.normalize();
    });
    restartRuntimes();
  }

  function jumpTo(h, mark) {
    h.close();
    var ed = ZVX.editor;
    if (inView()) ed.setMode('edit');
    var part = null;
    for (var n = mark.parentNode; n && n.nodeType === 1; n = n.parentNode) {
      if (ZVX.partOf(n)) { part = n; break; }
    }
    if (part && typeof ed.select === 'function') ed.select([part]);
    try { mark.scrollIntoView({ behavior: 'smooth', block: 'center' }); } catch (e) { mark.scrollIntoView(); }
  }

  function candidateDialog(entry, found, onDone) {
    var rows = found.map(function (c, i) {
      return '<label class="zvx-psc-row"><input type="checkbox" data-i="' + i + '" checked>' +
        '<b class="zvx-psc-text">' + esc(c.text) + '</b><span class="zvx-psc-note">' + esc(c.note) + '</span>' +
        '<span class="zvx-psc-ctx">…' + esc(c.context) + '…</span></label>';
    }).join('');
    var body = '<p class="zvx-note">見つかった日付です。<b>チェックしたものだけ</b>にしるしを付けます。' +
      '版番号や金額を日付と読み違えていないか目で確かめてください。</p>' +
      '<div class="zvx-pf-row"><label class="zvx-chk"><input type="checkbox" data-role="all" checked>すべて選ぶ</label>' +
      '<span class="zvx-psc-count">' + found.length + ' 件</span></div>' +
      '<div class="zvx-psc-list">' + rows + '</div>';
    var h = ZVX.openModal({
      title: '日付を探してしるしを付ける', size: 'mid', body: body,
      buttons: [
        { label: 'キャンセル' },
        { label: 'しるしを付ける', primary: true, onClick: function (api) {
          var picked = Array.prototype.filter.call(api.body.querySelectorAll('input[data-i]'), function (b) { return b.checked; })
            .map(function (b) { return found[Number(b.getAttribute('data-i'))]; });
          if (!picked.length) return;
          var n = placeMarks(entry, picked);
          ZVX.toast(n + ' 件にしるしを付けました');
          onDone();
        } }
      ]
    });
    h.body.querySelector('[data-role=all]').addEventListener('change', function (e) {
      Array.prototype.forEach.call(h.body.querySelectorAll('input[data-i]'), function (b) { b.checked = e.target.checked; });
    });
    return h;
  }

  /* }================================================================== */

  /* {==================================================================
     The dialog
     =================================================================== */

  function statusHtml(entry, marks) {
    if (!marks.length) return '<span class="zvx-ps-unused">この文書では未使用</span>';
    var states = marks.map(function (m) { return previewOf(entry, m); });
    var html = 'しるし ' + marks.length + ' 件';
    if (states.every(function (s) { return s !== null; })) {
      html += ' ／ 今日は <b>' + states.filter(function (s) { return s.on; }).length + ' 件</b>にバッジ';
    }
    return html;
  }

  function usesLabel(open, n) { return (open ? '使用箇所を隠す（' : '使用箇所を見る（') + n + '）'; }

  function pageScriptDialog() {
    var page = pageOf();
    if (!ZVX.doc || !page) { ZVX.toast(NO_DOC); return; }
    var entries = ZVX.docapi.pageScripts();
    var h = ZVX.openModal({
      title: 'ページスクリプト一覧', size: 'mid', boxClass: 'zvx-pagescripts',
      body: '<p class="zvx-note">' + INTRO + '</p><div data-role="cards"></div>',
      buttons: [{ label: '閉じる', primary: true }]
    });
    var host = h.body.querySelector('[data-role=cards]');
    var optN = 0;

    function buildAll() {
      host.innerHTML = '';
      if (!entries.length) {
        host.innerHTML = '<p class="zvx-note">ページスクリプトは登録されていません。</p>';
        return;
      }
      entries.forEach(function (entry) { host.appendChild(buildCard(entry)); });
    }

    function buildCard(entry) {
      var card = document.createElement('section');
      card.className = 'zvx-ps-card';
      var state = { marks: marksOf(entry, pageOf()), usesOpen: false };
      var opts = Array.isArray(entry.opts) ? entry.opts : [];
      var values = ZVX.docapi.scriptOpt(entry.key) || {};
      card.innerHTML = '<div class="zvx-ps-head"><b class="zvx-ps-label">' + esc(entry.label || entry.key) + '</b>' +
        '<span class="zvx-ps-status" data-role="status"></span></div>' +
        (entry.desc ? '<p class="zvx-note">' + esc(entry.desc) + '</p>' : '') +
        '<div class="zvx-ps-opts">' + opts.map(function (o) { return optionHtml(entry, o, values[o.key], optN++); }).join('') + '</div>' +
        '<div class="zvx-pf-row zvx-ps-acts">' +
        (hook(entry, 'Find') ? '<button type="button" class="zvx-tb-btn" data-act="find">文書から探してしるしを付ける…</button>' : '') +
        '<button type="button" class="zvx-tb-btn" data-act="uses" hidden></button></div>' +
        '<div class="zvx-ps-uses" data-role="uses" hidden></div>';

      var statusEl = card.querySelector('[data-role=status]');
      var usesBtn = card.querySelector('[data-act=uses]');
      var usesEl = card.querySelector('[data-role=uses]');

      function refresh() {
        statusEl.innerHTML = statusHtml(entry, state.marks);
        statusEl.classList.toggle('is-dim', !state.marks.length);
        usesBtn.hidden = !state.marks.length;
        usesBtn.textContent = usesLabel(state.usesOpen, state.marks.length);
        usesEl.hidden = !state.usesOpen;
        if (state.usesOpen) buildUses();
      }

      function buildUses() {
        if (!state.marks.length) { usesEl.innerHTML = '<p class="zvx-note">しるしはありません。</p>'; return; }
        usesEl.innerHTML = state.marks.map(function (m, i) {
          var p = previewOf(entry, m);
          var text = Array.from(oneLine(m.textContent)).slice(0, USE_TEXT_CHARS).join('') || '（空）';
          return '<div class="zvx-ps-use" data-i="' + i + '"><span class="zvx-ps-use-text">' + esc(text) + '</span>' +
            '<span class="zvx-ps-use-note">' + esc(p ? p.note : '') + '</span>' +
            '<span class="zvx-ps-use-state' + (p && p.on ? ' on' : '') + '">' + (p ? (p.on ? '表示中' : '出ません') : '') + '</span>' +
            '<button type="button" class="zvx-tb-btn" data-act="jump">ジャンプ</button>' +
            '<button type="button" class="zvx-tb-btn warn" data-act="unmark">しるしを外す</button></div>';
        }).join('');
      }

      card.addEventListener('change', function (e) {
        var input = e.target.closest('[data-opt]');
        if (!input) return;
        var key = input.getAttribute('data-opt');
        var o = opts.filter(function (x) { return x.key === key; })[0];
        if (!o) return;
        storeOption(entry, key, fieldValue(o, input));
        if (state.marks.length) refresh();
      });

      card.addEventListener('click', function (e) {
        var btn = e.target.closest('button[data-act]');
        if (!btn || !card.contains(btn)) return;
        var act = btn.getAttribute('data-act');
        if (act === 'uses') {
          state.usesOpen = !state.usesOpen;
          refresh();
          return;
        }
        if (act === 'find') {
          var found = findCandidates(entry, pageOf());
          if (!found.length) { ZVX.toast('しるしを付けられそうな日付は見つかりませんでした'); return; }
          candidateDialog(entry, found, buildAll);
          return;
        }
        var row = btn.closest('.zvx-ps-use');
        var mark = row ? state.marks[Number(row.getAttribute('data-i'))] : null;
        if (!mark) return;
        if (act === 'jump') { jumpTo(h, mark); return; }
        if (act === 'unmark') {
          removeMark(mark);
          ZVX.toast('しるしを外しました');
          buildAll();
        }
      });

      refresh();
      return card;
    }

    buildAll();
    return h;
  }

  /* }================================================================== */

  ZVX.pageScriptDialog = pageScriptDialog;
})();
