// Table-of-contents editor (ZVX.tocEditor): entries that link to the
// document's headings, generated from chosen kinds of heading, with printed
// page numbers estimated by the pagination helper. Page numbers stay plain
// text: the estimate is only an estimate.
//
// Invariants:
// - An entry whose text was not edited keeps the inline markup it had.
// - A heading gets an id only when an entry points to it, in the same undo
//   step as the table of contents.
// - An OK that changes nothing records no undo step.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  // ORDER: the kinds' order in the dialog.
  var KINDS = [
    { key: 'lg', sel: '.title-lg', label: '大見出し', level: 1 },
    { key: 'md', sel: '.title-md', label: '中見出し', level: 2 },
    { key: 'sm', sel: '.title-sm', label: '小見出し', level: 3 },
    { key: 'section', sel: '.title-section', label: 'セクション見出し', level: 1 },
    { key: 'ribbon', sel: '.title-ribbon', label: '帯見出し', level: 2 },
    { key: 'impact', sel: '.title-impact', label: 'アピール見出し', level: 2 },
    { key: 'sub', sel: '.title-sub', label: '副題見出し', level: 1 },
    { key: 'cap', sel: '.cap', label: 'キャプション見出し', level: 3 }
  ];
  var DEFAULT_KINDS = ['lg', 'md', 'sm'];
  var ALL_SEL = KINDS.map(function (k) { return k.sel; }).join(', ');
  var MANUAL = '__manual__';
  var TARGET_CHARS = 42;

  function esc(s) { return ZVX.esc(s); }
  /** Attribute values: "&", the double quote and "<". */
  function escAttr(s) { return String(s).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;'); }
  function escText(s) { return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;'); }
  function squash(s) { return String(s || '').replace(/\s+/g, ' ').trim(); }
  function kindOf(el) {
    for (var i = 0; i < KINDS.length; i++) if (el.matches(KINDS[i].sel)) return KINDS[i];
    return null;
  }
  function frameDoc() { return ZVX.docapi && ZVX.docapi.frameDoc ? ZVX.docapi.frameDoc() : null; }

  /**
   * The heading's text as a table of contents lists it. A section's number
   * badge stays out: the list's own counter numbers the entry, and the
   * badge would number it a second time.
   */
  function headingText(el) {
    if (el.matches('.title-section')) {
      var h2 = el.querySelector('h2');
      if (!h2) {
        var bare = el.cloneNode(true);
        Array.prototype.forEach.call(bare.querySelectorAll('.sec-no'), function (s) { s.remove(); });
        return squash(bare.textContent);
      }
      return squash(h2.textContent);
    }
    if (el.matches('.title-sub')) {
      var copy = el.cloneNode(true);
      Array.prototype.forEach.call(copy.querySelectorAll('small'), function (s) { s.remove(); });
      return squash(copy.textContent);
    }
    return squash(el.textContent);
  }

  /** Every heading of all kinds in the document, in document order. */
  function targets(doc) {
    var root = doc && (doc.querySelector('.page') || doc.body);
    if (!root) return [];
    return Array.prototype.map.call(root.querySelectorAll(ALL_SEL), function (el) {
      var k = kindOf(el);
      return { el: el, kind: k.key, level: k.level, text: headingText(el) };
    });
  }

  /**
   * The kinds a part without a stored choice starts with: the default ones,
   * unless the document has none of them and has headings of other kinds
   * (the editor's own new document uses section headings): then those.
   */
  function startKinds(tg) {
    var present = KINDS.filter(function (k) {
      return tg.some(function (t) { return t.kind === k.key; });
    }).map(function (k) { return k.key; });
    var anyDefault = present.some(function (k) { return DEFAULT_KINDS.indexOf(k) >= 0; });
    return anyDefault || !present.length ? DEFAULT_KINDS.slice() : present;
  }

  /** Levels for the ticked kinds: their distinct default levels, in order. */
  function levelMap(kinds) {
    var levels = [];
    KINDS.forEach(function (k) {
      if (kinds.indexOf(k.key) >= 0 && levels.indexOf(k.level) < 0) levels.push(k.level);
    });
    levels.sort(function (a, b) { return a - b; });
    var map = {};
    KINDS.forEach(function (k) {
      if (kinds.indexOf(k.key) >= 0) map[k.key] = Math.min(3, levels.indexOf(k.level) + 1);
    });
    return map;
  }

  /** @param {Element} el  div.toc */
  function parseToc(el, targetList) {
    var tg = targetList || targets(el.ownerDocument);
    var src = el.getAttribute('data-toc-src');
    var kinds = src === null ? startKinds(tg)
      : src.split(',').map(function (s) { return s.trim(); }).filter(function (k) {
        return KINDS.some(function (x) { return x.key === k; });
      });
    var entries = Array.prototype.map.call(el.querySelectorAll('li'), function (li) {
      var a = li.querySelector('a');
      var pg = li.querySelector('.pg');
      var href = a ? (a.getAttribute('href') || '#') : '#';
      var text = squash(a ? a.textContent : li.textContent);
      var e = {
        text: text, origText: text, html: a ? a.innerHTML : esc(text), page: pg ? pg.textContent : '',
        level: li.classList.contains('lv3') ? 3 : li.classList.contains('lv2') ? 2 : 1,
        kind: 'none', idx: -1, manual: ''
      };
      var id = href.charAt(0) === '#' ? href.slice(1) : null;
      var at = id ? tg.findIndex(function (t) { return t.el.id === id; }) : -1;
      if (at >= 0) { e.kind = 'heading'; e.idx = at; }
      else if (href && href !== '#') { e.kind = 'manual'; e.manual = href; }
      return e;
    });
    return {
      kinds: kinds, hadSrc: src !== null, startKinds: kinds.slice(),
      indent: el.classList.contains('toc-indent'), nonum: el.classList.contains('toc-nonum'),
      entries: entries.length ? entries : [blankEntry()]
    };
  }

  function blankEntry() { return { text: '', origText: '', html: '', page: '', level: 1, kind: 'none', idx: -1, manual: '' }; }

  /**
   * The part's HTML, line breaks and indentation exactly so.
   * @param {{kinds: string[], writeSrc: boolean, indent: boolean, nonum: boolean,
   *   entries: {href: string, html: string, page: string, level: number}[]}} m
   */
  function genTocHtml(m) {
    var cls = 'toc' + (m.indent ? ' toc-indent' : '') + (m.nonum ? ' toc-nonum' : '');
    var src = m.writeSrc && m.kinds.length ? ' data-toc-src="' + escAttr(m.kinds.join(',')) + '"' : '';
    var out = '<div class="' + cls + '"' + src + '><ol>\n';
    m.entries.forEach(function (e) {
      var lv = e.level === 3 ? ' class="lv3"' : e.level === 2 ? ' class="lv2"' : '';
      out += '  <li' + lv + '><a href="' + escAttr(e.href) + '">' + e.html + '</a><span class="dots"></span><span class="pg">' +
        escText(e.page) + '</span></li>\n';
    });
    return out + '</ol></div>';
  }

  function cut(s) { return s.length > TARGET_CHARS ? s.slice(0, TARGET_CHARS) + '…' : s; }
  var PREFIX = { 1: '', 2: '└ ', 3: '└─ ' };

  function bodyHtml(tg) {
    var counts = {};
    tg.forEach(function (t) { counts[t.kind] = (counts[t.kind] || 0) + 1; });
    return '<div class="zvx-toced">' +
      '<div class="tg-tools">' +
      '<button type="button" class="to-undo" title="元に戻す (Ctrl+Z)">↶ 元に戻す</button>' +
      '<button type="button" class="to-redo" title="やり直し (Ctrl+Y)">↷ やり直し</button>' +
      '<button type="button" class="to-add">＋ 項目を追加</button>' +
      '<button type="button" class="to-gen" title="下でチェックした種類の見出しから目次を作り直します">見出しから自動生成</button>' +
      '<button type="button" class="to-est" title="印刷したときのページを見積もって、ページ欄に入れます（正確ではありません）">ページ番号を推定</button>' +
      '</div><div class="fnote">とび先に見出しを選ぶと、その見出しへ自動でIDを付けて飛び先にします。</div>' +
      '<div class="zvx-field"><span class="lbl">対象にする見出し</span><div class="to-kinds" style="display:flex;flex-wrap:wrap;gap:4px 14px">' +
      KINDS.map(function (k) {
        var n = counts[k.key] || 0;
        return '<label class="zvx-chk' + (n ? '' : ' is-none') + '" title="' + (n ? '文書に ' + n + ' 個' : '文書にはありません') + '">' +
          '<input type="checkbox" value="' + k.key + '"> ' + esc(k.label) + (n ? '（' + n + '）' : '') + '</label>';
      }).join('') + '</div></div>' +
      '<div class="zvx-field"><label class="zvx-chk"><input type="checkbox" class="to-indent"> 段をつけて字下げする（インデント）</label>' +
      '<label class="zvx-chk"><input type="checkbox" class="to-nonum"> 先頭の番号を表示しない</label>' +
      '<div class="fnote">段は「見出しの文字の大きさ」で自動的に決まります。行ごとに変えられます。</div></div>' +
      '<div class="to-head" style="display:grid;grid-template-columns:36px 56px 1fr 1fr 56px 96px;gap:4px;font-weight:bold">' +
      '<span>No.</span><span>段</span><span>項目テキスト</span><span>とび先</span><span>ページ</span><span></span></div>' +
      '<div class="to-rows"></div></div>';
  }

  /**
   * Opens the editor on a table of contents.
   * @param {Element} partEl  the part or an element inside it
   */
  function open(partEl) {
    var el = partEl && partEl.closest ? partEl.closest('.toc') : null;
    if (!el) return null;
    var tg = targets(el.ownerDocument);
    var model = parseToc(el, tg);
    var handle = ZVX.openModal({
      title: '目次を編集（TOC）', size: 'mid', body: bodyHtml(tg), initialFocus: '.to-rows input',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }]
    });
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var undo = ZVX.makeUndo({
      snapshot: function () { return model; },
      restore: function (s) { model = s; render(); },
      buttons: function () { return { undo: q('.to-undo'), redo: q('.to-redo') }; }
    });
    undo.attachKeys(body);

    function ticked() {
      return Array.prototype.filter.call(body.querySelectorAll('.to-kinds input'), function (c) { return c.checked; })
        .map(function (c) { return c.value; });
    }

    function targetOptions(e) {
      var html = '<option value="">（リンクなし）</option>';
      tg.forEach(function (t, i) {
        var sel = e.kind === 'heading' && e.idx === i ? ' selected' : '';
        html += '<option value="' + i + '"' + sel + '>' + esc(PREFIX[t.level] + cut(t.text || '（無題見出し）')) + '</option>';
      });
      return html + '<option value="' + MANUAL + '"' + (e.kind === 'manual' ? ' selected' : '') + '>手動でURL/ID入力…</option>';
    }

    function render() {
      Array.prototype.forEach.call(body.querySelectorAll('.to-kinds input'), function (c) {
        c.checked = model.kinds.indexOf(c.value) >= 0;
      });
      q('.to-indent').checked = model.indent;
      q('.to-nonum').checked = model.nonum;
      q('.to-rows').innerHTML = model.entries.map(function (e, i) {
        return '<div class="to-row" data-i="' + i + '" style="display:grid;grid-template-columns:36px 56px 1fr 1fr 56px 96px;gap:4px;margin:2px 0">' +
          '<span>' + (i + 1) + '</span>' +
          '<select class="to-level" title="段（1がいちばん外側）">' + [1, 2, 3].map(function (l) {
            return '<option value="' + l + '"' + (e.level === l ? ' selected' : '') + '>' + l + '</option>';
          }).join('') + '</select>' +
          '<input type="text" class="to-text" placeholder="項目のテキスト" value="' + esc(e.text) + '">' +
          '<span style="display:flex;gap:4px;min-width:0"><select class="to-target" style="flex:1 1 auto;min-width:0">' + targetOptions(e) + '</select>' +
          '<input type="text" class="to-manual" placeholder="#ID または https://…" value="' + esc(e.manual) + '"' +
          ' style="flex:1 1 auto;min-width:0' + (e.kind === 'manual' ? '' : ';display:none') + '"></span>' +
          '<input type="text" class="to-page" placeholder="頁" value="' + esc(e.page) + '">' +
          '<span><button type="button" data-act="up">↑</button><button type="button" data-act="down">↓</button>' +
          '<button type="button" data-act="del">✕</button></span></div>';
      }).join('');
    }

    function rowIndex(t) { var r = t.closest('.to-row'); return r ? Number(r.getAttribute('data-i')) : -1; }

    body.addEventListener('input', function (e) {
      var i = rowIndex(e.target);
      if (i < 0) return;
      var field = e.target.classList.contains('to-text') ? 'text' : e.target.classList.contains('to-page') ? 'page'
        : e.target.classList.contains('to-manual') ? 'manual' : '';
      if (!field) return;
      undo.record('row' + i + field);
      model.entries[i][field] = e.target.value;
    });
    body.addEventListener('focusout', function () { undo.breakMerge(); });
    body.addEventListener('change', function (e) {
      var t = e.target;
      if (t.closest('.to-kinds')) { undo.record(); model.kinds = ticked(); return; }
      if (t.classList.contains('to-indent')) { undo.record(); model.indent = t.checked; return; }
      if (t.classList.contains('to-nonum')) { undo.record(); model.nonum = t.checked; return; }
      var i = rowIndex(t);
      if (i < 0) return;
      var entry = model.entries[i];
      if (t.classList.contains('to-level')) { undo.record(); entry.level = Number(t.value) || 1; return; }
      if (t.classList.contains('to-target')) {
        undo.record();
        if (t.value === MANUAL) { entry.kind = 'manual'; entry.idx = -1; }
        else if (t.value === '') { entry.kind = 'none'; entry.idx = -1; }
        else {
          var target = tg[Number(t.value)];
          entry.kind = 'heading';
          entry.idx = Number(t.value);
          if (!entry.text.trim()) entry.text = target.text;
          var map = levelMap(model.kinds);
          entry.level = map[target.kind] || target.level;
        }
        render();
      }
    });
    body.addEventListener('click', function (e) {
      var b = e.target.closest('button[data-act]');
      if (!b) return;
      var i = rowIndex(b), list = model.entries;
      var act = b.getAttribute('data-act');
      if (act === 'up' && i > 0) { undo.record(); list.splice(i - 1, 0, list.splice(i, 1)[0]); }
      else if (act === 'down' && i < list.length - 1) { undo.record(); list.splice(i + 1, 0, list.splice(i, 1)[0]); }
      else if (act === 'del') { undo.record(); list.splice(i, 1); if (!list.length) list.push(blankEntry()); }
      else return;
      render();
    });
    q('.to-undo').addEventListener('click', function () { undo.undo(); });
    q('.to-redo').addEventListener('click', function () { undo.redo(); });
    q('.to-add').addEventListener('click', function () { undo.record(); model.entries.push(blankEntry()); render(); });
    q('.to-gen').addEventListener('click', generate);
    q('.to-est').addEventListener('click', estimate);

    function generate() {
      var kinds = ticked();
      if (!kinds.length) { ZVX.toast('「対象にする見出し」を1つ以上選んでください'); return; }
      var map = levelMap(kinds);
      var chosen = [];
      tg.forEach(function (t, i) { if (kinds.indexOf(t.kind) >= 0) chosen.push(i); });
      if (!chosen.length) {
        var labels = KINDS.filter(function (k) { return kinds.indexOf(k.key) >= 0; }).map(function (k) { return k.label; });
        var there = KINDS.filter(function (k) { return tg.some(function (t) { return t.kind === k.key; }); })
          .map(function (k) { return k.label; });
        ZVX.toast('選んだ種類の見出しが文書に見つかりません（' + labels.join('・') + '）' +
          (there.length ? '。文書にあるのは「' + there.join('・') + '」です' : ''));
        return;
      }
      undo.record();
      model.kinds = kinds;
      model.entries = chosen.map(function (i) {
        var t = tg[i];
        return { text: t.text || '（無題）', origText: null, html: '', page: '', level: map[t.kind], kind: 'heading', idx: i, manual: '' };
      });
      render();
      ZVX.toast(chosen.length + ' 件の見出しから目次を作りました');
    }

    function estimate() {
      var rows = model.entries.filter(function (e) { return e.kind === 'heading' && tg[e.idx]; });
      if (!rows.length) { ZVX.toast('とび先に見出しを選んだ行がありません（ページを推定できるのはその行だけです）'); return; }
      var pages = pageOfHeadings(el.ownerDocument);
      var count = 0;
      undo.record();
      rows.forEach(function (e) {
        var p = pages.get(tg[e.idx].el);
        if (p) { e.page = String(p); count++; }
      });
      render();
      if (!count) { ZVX.toast('ページを推定できませんでした'); return; }
      ZVX.toast(count + ' 行のページ番号を推定して入れました（★あくまで目安です。表が途中で分かれるときや、印刷ダイアログで倍率・余白を変えたときはずれます。ちがっていれば手で直してください）');
    }

    function commit() {
      var kinds = ticked();
      // Kinds chosen for the part at opening are no choice of the user's: an
      // untouched part keeps having none stored.
      var writeSrc = model.hadSrc || kinds.join(',') !== (model.startKinds || DEFAULT_KINDS).join(',');
      // Ids the entries need; given in the same step as the part.
      var newIds = [];
      var entries = model.entries.map(function (e) {
        var href = '#';
        if (e.kind === 'heading' && tg[e.idx]) {
          var h = tg[e.idx].el;
          var id = h.id;
          if (!id) {
            var pending = newIds.filter(function (p) { return p.el === h; })[0];
            id = pending ? pending.id : uniqueId(tg[e.idx].text, newIds);
            if (!pending) newIds.push({ el: h, id: id });
          }
          href = '#' + id;
        } else if (e.kind === 'manual') {
          href = String(e.manual || '').trim() || '#';
        }
        var html = e.origText !== null && e.text === e.origText ? e.html : escText(e.text);
        return { href: href, html: html, page: e.page, level: e.level };
      });
      var html = genTocHtml({ kinds: kinds, writeSrc: writeSrc, indent: q('.to-indent').checked, nonum: q('.to-nonum').checked, entries: entries });
      var doc = el.ownerDocument;
      var t = doc.createElement('template');
      t.innerHTML = html;
      var fresh = t.content.firstElementChild;
      ZVX.editor.carryOverAttrs(el, fresh);
      if (fresh.outerHTML === el.outerHTML && !newIds.length) {
        ZVX.editor.select([el]);
      } else {
        ZVX.editor.applyChange(function () {
          newIds.forEach(function (p) { p.el.id = p.id; });
          el.parentNode.replaceChild(fresh, el);
          ZVX.editor.select([fresh]);
        });
      }
      ZVX.toast('目次を反映しました');
      return true;
    }

    /** An id by the anchor rule, unique in the document and among the ids given in this OK. */
    function uniqueId(text, pending) {
      var doc = el.ownerDocument;
      var taken = pending.map(function (p) { return p.id; });
      var id = ZVX.uniqueAnchorId(doc, String(text || '').slice(0, 50) || 'sec');
      for (var n = 2; taken.indexOf(id) >= 0; n++) id = ZVX.uniqueAnchorId(doc, String(text || '').slice(0, 50) + '-' + n);
      return id;
    }

    render();
    return handle;
  }

  /**
   * The estimated printed page of every heading: the unit's sheet plus the
   * sheets the heading lies below the unit's sheet start.
   * @returns {Map<Element, number>}
   */
  function pageOfHeadings(doc) {
    var out = new Map();
    var api = ZVX.layersEditor;
    if (!api || typeof api.paginate !== 'function') return out;
    var res = api.paginate(doc);
    if (!res || !(res.full > 0)) return out;
    res.units.forEach(function (u) {
      if (u.el.classList.contains('page-break')) return;
      var heads = kindOf(u.el) ? [u.el] : Array.prototype.slice.call(u.el.querySelectorAll(ALL_SEL));
      heads.forEach(function (h) {
        var page = u.sheet + Math.floor(Math.max(0, res.yOf(h) - u.startY) / res.full);
        if (!out.has(h)) out.set(h, page);
      });
    });
    return out;
  }

  ZVX.tocEditor = { open: open, genTocHtml: genTocHtml, parseToc: parseToc, levelMap: levelMap, targets: targets, pageOfHeadings: pageOfHeadings };
})();
