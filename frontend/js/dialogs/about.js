// The about box (Help → バージョン情報): product, version, and the notices
// of the open-source libraries linked into the program.
//
// The list of libraries is the native side's (app_notices): it is generated
// from the program's link line when it is built, so the box names what the
// program really contains, each with the copyright file its package ships
// and the full text of every licence those files refer to.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var FALLBACK_VERSION = '1.0.5';
  var ICON_BOARD = '0 0 141.73 141.73';

  var esc = function (v) { return ZVX.esc(v); };
  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function text(v) { return typeof v === 'string' ? v : ''; }

  function invokeOr(cmd, fallback) {
    return Promise.resolve().then(function () { return ZVX.host.invoke(cmd, {}); }).then(null, function () { return fallback; });
  }

  function libraryHtml(lib) {
    var licence = text(lib.license) || '著作権表示のとおり';
    return '<details class="zvx-about-lib"><summary><b>' + esc(lib.name) + '</b> ' + esc(text(lib.version)) +
      ' — ' + esc(licence) + '<span class="zvx-about-files">' + esc(text(lib.files)) + '</span></summary>' +
      '<pre class="zvx-about-text">' + esc(text(lib.notice)) + '</pre></details>';
  }

  function licenceHtml(l) {
    return '<details class="zvx-about-lib"><summary><b>' + esc(l.id) + '</b>' +
      '<span class="zvx-about-files">' + esc(text(l.path)) + '</span></summary>' +
      '<pre class="zvx-about-text">' + esc(text(l.text)) + '</pre></details>';
  }

  function noticesHtml(notices) {
    var libs = isObject(notices) && Array.isArray(notices.libraries) ? notices.libraries.filter(isObject) : [];
    var licences = isObject(notices) && Array.isArray(notices.licenses) ? notices.licenses.filter(isObject) : [];
    if (!libs.length) return '<p class="zvx-note">ライセンス情報を読み込めませんでした。</p>';
    return '<p class="zvx-note">本製品は以下のオープンソースソフトウェアを利用しています。' +
      '各項目を開くと、その著作権表示とライセンス条文を読めます。</p>' +
      libs.map(libraryHtml).join('') +
      (licences.length ? '<p class="zvx-note">上の表示が参照しているライセンスの全文：</p>' + licences.map(licenceHtml).join('') : '');
  }

  // The counts of this build, not figures written once: the parts a user
  // can insert and the icons that come with the program (not the user's).
  function partCount() {
    return (ZVX.registry || []).filter(function (d) {
      try { return !!(d && d.html); } catch (e) { return false; }  // a computed template may fail
    }).length;
  }

  function iconCount() {
    var store = ZVX.icons;
    if (!store || !Array.isArray(store.ids)) return 0;
    var user = {};
    (store.userIds || []).forEach(function (id) { user[id] = true; });
    return store.ids.filter(function (id) { return !user[id]; }).length;
  }

  function aboutDialog() {
    return Promise.all([invokeOr('app_version', null), invokeOr('app_notices', null)]).then(function (r) {
      var version = typeof r[0] === 'string' && r[0] ? r[0] : FALLBACK_VERSION;
      var body = '<div class="zvx-about">' +
        '<svg class="zvx-about-logo" viewBox="' + ICON_BOARD + '" width="88" height="88" role="img" aria-label="Zentrivox">' +
        '<use href="#svg_Zentrivox"></use></svg>' +
        '<h3>Zentrivox</h3><p class="zvx-about-ver">Version ' + esc(version) + '</p>' +
        '<p>Zentrivo ドキュメント HTML/CSS ライブラリのエディター<br>' +
        'カラーテーマ × デザインテーマ / ' + partCount() + '種のデザインパーツ / SVGアイコン' + iconCount() + '種</p>' +
        '<details class="zvx-about-oss"><summary>オープンソースライセンス</summary>' + noticesHtml(r[1]) + '</details></div>';
      return ZVX.openModal({ title: 'バージョン情報', body: body, buttons: [{ label: '閉じる', primary: true }] });
    });
  }

  ZVX.aboutDialog = aboutDialog;
})();
