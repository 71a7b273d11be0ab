// Gallery editor (ZVX.galleryEditor): a grid of 2, 3 or 4 columns of image
// or illustration figures with single-line captions. Each row of the dialog
// is one figure; its picture is chosen in a small dialog of its own.
//
// Invariant: an OK that changes nothing leaves the gallery and the history
// alone; a gallery is never left without a figure.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var kit = function () { return ZVX.figureKit; };
  function esc(s) { return ZVX.esc(s); }

  function blankImage() { return { kind: 'image', illust: { layers: [], raw: '' }, src: '', absPath: '', alt: '', caption: '' }; }

  /** @param {Element} el  div.zvx-gallery */
  function parseGallery(el) {
    var cl = el.classList;
    var images = Array.prototype.filter.call(el.children, function (c) { return c.localName === 'figure'; }).map(function (f) {
      var img = f.querySelector('img');
      var area = f.querySelector('.illustArea');
      var cap = kit().ownChild(f, 'figcaption');
      return {
        kind: area && !img ? 'illust' : 'image',
        illust: area && ZVX.illustCell ? ZVX.illustCell.parseArea(area) : { layers: [], raw: '' },
        src: img ? img.getAttribute('src') || '' : '',
        absPath: img ? img.getAttribute('data-zvx-abspath') || '' : '',
        alt: img ? img.getAttribute('alt') || '' : '',
        caption: cap ? cap.textContent.trim() : ''
      };
    });
    return {
      cols: cl.contains('g-cols-4') ? 4 : cl.contains('g-cols-2') ? 2 : 3,
      showCaption: !cl.contains('no-cap'),
      images: images.length ? images : [blankImage()]
    };
  }

  function pictureHtml(im) {
    return im.kind === 'illust' ? String(ZVX.illustCell.areaHtml(im.illust) || '') : ZVX.imgTag(im.src, im.alt, im.absPath);
  }

  /** @param {{cols:number, showCaption:boolean, images:Object[]}} m */
  function genGallery(m) {
    var figs = (m.images.length ? m.images : [blankImage()]).map(function (im) {
      return '<figure class="zvx-figure' + (im.kind === 'illust' ? ' is-illust' : '') + '">' + pictureHtml(im) +
        (im.caption ? '<figcaption>' + esc(im.caption) + '</figcaption>' : '') + '</figure>';
    });
    return '<div class="zvx-gallery g-cols-' + m.cols + (m.showCaption ? '' : ' no-cap') + '">\n  ' + figs.join('\n  ') + '\n</div>';
  }

  /** The small dialog that chooses one image's picture; OK copies it into the entry. */
  function chooseSource(im, index, done) {
    var picker = null;
    var h = ZVX.openModal({
      title: '画像／イラストを選択（' + (index + 1) + '枚目）', size: 'mid', body: '<div class="gl-src"></div>',
      // On the picker's file button, Ctrl+V pastes an image at once.
      initialFocus: '.zvx-imgpick-file',
      buttons: [{ label: 'キャンセル' }, {
        label: 'OK', primary: true, onClick: function () {
          im.kind = picker.getKind();
          im.illust = picker.getIllust();
          im.src = picker.getSrc();
          im.absPath = picker.getAbsPath();
          done();
          return true;
        }
      }]
    });
    picker = ZVX.imageSource(im.src, {
      allowIllust: true, initialKind: im.kind, initialIllust: im.illust, initialAbsPath: im.absPath || undefined
    });
    h.body.querySelector('.gl-src').appendChild(picker.el);
  }

  /** @param {Element} partEl  the gallery or an element inside it */
  function open(partEl) {
    var el = partEl && partEl.closest ? partEl.closest('.zvx-gallery') : null;
    if (!el) return null;
    var start = parseGallery(el);
    var m = JSON.parse(JSON.stringify(start));
    var handle = ZVX.openModal({
      title: '画像グリッド（ギャラリー）を編集', size: 'wide', nopad: true, initialFocus: '.gl-cols',
      body: '<div class="zvx-me-gallery"><div class="zvx-gl-bar">' +
        '<label>列数 <select class="gl-cols">' + kit().options([['2', '2'], ['3', '3'], ['4', '4']], String(m.cols)) + '</select></label>' +
        '<label><input type="checkbox" class="gl-cap"' + (m.showCaption ? ' checked' : '') + '> キャプション表示</label>' +
        '<button type="button" class="zvx-tb-btn gl-add">＋ 画像を追加</button></div><div class="zvx-gl-rows"></div></div>',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }]
    });
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };

    function thumb(im) {
      var empty = im.kind === 'illust' ? !pictureHtml(im) : !im.src || im.src === ZVX.IMG_PLACEHOLDER;
      if (empty) return '<img src="' + esc(ZVX.IMG_PLACEHOLDER) + '" alt="">';
      return im.kind === 'illust' ? pictureHtml(im) : '<img src="' + esc(im.src) + '" alt="">';
    }

    function rows() {
      q('.zvx-gl-rows').innerHTML = m.images.map(function (im, i) {
        return '<div class="zvx-gl-row" data-i="' + i + '">' +
          '<div class="zvx-gl-thumb" title="クリックで画像を選択">' + thumb(im) + '</div>' +
          '<input type="text" class="gl-alt" placeholder="alt（代替テキスト）" value="' + esc(im.alt) + '">' +
          '<input type="text" class="gl-capt" placeholder="キャプション" value="' + esc(im.caption) + '">' +
          '<div class="zvx-gl-btns"><button type="button" class="zvx-tb-btn gl-pick">画像…</button>' +
          '<button type="button" class="zvx-tb-btn gl-up">↑</button><button type="button" class="zvx-tb-btn gl-down">↓</button>' +
          '<button type="button" class="zvx-tb-btn gl-del">×</button></div></div>';
      }).join('');
    }

    function pick(i) { chooseSource(m.images[i], i, rows); }

    function commit() {
      m.cols = parseInt(q('.gl-cols').value, 10) || 3;
      m.showCaption = q('.gl-cap').checked;
      kit().replacePart(el, genGallery(m), kit().same(m, start));
      ZVX.toast('ギャラリーを反映しました');
      return true;
    }

    q('.zvx-gl-rows').addEventListener('input', function (e) {
      var row = e.target.closest('.zvx-gl-row');
      if (!row) return;
      var im = m.images[Number(row.getAttribute('data-i'))];
      if (e.target.classList.contains('gl-alt')) im.alt = e.target.value.trim();
      if (e.target.classList.contains('gl-capt')) im.caption = e.target.value.trim();
    });
    q('.zvx-gl-rows').addEventListener('click', function (e) {
      var row = e.target.closest('.zvx-gl-row');
      if (!row) return;
      var i = Number(row.getAttribute('data-i'));
      var b = e.target.closest('button, .zvx-gl-thumb');
      if (!b) return;
      if (b.classList.contains('gl-pick') || b.classList.contains('zvx-gl-thumb')) { pick(i); return; }
      var j = b.classList.contains('gl-up') ? i - 1 : b.classList.contains('gl-down') ? i + 1 : null;
      if (j !== null) {
        if (j < 0 || j >= m.images.length) return;
        var t = m.images[i]; m.images[i] = m.images[j]; m.images[j] = t;
      } else if (b.classList.contains('gl-del')) {
        m.images.splice(i, 1);
        if (!m.images.length) m.images.push(blankImage());
      }
      rows();
    });
    q('.gl-add').addEventListener('click', function () {
      m.images.push(blankImage());
      rows();
      pick(m.images.length - 1);
    });
    rows();
    return handle;
  }

  ZVX.galleryEditor = { open: open, parseGallery: parseGallery, genGallery: genGallery };
})();
