// The user-part save dialog (ZVX.saveUserPartDialog): the selected parts
// saved as one user part, with their images embedded and, when some are
// above the print resolution, the resolution picker.
//
// The record is built and stored by the user-part library (ZVX.userParts),
// looked up when the dialog opens.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var TARGET_DPI = 300;
  var UNAVAILABLE = 'この機能はまだ使えません';

  function inDocument(el) {
    return !!el && el.nodeType === 1 && !!el.ownerDocument && el.ownerDocument.contains(el);
  }

  function holdsImage(el) {
    return el.localName === 'img' || !!el.querySelector('img');
  }

  function library() {
    var up = ZVX.userParts;
    var need = ['build', 'save', 'defaultName', 'singletonOf'];
    return up && need.every(function (k) { return typeof up[k] === 'function'; }) ? up : null;
  }

  /** Saves the given part elements (document order) as one user part. */
  function saveUserPartDialog(elements) {
    var els = (Array.isArray(elements) ? elements : []).filter(inDocument);
    if (!els.length) { ZVX.toast('パーツを選択してください'); return Promise.resolve(); }
    var up = library();
    if (!up) { ZVX.toast(UNAVAILABLE); return Promise.resolve(); }
    if (els.some(holdsImage)) ZVX.toast('画像を取り込んでいます…');
    return Promise.resolve().then(function () { return up.build(els); }).then(function (built) {
      if (!built || !built.html) { ZVX.toast('保存できる中身がありません'); return; }
      var singleton = up.singletonOf(els) || '';
      var imgCount = built.imgCount || 0, overCount = built.overCount || 0;
      var size = ZVX.dpiPicker.sizeText;
      var picker = overCount ? ZVX.dpiPicker.html(built.maxDpi || 0, size(built.html)) : '';

      var body = '<div class="zvx-field"><label for="upName">名前</label>' +
        '<input id="upName" type="text" value="' + ZVX.esc(up.defaultName(els)) + '" /></div>';
      if (els.length > 1) body += '<p class="fnote">' + els.length + ' 個のパーツをまとめて1つとして保存します（並びは文書の順）。</p>';
      if (singleton) {
        var header = singleton === 'header';
        body += '<p class="fnote">このパーツは<b>ページ' + (header ? 'ヘッダー' : 'フッター') + '</b>です。挿入すると本文ではなく<b>ページの' +
          (header ? '先頭' : '末尾') + '</b>に入り、既に配置されていれば置き換えの確認が出ます。</p>';
      }
      if (imgCount) {
        body += '<p class="fnote">画像 <b>' + imgCount + ' 枚</b>をこのパーツの中に<b>埋め込みます</b>（元の画像を移動・削除しても崩れません）。</p>';
        if (overCount) {
          body += '<p>このうち <b>' + overCount + ' 枚</b>が、印刷に必要な解像度（<b>' + TARGET_DPI + 'dpi</b>）を超えています（最大 <b>' +
            Math.round(built.maxDpi || 0) + 'dpi</b>）。紙の上では違いが出ないので、縮小をおすすめします。</p>' + picker;
        } else {
          body += '<p class="fnote">保存する大きさは約 <b>' + ZVX.esc(size(built.html)) + '</b> です。</p>';
        }
      }
      body += '<p class="fnote">保存先: ' + ZVX.esc(ZVX.appDataPath('Parts/')) + ' に .json で保存します。パーツ追加の「<b>ユーザーパーツ</b>」' +
        'カテゴリに出ます（そこで右クリックすると名前の変更・削除ができます）。</p>';

      var getDpi = function () { return 0; };
      var atDpi = function (dpi) {
        return typeof built.atDpi === 'function' ? built.atDpi(dpi) : built.html;
      };
      var handle = ZVX.openModal({
        title: 'ユーザーパーツとして保存',
        size: 'sm',
        body: body,
        initialFocus: '#upName',
        buttons: [
          { label: 'キャンセル' },
          {
            label: '保存', primary: true,
            onClick: function (h) {
              var name = h.body.querySelector('#upName').value.trim();
              if (!name) { ZVX.toast('名前を入力してください'); return false; }
              var dpi = getDpi();
              return Promise.resolve(atDpi(dpi)).then(function (html) {
                return up.save({ name: name, singleton: singleton, html: html });
              }).then(function () {
                ZVX.toast('ユーザーパーツ「' + name + '」を保存しました' + (dpi ? '（' + dpi + 'dpi に縮小）' : ''));
                return true;
              }, function (err) {
                return ZVX.alert('保存に失敗しました:\n' + ZVX.host.errorText(err)).then(function () { return false; });
              });
            }
          }
        ]
      });
      if (picker) getDpi = ZVX.dpiPicker.wire(handle.body, atDpi);
      ZVX.templateKit.enterSubmits(handle);
    });
  }

  ZVX.saveUserPartDialog = saveUserPartDialog;
})();
