// The icon margin dialog (ZVX.iconMarginDialog): gives one user icon's
// picture a chosen margin by rewriting only its file's viewBox, or returns
// it to the viewBox it was registered with.
//
// The icon file comes from a folder anyone may fill by hand. Its picture is
// parsed inertly, cleaned with the icon cleaner, and shown only as an image
// from a data URL: an image runs nothing, whatever the file holds.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var SVG_NS = 'http://www.w3.org/2000/svg';

  function r1(v) { return Math.round(Number(v) * 10) / 10; }
  function r2(v) { return Math.round(Number(v) * 100) / 100; }

  function viewBoxNumbers(vb) {
    var n = String(vb || '').trim().split(/[\s,]+/).map(Number);
    return n.length === 4 && n.every(isFinite) && n[2] > 0 && n[3] > 0 ? n : null;
  }

  /** The file's picture, parsed without running anything and cleaned: the root's children. */
  function cleanPicture(text) {
    var svg = new DOMParser().parseFromString(String(text), 'text/html').querySelector('svg');
    if (!svg) return null;
    ZVX.sanitizeSvg(svg);
    return svg;
  }

  /** The picture under a viewBox as a data URL of a standalone SVG image. */
  function previewUrl(picture, vb) {
    var root = document.createElementNS(SVG_NS, 'svg');
    root.setAttribute('viewBox', vb);
    root.setAttribute('preserveAspectRatio', 'xMidYMid meet');
    for (var c = picture.firstChild; c; c = c.nextSibling) root.appendChild(document.importNode(c, true));
    return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(new XMLSerializer().serializeToString(root));
  }

  /** The icon's entry of list_user_icons, or null. */
  function findIcon(stem) {
    return ZVX.host.invoke('list_user_icons', {}).then(function (list) {
      return (Array.isArray(list) ? list : []).filter(function (it) {
        return it && typeof it.svg === 'string' && String(it.name || '').replace(/\.svg$/i, '') === stem;
      })[0] || null;
    }, function () { return null; });
  }

  /**
   * Opens the dialog for a user icon. Accepts (stem, onDone) or ({stem, onDone});
   * resolves once the dialog is open or an error was shown.
   */
  function iconMarginDialog(stemArg, onDoneArg) {
    var stem = stemArg && typeof stemArg === 'object' ? stemArg.stem : stemArg;
    var onDone = stemArg && typeof stemArg === 'object' ? stemArg.onDone : onDoneArg;
    stem = String(stem || '');
    return findIcon(stem).then(function (icon) {
      if (!icon) return ZVX.alert('アイコンのファイルが見つかりませんでした。');
      var info = ZVX.readIconMargin(icon.svg);
      var box = info && info.box;
      var picture = info ? cleanPicture(icon.svg) : null;
      if (!box || !(box.w > 0 && box.h > 0) || !picture) {
        return ZVX.alert('このSVGは絵の範囲を測れませんでした。\n余白の指定はできません。');
      }
      var was = info.margin !== null && isFinite(info.margin) ? info.margin : 0;
      var value = was;
      var revert = false;
      var registered = info.vb0 || info.vb;

      var h = ZVX.openModal({
        title: '余白の調整 — ' + stem, size: 'mid', initialFocus: '.zvx-im-num',
        body: '<div class="zvx-im-previews">' +
          '<figure><figcaption>アイコンの形（点線＝アイコンの外枠）</figcaption><div class="zvx-im-shape"><img class="zvx-im-a" alt=""></div></figure>' +
          '<figure><figcaption>正方形の枠に置いたとき</figcaption><div class="zvx-im-square"><img class="zvx-im-b" alt=""></div></figure></div>' +
          '<div class="zvx-im-row"><label>余白</label><input type="range" class="zvx-im-range" min="0" max="30" step="0.1">' +
          '<input type="number" class="zvx-im-num" min="0" max="100" step="0.1"> %' +
          '<button type="button" class="zvx-tb-btn zvx-im-fit">絵にぴったり</button>' +
          (info.hasSaved ? '<button type="button" class="zvx-tb-btn zvx-im-revert">登録時のまま</button>' : '') + '</div>' +
          '<div class="zvx-im-note"></div>',
        buttons: [{ label: 'キャンセル' }, { label: 'OK', primary: true, onClick: apply }]
      });
      var q = function (s) { return h.body.querySelector(s); };
      var range = q('.zvx-im-range'), num = q('.zvx-im-num');

      function currentViewBox() {
        return revert ? registered : ZVX.iconViewBoxFor(box, value);
      }

      function draw() {
        var vb = currentViewBox();
        var n = viewBoxNumbers(vb) || [box.x, box.y, box.w, box.h];
        var url = previewUrl(picture, n.join(' '));
        var k = Math.min(300 / n[2], 150 / n[3]);
        var a = q('.zvx-im-a');
        a.src = url;
        a.style.width = Math.max(8, r2(n[2] * k)) + 'px';
        a.style.height = Math.max(8, r2(n[3] * k)) + 'px';
        q('.zvx-im-b').src = url;
        q('.zvx-im-note').innerHTML = '余白は<b>絵の長辺に対する％</b>で、四辺に同じ量が付きます（0% ＝ 絵にぴったり）。<br>' +
          'この絵の実寸は ' + r1(box.w) + ' × ' + r1(box.h) + '（縦横比 ' + r1(box.w / box.h) + ' : 1）、' +
          '登録時の余白は ' + r1(was) + '%。' + (revert ? '<b>［登録時のままに戻します］</b>' : '') + '<br>' +
          '横長の絵は正方形の枠に置くと上下が空きます。図パーツでは「イラストの形＝絵に合わせる」を選ぶと' +
          'この形のまま入ります。<br>指定は<b>このアイコンを使っているところ</b>に反映されます' +
          '（「絵に合わせる」で置いた図だけは、絵の大きさを文書に書き込んであるので、その図を開いて OK すると入り直します）。';
      }

      function setValue(v, fromField) {
        value = v;
        revert = false;
        if (!fromField) num.value = String(r1(v));
        range.value = String(Math.min(30, v));
        draw();
      }

      range.addEventListener('input', function () {
        var v = Number(range.value);
        setValue(isFinite(v) ? v : 0, false);
      });
      num.addEventListener('input', function () {
        var v = Number(num.value);
        if (num.value.trim() === '' || !isFinite(v)) return;
        setValue(Math.max(0, v), true);
      });
      q('.zvx-im-fit').addEventListener('click', function () { setValue(0, false); });
      var rev = q('.zvx-im-revert');
      if (rev) rev.addEventListener('click', function () { revert = true; draw(); });

      function apply() {
        var out = ZVX.applyIconMargin(icon.svg, revert ? null : value);
        if (!out) return ZVX.alert('余白を適用できませんでした。').then(function () { return false; });
        return ZVX.host.invoke('save_user_icon', { name: stem, svg: out, overwrite: true }).then(function () {
          return Promise.resolve(ZVX.reloadUserIcons()).then(function () {
            if (typeof onDone === 'function') onDone();
            ZVX.toast(revert ? '登録時の余白に戻しました' : '余白を ' + r1(value).toFixed(1) + '% にしました');
          });
        }, function (err) {
          return ZVX.alert('保存に失敗しました：\n' + ZVX.host.errorText(err)).then(function () { return false; });
        });
      }

      num.value = String(r1(value));
      range.value = String(Math.min(30, value));
      draw();
    });
  }

  ZVX.iconMarginDialog = iconMarginDialog;
})();
