// Anchor ids: the id cleaner (ZVX.sanitizeAnchorId), the unique-id maker
// (ZVX.uniqueAnchorId, also used by the table-of-contents editor), the
// anchor-id dialog of one part (ZVX.anchorIdDialog) and the anchor list of
// the whole page (ZVX.anchorListDialog): jump, rename with the links that
// follow, delete.
//
// Invariants:
// - A link refers to an id by an href of exactly "#" + id, compared as
//   attribute text (no selector escaping is involved).
// - Ids and target texts from the document reach the dialog as input values
//   and text content, never as markup.
// - A rename changes the element and every link to it in one change.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MAX_BASE = 50;
  var TARGET_CHARS = 28;

  /**
   * Trim, one "-" per run of white space, then only ASCII letters and
   * digits, "_", "-", kana, CJK ideographs, "々" and "〆".
   * @param {string} text
   * @returns {string}
   */
  function sanitizeAnchorId(text) {
    return String(text === null || text === undefined ? '' : text).trim()
      .replace(/\s+/g, '-')
      .replace(/[^A-Za-z0-9_\-\u3040-\u30ff\u3400-\u9fff々〆]/g, '');
  }

  function idTaken(doc, id, except) {
    var all = doc.querySelectorAll('[id]');
    for (var i = 0; i < all.length; i++) if (all[i].id === id && all[i] !== except) return true;
    return false;
  }

  /**
   * An id no element of the document has yet, made from the base.
   * @param {Document} doc
   * @param {string} base
   * @param {Element} [except] an element whose own id does not count
   * @returns {string}
   */
  function uniqueAnchorId(doc, base, except) {
    var id = Array.from(sanitizeAnchorId(base)).slice(0, MAX_BASE).join('');
    if (!id) id = 'sec';
    if (/^[0-9-]/.test(id)) id = 'sec-' + id;
    if (!doc || !idTaken(doc, id, except)) return id;
    for (var n = 2; ; n++) {
      if (!idTaken(doc, id + '-' + n, except)) return id + '-' + n;
    }
  }

  function frameDoc() {
    try { return ZVX.docapi.frameDoc(); } catch (e) { return null; }
  }

  function linksTo(doc, id) {
    var want = '#' + id;
    return Array.prototype.filter.call(doc.querySelectorAll('a[href]'), function (a) { return a.getAttribute('href') === want; });
  }

  /* {====================================================================
   * Anchor-id dialog of one part
   * ==================================================================== */

  var ID_NOTE = '目次やリンクの「リンク先アドレス」に <code>#ID</code> と書くと、このパーツへ飛びます。' +
    '半角スペースや使えない記号は自動で調整されます。';

  function anchorIdDialog(el) {
    if (!el) return undefined;
    var body = '<div class="zvx-field"><label for="zvxAnchorId">アンカーID（このパーツの飛び先ID）</label>' +
      '<input type="text" id="zvxAnchorId" class="mono" placeholder="例: section-1（空にするとID削除）"></div>' +
      '<div class="fnote">' + ID_NOTE + '</div>';
    var h = ZVX.openModal({
      title: 'アンカーIDを設定', size: 'mid', body: body,
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK', primary: true, onClick: function (hd) {
          if (!el.isConnected) return true;
          var id = sanitizeAnchorId(hd.body.querySelector('#zvxAnchorId').value);
          if (id && idTaken(el.ownerDocument, id, el)) id = uniqueAnchorId(el.ownerDocument, id, el);
          var old = el.getAttribute('id');
          if ((old || '') === id && (old !== null || !id)) return true;
          ZVX.editor.applyChange(function () {
            if (id) el.setAttribute('id', id); else el.removeAttribute('id');
          });
          ZVX.toast(id ? 'アンカーID #' + id + ' を設定しました' : 'アンカーIDを削除しました');
          return true;
        } }
      ]
    });
    h.body.querySelector('#zvxAnchorId').value = el.getAttribute('id') || '';
    return h;
  }

  /* }====================================================================
   * Anchor list
   * ==================================================================== */

  var EMPTY_HTML = 'アンカーID付きのパーツはありません。<br>パーツを右クリック →「アンカーIDを設定」、' +
    'または目次エディタの「見出しから自動生成」で作れます。';

  function targetText(el) {
    var def = typeof ZVX.partOf === 'function' ? ZVX.partOf(el) : null;
    var label = def && def.label ? def.label : el.tagName.toLowerCase();
    var text = (el.textContent || '').replace(/\s+/g, ' ').trim();
    return text ? label + '：' + Array.from(text).slice(0, TARGET_CHARS).join('') : label;
  }

  function anchorListDialog() {
    var doc = frameDoc();
    var page = doc && doc.querySelector('.page');
    if (!page) { ZVX.toast('文書がありません'); return undefined; }
    var h = ZVX.openModal({
      title: 'アンカーID一覧', size: 'mid', body: '<div class="zvx-anchorlist"></div>',
      buttons: [{ label: '閉じる', primary: true }]
    });
    var host = h.body.querySelector('.zvx-anchorlist');

    function page_() { var d = frameDoc(); return d && d.querySelector('.page'); }

    function rebuild(focusId) {
      var pg = page_();
      host.textContent = '';
      var els = pg ? Array.prototype.slice.call(pg.querySelectorAll('[id]')) : [];
      if (!els.length) {
        var empty = document.createElement('div');
        empty.className = 'zvx-dialog-msg';
        empty.innerHTML = EMPTY_HTML;
        host.appendChild(empty);
        return;
      }
      var head = document.createElement('div');
      head.className = 'zvx-anchorlist-row zvx-anchorlist-head';
      ['ID（#で飛び先に指定）', '対象パーツ', '参照', ''].forEach(function (t) {
        var s = document.createElement('span');
        s.textContent = t;
        head.appendChild(s);
      });
      host.appendChild(head);
      els.forEach(function (el) { host.appendChild(row(el, focusId)); });
    }

    function button(label, tip, warn) {
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'zvx-tb-btn' + (warn ? ' warn' : '');
      b.textContent = label;
      b.title = tip;
      return b;
    }

    function row(el, focusId) {
      var id = el.id;
      var r = document.createElement('div');
      r.className = 'zvx-anchorlist-row';
      var input = document.createElement('input');
      input.type = 'text';
      input.className = 'zvx-anchorlist-id';
      input.value = id;
      input.title = '変更して「改名」で確定（参照リンクも追従）';
      var tgt = document.createElement('span');
      tgt.className = 'zvx-anchorlist-target';
      tgt.textContent = tgt.title = targetText(el);
      var count = linksTo(el.ownerDocument, id).length;
      var cnt = document.createElement('span');
      cnt.className = 'zvx-anchorlist-count' + (count ? '' : ' zero');
      cnt.textContent = String(count);
      var acts = document.createElement('span');
      acts.className = 'zvx-anchorlist-acts';
      var jump = button('ジャンプ', 'この位置へ移動');
      var ren = button('改名', '上のIDに改名（参照リンクも追従）');
      var del = button('削除', 'IDを削除', true);
      acts.appendChild(jump);
      acts.appendChild(ren);
      acts.appendChild(del);
      [input, tgt, cnt, acts].forEach(function (n) { r.appendChild(n); });

      jump.addEventListener('click', function () {
        h.close();
        if (!el.isConnected) return;
        var ed = ZVX.editor;
        if (ed.mode !== 'edit') ed.setMode('edit');
        ed.select([el]);
        el.scrollIntoView({ behavior: 'smooth', block: 'center' });
      });
      function rename() {
        var next = sanitizeAnchorId(input.value);
        if (!next) { ZVX.toast('IDを入力してください'); return; }
        if (!el.isConnected) { rebuild(); return; }
        if (next === id) return;
        if (idTaken(el.ownerDocument, next, el)) next = uniqueAnchorId(el.ownerDocument, next, el);
        if (next === id) return;
        var links = linksTo(el.ownerDocument, id);
        ZVX.editor.applyChange(function () {
          el.setAttribute('id', next);
          links.forEach(function (a) { a.setAttribute('href', '#' + next); });
        });
        ZVX.toast('IDを #' + next + ' に改名しました（参照リンクも更新）');
        rebuild(next);
      }
      ren.addEventListener('click', rename);
      input.addEventListener('keydown', function (e) {
        if (e.key !== 'Enter' || e.isComposing || e.keyCode === 229 || e.ctrlKey || e.metaKey) return;
        e.preventDefault();
        rename();
      });
      del.addEventListener('click', function () {
        var n = linksTo(el.ownerDocument, id).length;
        var ask = n ? ZVX.confirm('この ID へのリンクが ' + n + ' 件あります。削除するとリンク切れになります。IDを削除しますか？',
          { title: 'アンカーIDの削除', okLabel: '削除する', danger: true }) : Promise.resolve(true);
        ask.then(function (go) {
          if (!go || !document.contains(host)) return;
          if (el.isConnected && el.getAttribute('id') === id) {
            ZVX.editor.applyChange(function () { el.removeAttribute('id'); });
            ZVX.toast('アンカーIDを削除しました');
          }
          rebuild();
        });
      });
      if (focusId && focusId === id) setTimeout(function () { if (document.contains(input)) input.focus(); }, 0);
      return r;
    }

    rebuild();
    return h;
  }

  /* }==================================================================== */

  ZVX.sanitizeAnchorId = sanitizeAnchorId;
  ZVX.uniqueAnchorId = uniqueAnchorId;
  ZVX.anchorIdDialog = anchorIdDialog;
  ZVX.anchorListDialog = anchorListDialog;
})();
