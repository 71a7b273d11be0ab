// The background removal dialog (ZVX.imageBgDialog): the uniform
// background of an image becomes transparent (natively, remove_bg_to_png)
// and the result goes into the document as a figure after the selection.
//
// Invariants:
// - The preview is computed at a small size and only the newest request is
//   shown; the figure always holds a fresh run at the full insert size.
// - Nothing changes in the document before that run has succeeded; the
//   insertion is one undo step.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var WORK_MAX = 1400, PREVIEW_MAX = 640, INSERT_MAX = 1400;
  var DELAY_MS = 300;
  var DEFAULTS = { tolerance: 13, feather: true, grayscale: false };
  var NOTE = '画像の外周から連続する背景（四隅の色に近い部分）だけを透明にします。被写体の内側に同じ色があっても、外周とつながっていなければ残ります。許容差を上げると背景を広く除去します。';

  function bodyHtml() {
    var I = ZVX.imageIntake;
    return '<div class="zit-wrap"><div class="zit-left">' +
      I.leftHtml('zvx-bg-drop', '透過プレビュー', '<span class="zit-empty">画像を選択すると背景を除去します</span>', '処理中…') +
      '<div class="zit-bar">背景: ' + I.bgsHtml() + '</div><div class="zit-status"></div></div>' +
      '<div class="zit-right">' +
      '<label class="zit-check"><input type="checkbox" data-o="feather" checked> 境界をなめらかに（フェザー）</label>' +
      '<label class="zit-check"><input type="checkbox" data-o="grayscale"> グレースケール（白黒諧調に）</label>' +
      '<div class="zit-row"><label><span>背景の許容差（Tolerance）</span><b>' + DEFAULTS.tolerance + '</b></label>' +
      '<input type="range" data-o="tolerance" min="0" max="100" step="1" value="' + DEFAULTS.tolerance + '"></div>' +
      '<p class="zit-note">' + ZVX.esc(NOTE) + '</p></div></div>';
  }

  /** The figure that holds the result. */
  function figureHtml(png) {
    return '<figure class="zvx-figure sz-m al-center"><img src="' + ZVX.esc(png) + '" alt=""><figcaption>キャプション</figcaption></figure>';
  }

  function imageBgDialog() {
    var I = ZVX.imageIntake;
    var opts = JSON.parse(JSON.stringify(DEFAULTS));
    var image = '', alive = true;
    var handle = ZVX.openModal({
      title: '背景を透過（透過PNG）', size: 'wide', body: bodyHtml(), boxClass: 'zvx-bg-dlg', initialFocus: '.zit-drop',
      footNote: '白背景などの均一な背景を透明にして、文書に図として挿入します。',
      buttons: [{ label: '閉じる' }, { label: '図として挿入', primary: true, onClick: insert }],
      onClose: function () { alive = false; runner.cancel(); }
    });
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var view = q('.zit-prev'), srcView = q('.zit-src');
    I.wireBgs(q('.zit-bgs'), view);

    var status = I.statusLine(q('.zit-status'));
    function args(maxSize) {
      return { imageBase64: image, tolerance: opts.tolerance, feather: !!opts.feather, grayscale: !!opts.grayscale, maxSize: maxSize };
    }

    var runner = I.latestRunner(DELAY_MS, function () { return ZVX.host.invoke('remove_bg_to_png', args(PREVIEW_MAX)); }, {
      busy: function (on) { q('.zit-busy').hidden = !on; },
      fail: function (e) { status('処理エラー: ' + I.errText(e), true); },
      show: function (png) {
        if (!alive) return;
        if (!png) {
          status(ZVX.host.isNative ? '処理結果が空でした' : 'プレビューはネイティブアプリでのみ処理されます', true);
          return;
        }
        var url = String(png);
        if (!/^data:image\/png;base64,/.test(url)) { status('処理エラー: PNG ではない結果です', true); return; }
        var img = view.querySelector('img.zit-out');
        if (!img) {
          Array.prototype.forEach.call(view.querySelectorAll('.zit-empty'), function (n) { n.remove(); });
          img = document.createElement('img');
          img.className = 'zit-out';
          img.alt = '';
          view.insertBefore(img, view.firstChild);
        }
        img.src = url;
        status('透過PNG: ' + Math.round(url.length / 1024) + ' KB（挿入時は高解像度で再処理）');
      }
    });

    body.querySelector('.zit-right').addEventListener('input', function (e) {
      var el = e.target.closest('[data-o]');
      if (!el) return;
      var key = el.getAttribute('data-o');
      opts[key] = el.type === 'checkbox' ? el.checked : Number(el.value);
      if (el.type === 'range') el.parentNode.querySelector('label b').textContent = String(opts[key]);
      srcView.classList.toggle('gray', !!opts.grayscale);
      if (image) runner.schedule();
    });

    I.wireDrop(q('.zit-drop'), {
      workMax: WORK_MAX, status: status, alive: function () { return alive; },
      onImage: function (url) {
        image = url;
        I.showSource(srcView, url);
        status('');
        runner.now();
      }
    });

    /** Where the figure goes: after the primary selection, else after the page body's last element. */
    function target() {
      var sel = ZVX.editor && typeof ZVX.editor.primary === 'function' ? ZVX.editor.primary() : null;
      if (sel && sel.isConnected) return { el: sel, pos: 'after' };
      var fd = ZVX.docapi && ZVX.docapi.frameDoc && ZVX.docapi.frameDoc();
      var pb = fd && fd.querySelector('.page-body');
      if (!pb) return null;
      // An empty page body takes the figure inside.
      return pb.lastElementChild ? { el: pb.lastElementChild, pos: 'after' } : { el: pb, pos: 'inside' };
    }

    function insert() {
      if (!image) { status('先に画像を選択してください', true); return false; }
      status('高解像度で処理中…');
      return Promise.resolve().then(function () { return ZVX.host.invoke('remove_bg_to_png', args(INSERT_MAX)); }).then(function (png) {
        if (!alive) return false;
        if (!png || !/^data:image\/png;base64,/.test(String(png))) {
          status('');
          return Promise.resolve(ZVX.host.messageDialog(ZVX.host.isNative ? '処理結果が空でした。'
            : 'ブラウザのプレビューでは挿入できません（ネイティブアプリでお試しください）。')).then(function () { return false; });
        }
        if (ZVX.editor.mode !== 'edit') ZVX.editor.setMode('edit');
        var t = target();
        if (!t) {
          status('');
          return Promise.resolve(ZVX.host.messageDialog('挿入先が見つかりません。文書を開いてからお試しください。')).then(function () { return false; });
        }
        ZVX.editor.insertHtmlRelative(t.el, figureHtml(String(png)), t.pos);
        ZVX.toast('背景を透過した画像を挿入しました');
        return true;
      }, function (e) {
        if (alive) status('処理に失敗しました: ' + I.errText(e), true);
        return false;
      });
    }

    handle.bgState = function () { return { image: image, opts: JSON.parse(JSON.stringify(opts)) }; };
    return handle;
  }

  ZVX.imageBgDialog = imageBgDialog;
})();
