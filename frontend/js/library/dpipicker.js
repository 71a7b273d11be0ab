// The resolution picker shared by the user-part save dialog and the save
// road's image check, and that check itself (ZVX.confirmDocImageDpi):
// embedded images above the print resolution are offered a reduction before
// the document is written.
//
// The measuring and reducing helpers (ZVX.imgPrintInfo,
// ZVX.imgShrinkToTargetDpi, ZVX.imgDpiChoices) belong to the image source
// module; they are looked up when needed, and without them nothing is
// measured and nothing is asked.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var TARGET_DPI = 300;
  var SLACK = 1.02;
  var DPI_STEPS = [100, 150, 200, 250, 300, 400, 600];

  function fn(obj, name) { return !!obj && typeof obj[name] === 'function'; }
  function target() { return typeof ZVX.IMG_TARGET_DPI === 'number' ? ZVX.IMG_TARGET_DPI : TARGET_DPI; }
  function slack() { return typeof ZVX.IMG_DPI_SLACK === 'number' ? ZVX.IMG_DPI_SLACK : SLACK; }

  /** The dpi steps below the largest dpi, largest first. */
  function choicesFor(maxDpi) {
    var list = fn(ZVX, 'imgDpiChoices') ? ZVX.imgDpiChoices(maxDpi) : DPI_STEPS.filter(function (s) {
      return s < Math.round(maxDpi);
    });
    return (Array.isArray(list) ? list.slice() : []).sort(function (a, b) { return b - a; });
  }

  /** A size for people, as the user-part library writes it. */
  function sizeText(v) {
    if (fn(ZVX.userParts, 'sizeText')) return ZVX.userParts.sizeText(v);
    var n = typeof v === 'number' ? Math.max(0, v) : new TextEncoder().encode(String(v || '')).length;
    if (n < 1024) return n + ' バイト';
    if (n < 1024 * 1024) return Math.round(n / 1024) + ' KB';
    return (n / (1024 * 1024)).toFixed(1) + ' MB';
  }

  /**
   * The picker's markup for images measured up to maxDpi, or '' when no
   * choice would reduce anything.
   */
  function dpiPickerHtml(maxDpi, unreducedSize) {
    var choices = choicesFor(maxDpi);
    if (!choices.length) return '';
    var pre = choices.indexOf(TARGET_DPI) >= 0 ? TARGET_DPI : choices[0];
    var opts = choices.map(function (d) {
      return '<option value="' + d + '"' + (d === pre ? ' selected' : '') + '>' + d + 'dpi' +
        (d === TARGET_DPI ? '（おすすめ・印刷品質）' : '') + '</option>';
    }).join('') + '<option value="0">そのまま（縮小しない）</option>';
    return '<div class="zvx-field"><label for="dpiSel">保存する解像度</label><select id="dpiSel">' + opts + '</select>' +
      '<div class="fnote">そのまま: 約 <b>' + ZVX.esc(unreducedSize) + '</b>　／　選択中: 約 <b id="dpiSize">…</b></div></div>';
  }

  /**
   * Wires the picker in container; compute(dpi) resolves an HTML text or a
   * byte count whose size is shown. Returns a getter of the chosen dpi (0 =
   * unchanged). Only the latest run writes its size.
   */
  function wireDpiPicker(container, compute) {
    var sel = container.querySelector('#dpiSel');
    var out = container.querySelector('#dpiSize');
    if (!sel || !out) return function () { return 0; };
    var seq = 0;
    function update() {
      var mine = ++seq;
      out.textContent = '計算中…';
      var dpi = parseInt(sel.value, 10) || 0;
      Promise.resolve().then(function () { return compute(dpi); }).then(function (r) {
        if (mine === seq) out.textContent = sizeText(r);
      }, function () {
        if (mine === seq) out.textContent = '—';
      });
    }
    sel.addEventListener('change', update);
    update();
    return function () { return parseInt(sel.value, 10) || 0; };
  }


  /**
   * Asks before a save whether the document's embedded images above the
   * print resolution are reduced. Resolves true to go on saving.
   */
  function confirmDocImageDpi() {
    var doc = ZVX.doc;
    var fd = fn(ZVX.docapi, 'frameDoc') ? ZVX.docapi.frameDoc() : null;
    if (!doc || !fd || doc.dpiAsked) return Promise.resolve(true);
    if (!fn(ZVX, 'imgPrintInfo') || !fn(ZVX, 'imgShrinkToTargetDpi')) return Promise.resolve(true);
    // Reading an embedded image's source copies all of it (about a
    // megabyte each): the selector picks them, and only an image whose
    // size on paper puts it above the resolution is read.
    var imgs = Array.prototype.slice.call(fd.querySelectorAll('.page img[src^="data:" i]:not([data-zvx-abspath])'));
    if (!imgs.length) return Promise.resolve(true);

    var over = [];
    imgs.forEach(function (img) {
      var info = null;
      try { info = ZVX.imgPrintInfo(img, 'data:'); } catch (e) { info = null; }
      if (!info || !(info.dpi > target() * slack())) return;
      var src = img.getAttribute('src');
      try { info = ZVX.imgPrintInfo(img, src); } catch (e) { info = null; }
      if (info && !info.noResize) over.push({ img: img, src: src, info: info });
    });
    if (!over.length) {
      doc.dpiAsked = true;
      return Promise.resolve(true);
    }
    var current = 0;
    imgs.forEach(function (img) { current += img.getAttribute('src').length; });
    var maxDpi = Math.round(Math.max.apply(null, over.map(function (o) { return o.info.dpi; })));

    // Per dpi, once: the reduced sources and the size they give.
    var cache = Object.create(null);
    function reduced(dpi) {
      var key = String(Math.round(dpi));
      if (!cache[key]) {
        cache[key] = Promise.all(over.map(function (o) {
          return Promise.resolve(dpi ? ZVX.imgShrinkToTargetDpi(o.src, o.info, Math.round(dpi)) : o.src)
            .then(function (s) { return typeof s === 'string' && s ? s : o.src; }, function () { return o.src; });
        })).then(function (srcs) {
          var size = current;
          srcs.forEach(function (s, i) { size += s.length - over[i].src.length; });
          return { srcs: srcs, size: size };
        });
      }
      return cache[key];
    }

    var picker = dpiPickerHtml(maxDpi, sizeText(current));
    if (!picker) return Promise.resolve(true);
    var body = '<p>この文書には<b>埋め込みの画像</b>が ' + imgs.length + ' 枚あり、そのうち <b>' + over.length +
      ' 枚</b>が印刷に必要な解像度（<b>' + TARGET_DPI + 'dpi</b>）を超えています（最大 <b>' + maxDpi +
      'dpi</b>）。紙の上では違いが出ないので、縮小をおすすめします。</p>' + picker +
      '<p class="fnote">縮小すると文書の画像が置き換わります（<b>元に戻す</b>で戻せます）。ファイル参照の画像は対象外です。</p>';

    return new Promise(function (resolve) {
      var settled = false;
      function finish(v) { if (!settled) { settled = true; resolve(v); } }
      var getDpi = function () { return 0; };
      var handle = ZVX.openModal({
        title: '画像の解像度',
        size: 'sm',
        body: body,
        initialFocus: '#dpiSel',
        onClose: function () { finish(false); },
        buttons: [
          { label: 'キャンセル', onClick: function () { finish(false); } },
          {
            label: '保存', primary: true,
            onClick: function () {
              var dpi = getDpi();
              if (!dpi) {
                doc.dpiAsked = true;
                finish(true);
                return true;
              }
              return reduced(dpi).then(function (r) {
                var changed = 0;
                ZVX.editor.applyChange(function () {
                  over.forEach(function (o, i) {
                    if (r.srcs[i] !== o.src) { o.img.setAttribute('src', r.srcs[i]); changed++; }
                  });
                });
                ZVX.toast(changed + ' 枚を ' + dpi + 'dpi に縮小しました');
                finish(true);
                return true;
              });
            }
          }
        ]
      });
      getDpi = wireDpiPicker(handle.body, function (dpi) { return reduced(dpi).then(function (r) { return r.size; }); });
    });
  }

  ZVX.confirmDocImageDpi = confirmDocImageDpi;
  ZVX.dpiPicker = { html: dpiPickerHtml, wire: wireDpiPicker, sizeText: sizeText, choices: choicesFor };
})();
