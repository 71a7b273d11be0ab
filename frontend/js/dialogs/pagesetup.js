// Page setup of the open document (menu "page_setup"): paper, widths,
// margins for screen, print and phone, and the page number and free text in
// the paper margins.
//
// The settings belong to the document, not to its page content: OK replaces
// ZVX.doc.settings with a new object (every member the dialog does not edit
// stays), applies it to the frame and marks the document changed; it is no
// undo step, and it never touches the document zoom.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var NO_DOC = '文書がありません';
  var P = 'ps';

  var NUM_SHOW = [['1', '表示する'], ['0', '表示しない']];
  var NUM_POS = [['center', '中央'], ['right', '右'], ['left', '左']];
  var NUM_FMT = [['n/m', '1 / 3'], ['n', '1'], ['-n-', '- 1 -'], ['n-page', '1 ページ'], ['n-of-m', '1 / 3 ページ']];
  // The editor prints through WebKitGTK, which ignores the @page margin boxes
  // that carry the number and the text; a browser that prints the saved file
  // draws them. The setting stays for that print.
  var EDITOR_PRINT_NOTE = '※この編集画面からの印刷（PDF 保存を含む）には、ページ番号も下の「印刷時の文字」も出ません。' +
    '保存した HTML をブラウザ（Chrome・Edge など）で開いて印刷すると出ます。';
  var TEXT_POS = [['top-left', '上・左'], ['top-center', '上・中央'], ['top-right', '上・右'],
    ['bottom-left', '下・左'], ['bottom-center', '下・中央'], ['bottom-right', '下・右']];

  function pf() { return ZVX.pageFields; }
  var esc = function (v) { return ZVX.esc(v); };

  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

  function oneOf(list, value, fallback) {
    return list.some(function (o) { return o[0] === value; }) ? value : fallback;
  }

  function select(id, list, current) {
    return '<select id="' + id + '">' + pf().optionsHtml(list, current) + '</select>';
  }

  function bodyHtml(s) {
    var F = pf();
    return F.paperFieldsHtml(P, s) +
      '<p class="zvx-note">この文書のページ本文の余白を mm で指定します（HTML に保存）。新規文書の既定値は［ツール → 設定］。</p>' +
      F.marginFieldsHtml(P, s) +
      '<div class="zvx-field"><span class="lbl">印刷時のページ番号</span><div class="zvx-pf-row">' +
      select('psPageNum', NUM_SHOW, s.pageNum === false ? '0' : '1') +
      select('psPageNumPos', NUM_POS, oneOf(NUM_POS, s.pageNumPos, 'center')) +
      select('psPageNumFmt', NUM_FMT, oneOf(NUM_FMT, s.pageNumFmt, 'n/m')) + '</div>' +
      '<span class="fnote">用紙の下の余白に出ます（画面には出ません）。ブラウザの印刷ダイアログの' +
      '「ヘッダーとフッター」を ON にすると番号が二重に出るので、そちらは OFF にしてください。</span>' +
      '<span class="fnote zvx-ps-editor-print">' + EDITOR_PRINT_NOTE + '</span></div>' +
      '<div class="zvx-field"><label for="psPageText">印刷時の文字（任意）</label><div class="zvx-pf-row">' +
      '<input type="text" id="psPageText" class="zvx-pf-grow" placeholder="空欄 = 出さない（例: 社外秘、文書名、部署名）" value="' +
      esc(typeof s.pageText === 'string' ? s.pageText : '') + '">' +
      select('psPageTextPos', TEXT_POS, oneOf(TEXT_POS, s.pageTextPos, 'bottom-right')) + '</div>' +
      '<input type="text" id="psPageTextFont" list="psFontPresets" placeholder="空欄 = 本文のフォント" value="' +
      esc(typeof s.pageTextFont === 'string' ? s.pageTextFont : '') + '">' + F.datalistHtml('psFontPresets', F.FONT_PRESETS) +
      '<span class="fnote">ページ番号と同じく用紙の余白に出ます（画面には出ません）。フォントは空欄なら本文のフォントを使います。' +
      '<b>ページ番号と同じ位置にすると、この文字だけが出ます</b>ので、別の位置を選んでください。</span></div>';
  }

  /** The document settings after OK: the old ones overlaid with every field of the dialog. */
  function settingsFrom(h, old) {
    var F = pf();
    var out = {};
    Object.keys(old).forEach(function (k) { out[k] = old[k]; });
    var put = function (o) { Object.keys(o).forEach(function (k) { out[k] = o[k]; }); };
    put(F.readMargins(h, P));
    put(F.readPaper(h, P));
    var q = function (id) { return h.body.querySelector('#' + id); };
    out.pageNum = q('psPageNum').value === '1';
    out.pageNumPos = oneOf(NUM_POS, q('psPageNumPos').value, 'center');
    out.pageNumFmt = oneOf(NUM_FMT, q('psPageNumFmt').value, 'n/m');
    out.pageText = q('psPageText').value.trim();
    out.pageTextPos = oneOf(TEXT_POS, q('psPageTextPos').value, 'bottom-right');
    out.pageTextFont = q('psPageTextFont').value.trim();
    return out;
  }

  function pageSetupDialog() {
    var doc = ZVX.doc;
    if (!doc) { ZVX.toast(NO_DOC); return; }
    if (!isObject(doc.settings)) doc.settings = {};
    var h = ZVX.openModal({
      title: 'ページ設定（この文書）',
      body: bodyHtml(doc.settings),
      boxClass: 'zvx-pagesetup',
      footNote: '印刷の用紙余白（@page）は 14mm 固定。印刷の左右を 0 にすると用紙余白のみになり、二重余白を防げます。',
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK', primary: true, onClick: function (api) {
          // The document open now: the dialog keeps nothing of its own.
          var cur = ZVX.doc;
          if (!cur) { ZVX.toast(NO_DOC); return; }
          cur.settings = settingsFrom(api, isObject(cur.settings) ? cur.settings : {});
          ZVX.docapi.applyDocSettings();
          ZVX.editor.markDirty();
          ZVX.toast('ページ設定を変更しました');
        } }
      ]
    });
    pf().bindPaperFields(h, P);
    return h;
  }

  ZVX.pageSetupDialog = pageSetupDialog;
})();
