// Head properties of the open document (menu "head_props"): its <title> and
// the extra HTML that the saved file carries verbatim in its <head>
// (stylesheets, scripts, meta, favicon, OGP).
//
// The extra HTML is the author's own and passes no cleaner, so that a
// document meant as a web page keeps its external stylesheets and scripts.
// For the same reason it never enters a page that runs anything: it sits in
// the text area as a value, and the list of its scripts comes from
// ZVX.headScriptsOf, which parses it in an inert template.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var NO_DOC = '文書がありません';
  var PLACEHOLDER = '例:\n<meta name="description" content="ページの説明">\n' +
    '<link rel="stylesheet" href="assets/style.css">\n<script src="assets/script.js"></script>\n' +
    '<link rel="icon" href="favicon.ico">\n<meta property="og:title" content="タイトル">';

  var esc = function (v) { return ZVX.esc(v); };

  /** The warning that names each script of the head extras, or "" when there is none. */
  function scriptWarningHtml(headExtra) {
    var list = typeof ZVX.headScriptsOf === 'function' ? ZVX.headScriptsOf(headExtra || '') : [];
    if (!list || !list.length) return '';
    return '<div class="fnote warn">★この文書の &lt;head&gt; には<b>スクリプトが ' + list.length + ' 個</b>あり、' +
      '書き出したHTMLにもそのまま入ります（本文と違い、ここは毒抜きを通りません）：<br>' +
      list.map(function (s) { return '・' + esc(s); }).join('<br>') +
      '<br>取り込んだ文書に元から付いていたものなら、不要なら上の欄から削除してください。</div>';
  }

  function headEditDialog() {
    var doc = ZVX.doc;
    if (!doc) { ZVX.toast(NO_DOC); return; }
    var body = '<div class="zvx-field"><label for="hpTitle">ページタイトル（&lt;title&gt;）</label>' +
      '<input type="text" id="hpTitle" placeholder="空欄 = 本文のドキュメントタイトルを使用">' +
      '<span class="fnote">ブラウザのタブや検索結果に出るタイトル。空欄なら本文のドキュメントタイトル（title-hero）を使います。</span></div>' +
      '<div class="zvx-field"><label for="hpHead">&lt;head&gt; に追加する内容（外部CSS・JS・meta・favicon・OGP など）</label>' +
      '<textarea id="hpHead" rows="9" class="zvx-hp-code" wrap="off" spellcheck="false" placeholder="' + esc(PLACEHOLDER) + '"></textarea>' +
      '<span class="fnote">ブラウザで開いたときに反映されます（Zentrivoxで開くときはアプリがCSSを供給し、link は無視）。' +
      'charset / viewport / title はアプリが自動生成するので不要です。</span>' +
      scriptWarningHtml(doc.headExtra) + '</div>';
    var h = ZVX.openModal({
      title: 'ページのプロパティ（head）',
      body: body,
      footNote: '外部CSSを参照するWebページとしてHTMLを配布できます。相対パス（img/ や assets/）は保存フォルダが基準です。',
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK', primary: true, onClick: function (api) {
          var cur = ZVX.doc;
          if (!cur) { ZVX.toast(NO_DOC); return; }
          cur.title = api.body.querySelector('#hpTitle').value.trim();
          cur.headExtra = api.body.querySelector('#hpHead').value.trim();
          ZVX.editor.markDirty();
          ZVX.toast('ページのプロパティを更新しました');
        } }
      ]
    });
    // Values, never markup: the document's texts go in as they are.
    h.body.querySelector('#hpTitle').value = typeof doc.title === 'string' ? doc.title : '';
    h.body.querySelector('#hpHead').value = typeof doc.headExtra === 'string' ? doc.headExtra : '';
    return h;
  }

  ZVX.headEditDialog = headEditDialog;
})();
