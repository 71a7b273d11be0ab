// Markdown export dialog (ZVX.mdExport.exportDialog): the whole result shown
// before it leaves, copied to the clipboard or written to a .md file.
//
// Invariants:
// - The open document is never changed by an export: the converter walks a
//   cleaned copy, and the document stays as dirty or clean as it was.
// - The clipboard is reached through the native command, never the web
//   view's own clipboard, which would ask the user for permission.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var mx = (ZVX.mdExport = ZVX.mdExport || {});

  var UNKNOWN_OPTS = [
    { value: 'text', label: '文章に書き下す（AI に渡す用・おすすめ）', note: 'パネルやフローツリーなどを、意味が伝わる文章・リスト・表に置き換えます。' },
    { value: 'html', label: 'HTML のまま残す', note: 'Markdown は HTML を通すので見た目は保てますが、CSS が無い先では素の見た目になります。' },
    { value: 'plain', label: '中の文字だけ残す', note: 'いちばん軽く、いちばん情報が減ります。' }
  ];

  function esc(s) { return ZVX.esc(s); }
  function ui() { return ZVX.state && ZVX.state.ui ? ZVX.state.ui : null; }
  function errText(e) { return ZVX.host && ZVX.host.errorText ? ZVX.host.errorText(e) : String(e && e.message || e); }

  function storedMode() {
    var u = ui();
    var v = u && u.mdExportUnknown;
    return UNKNOWN_OPTS.some(function (o) { return o.value === v; }) ? v : 'text';
  }

  function storeMode(v) {
    var u = ui();
    if (!u) return;
    u.mdExportUnknown = v;
    if (typeof ZVX.saveStateSoon === 'function') ZVX.saveStateSoon();
  }

  function byteLength(text) { return new TextEncoder().encode(text).length; }

  /** "約 N KB" from 1024 bytes on, else "N バイト". */
  function sizeText(text) {
    var bytes = byteLength(text);
    return bytes >= 1024 ? '約 ' + Math.round(bytes / 1024) + ' KB' : bytes + ' バイト';
  }

  /** The proposed .md path: beside the document, named after it. */
  function proposedPath() {
    var doc = ZVX.doc || {};
    var title = ZVX.docapi && typeof ZVX.docapi.docTitle === 'function' ? ZVX.docapi.docTitle() : '';
    var from = doc.path || doc.displayName || title || 'document';
    var s = String(from);
    var cut = Math.max(s.lastIndexOf('\\'), s.lastIndexOf('/'));
    var name = s.slice(cut + 1);
    var dot = name.lastIndexOf('.');
    if (dot > 0) name = name.slice(0, dot);
    return (doc.path ? s.slice(0, cut + 1) : '') + (name || 'document') + '.md';
  }

  function build(mode) {
    var page = ZVX.docapi.cleanPageHtml();
    if (!page) return '';
    return mx.convert(page, { unknown: mode });
  }

  function copyToClipboard(text) {
    if (!/\S/.test(text)) { ZVX.toast('書き出す内容がありません'); return Promise.resolve(); }
    return Promise.resolve(ZVX.host.invoke('clipboard_write_text', { text: text })).then(function () {
      ZVX.toast('Markdown（' + sizeText(text) + '）をコピーしました。AI の入力欄などに貼り付けてください', 5000);
    }, function () { ZVX.toast('クリップボードへのコピーに失敗しました'); });
  }

  function exportToFile(text) {
    return Promise.resolve(ZVX.host.saveMdDialog(proposedPath())).then(function (path) {
      if (!path) return undefined;
      return Promise.resolve(ZVX.host.invoke('write_text_file', { path: path, contents: text })).then(function () {
        var s = String(path);
        ZVX.toast('書き出しました: ' + s.slice(Math.max(s.lastIndexOf('\\'), s.lastIndexOf('/')) + 1));
      }, function (err) {
        return ZVX.host.messageDialog('書き出しに失敗しました:\n' + errText(err), 'Zentrivox');
      });
    });
  }

  function exportDialog() {
    var mode = storedMode();
    var body = '<div class="zvx-mdx">' +
      '<p>編集中の文書を Markdown（.md）で書き出します。<strong>元の文書（.html）は変わりません。</strong></p>' +
      '<div class="zvx-field"><label for="mdxUnknown">Markdown で表せないパーツの扱い</label><select id="mdxUnknown">' +
      UNKNOWN_OPTS.map(function (o) {
        return '<option value="' + o.value + '"' + (o.value === mode ? ' selected' : '') + '>' + esc(o.label) + '</option>';
      }).join('') + '</select><span class="fnote" id="mdxNote"></span></div>' +
      '<div class="zvx-field"><label for="mdxOut">書き出される内容（全文）</label>' +
      '<textarea id="mdxOut" class="mono" readonly rows="10"></textarea>' +
      '<span class="fnote" id="mdxStat"></span></div></div>';
    var result = '';
    var h = ZVX.openModal({
      title: 'Markdown（.md）で書き出し', size: 'mid', body: body, initialFocus: '#mdxUnknown',
      footNote: 'Web版の AI（ChatGPT など）に読ませる用途を想定しています。色や地などの飾りは付きません。',
      buttons: [
        { label: 'クリップボードにコピー', onClick: function () {
          storeMode(select.value);
          return copyToClipboard(result).then(function () { return false; });
        } },
        { label: 'キャンセル' },
        { label: '書き出す', primary: true, onClick: function () {
          storeMode(select.value);
          var text = result;
          h.close();
          return exportToFile(text);
        } }
      ]
    });
    var select = h.body.querySelector('#mdxUnknown');
    var out = h.body.querySelector('#mdxOut');

    function refresh() {
      var opt = UNKNOWN_OPTS.filter(function (o) { return o.value === select.value; })[0] || UNKNOWN_OPTS[0];
      h.body.querySelector('#mdxNote').textContent = opt.note;
      try {
        result = build(opt.value);
        out.value = result;
      } catch (e) {
        result = '';
        out.value = '（変換に失敗しました: ' + (e && e.message ? e.message : String(e)) + '）';
      }
      var lines = result ? result.replace(/\n$/, '').split('\n').length : 0;
      out.rows = Math.max(10, Math.min(40, lines));
      h.body.querySelector('#mdxStat').textContent = lines + ' 行 / ' + byteLength(result).toLocaleString() + ' バイト';
    }
    select.addEventListener('change', refresh);
    refresh();
    return h;
  }

  mx.exportDialog = exportDialog;
  mx.UNKNOWN_OPTS = UNKNOWN_OPTS;
  mx.sizeText = sizeText;
  mx.proposedPath = proposedPath;
})();
