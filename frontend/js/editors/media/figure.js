// Image figure editor (ZVX.figureEditor): one image or illustration in a
// figure.zvx-figure with caption, size, placement, look, click-to-zoom, a
// background colour, a link and an optional drawing laid over the image.
// It also opens on a bare img standing where a part may stand; OK turns
// that into a figure.
//
// Invariants:
// - Every value needed to edit again is read from the part's own markup.
// - An OK that changes nothing leaves the figure and the history alone.
// - A colour enters a style attribute only in one of the plain forms
//   below; anything else (a quote, a semicolon) writes no colour.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var DEFAULT_W = 300;
  var BOARD = 141.73;
  var BG_CHOICES = [['', '指定なし（枠はテーマの色）'], ['transparent', '透明（下地を見せる）'], ['#ffffff', '白'],
    ['var(--surface)', '面の色（テーマ）'], ['var(--surface-2)', '面・薄い（テーマ）'], ['var(--accent-soft)', '主色・淡い（テーマ）']];
  var COLOUR_FORMS = [/^#[0-9a-f]{3,8}$/i, /^(rgb|rgba|hsl|hsla)\([0-9.,\s%]*\)$/i, /^var\(--[A-Za-z0-9_-]+\)$/, /^[A-Za-z]+$/];
  var MODEL_KEYS = ['kind', 'illust', 'src', 'absPath', 'alt', 'caption', 'size', 'customW', 'align', 'float', 'framed',
    'shadow', 'rounded', 'capOverlay', 'zoom', 'illFit', 'bg', 'href', 'blank', 'drawSvg'];
  var ZOOM_NOTE = '読む人が画像を押すと、画面いっぱいの拡大表示が開きます。<b>ホイールで拡大縮小・ドラッグで移動</b>でき、' +
    'ダブルクリックで全体表示と等倍を行き来します（タブレットでは2本指のピンチ）。動くのは表示モードと書き出したHTMLで、' +
    '編集画面では開きません。印刷にはこれまでどおり画像がそのまま出ます。';
  var ZOOM_OFF_ILLUST = 'イラスト（アイコン）には付けられません。写真・スクリーンショットなどの<b>画像</b>のときに選べます。';
  var ZOOM_OFF_LINK = '<b>リンク先</b>を指定しているあいだは選べません（押したときの行き先が2つになるため）。拡大表示にするならリンク先を空にしてください。';

  var kit = function () { return ZVX.figureKit; };
  function esc(s) { return ZVX.esc(s); }
  function round2(v) { return Math.round(v * 100) / 100; }

  /* {==================================================================
     Colours
     =================================================================== */

  /** The colour when it has one of the plain forms, else "". */
  function cleanColour(v) {
    var s = String(v || '').trim();
    return COLOUR_FORMS.some(function (re) { return re.test(s); }) ? s : '';
  }

  function hex2(n) { return ('0' + Math.max(0, Math.min(255, Math.round(n))).toString(16)).slice(-2); }

  /** An inline colour as written into the editor: theme colours as they are, rgb() as "#rrggbb". */
  function colourToHex(v) {
    var s = String(v || '').trim();
    if (!s || /^var\(/i.test(s)) return s;
    if (ZVX.inline && typeof ZVX.inline.colorToHex === 'function') return ZVX.inline.colorToHex(s);
    var m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)\s*(?:[,/]\s*([\d.]+%?)\s*)?\)$/i.exec(s);
    if (m && (m[4] === undefined || parseFloat(m[4]) !== 0)) return '#' + hex2(m[1]) + hex2(m[2]) + hex2(m[3]);
    if (m) return 'transparent';
    var h = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(s);
    if (h) return ('#' + h[1] + h[1] + h[2] + h[2] + h[3] + h[3]).toLowerCase();
    return s;
  }

  /** The caption ink on a "#rgb" or "#rrggbb" colour, or "" (theme colours get none). */
  function captionInk(colour) {
    var s = String(colour || '');
    var m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(s);
    if (!m) return '';
    var hex = m[1].length === 3 ? m[1].replace(/(.)/g, '$1$1') : m[1];
    var lin = function (i) {
      var c = parseInt(hex.slice(i, i + 2), 16) / 255;
      return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    };
    var lum = 0.2126 * lin(0) + 0.7152 * lin(2) + 0.0722 * lin(4);
    return lum > 0.45 ? 'rgba(0,0,0,.58)' : 'rgba(255,255,255,.76)';
  }

  /* }================================================================== */

  /* {==================================================================
     Model and markup
     =================================================================== */

  /** The drawing in a direct span.zvx-draw-box of the figure or of its link. */
  function drawingOf(fig, link) {
    var holders = [fig].concat(link ? [link] : []);
    for (var i = 0; i < holders.length; i++) {
      for (var c = holders[i].firstElementChild; c; c = c.nextElementSibling) {
        if (c.localName === 'span' && c.classList.contains('zvx-draw-box')) {
          var svg = c.querySelector('svg.zvx-draw');
          if (svg) return svg.outerHTML;
        }
      }
    }
    return '';
  }

  /**
   * The figure model of a figure.zvx-figure or a bare img.
   * @param {Element} el
   */
  function parseFigure(el) {
    var fig = el.localName === 'img' ? null : el;
    var img = fig ? fig.querySelector('img') : el;
    var area = fig ? fig.querySelector('.illustArea') : null;
    var kind = area && !img ? 'illust' : 'image';
    var link = fig ? kit().ownChild(fig, 'a') : null;
    if (link && !link.hasAttribute('href')) link = null;
    var painted = img || area;
    var m = Object.assign({
      kind: kind,
      illust: area && ZVX.illustCell ? ZVX.illustCell.parseArea(area) : { layers: [], raw: '' },
      src: img ? img.getAttribute('src') || '' : '',
      absPath: img ? img.getAttribute('data-zvx-abspath') || '' : '',
      alt: img ? img.getAttribute('alt') || '' : '',
      caption: fig ? ZVX.brToPlain(kit().ownChild(fig, 'figcaption')) : ''
    }, kit().readFrame(el, DEFAULT_W), {
      zoom: !!fig && fig.classList.contains('zvx-imgzoom'),
      illFit: fig && fig.classList.contains('ill-square') ? 'square' : 'auto',
      bg: painted ? colourToHex(painted.style.backgroundColor) : '',
      href: link ? link.getAttribute('href') : '',
      blank: !!link && link.getAttribute('target') === '_blank',
      drawSvg: fig ? drawingOf(fig, link) : ''
    });
    return ordered(m);
  }

  /** The model with its keys in one order, so that two models compare as text. */
  function ordered(m) {
    var out = {};
    MODEL_KEYS.forEach(function (k) { out[k] = m[k]; });
    return out;
  }

  /** The number of shapes of a drawing's SVG text. */
  function shapeCount(svg) {
    if (!svg) return 0;
    var d = ZVX.drawEditor;
    if (d && typeof d.parseFromHtml === 'function') {
      try { return (d.parseFromHtml(svg).shapes || []).length; } catch (e) { return 0; }
    }
    var t = document.createElement('template');
    t.innerHTML = svg;
    return t.content.querySelectorAll('[data-draw]').length;
  }

  /** Adds a background colour to the first tag of the markup. */
  function withBackground(html, colour) {
    var m = /^<([a-zA-Z][\w-]*)([^>]*)>/.exec(html);
    if (!m) return html;
    var attrs = m[2];
    var st = /\sstyle="([^"]*)"/.exec(attrs);
    var tag = st
      ? '<' + m[1] + attrs.slice(0, st.index) + ' style="background-color:' + colour + ';' + st[1] + '"' + attrs.slice(st.index + st[0].length) + '>'
      : '<' + m[1] + ' style="background-color:' + colour + '"' + attrs + '>';
    return tag + html.slice(m[0].length);
  }

  /** The illustration's markup cut to its drawn extent, or untrimmed when it cannot be measured. */
  function trimmedIllust(model) {
    var cell = ZVX.illustCell;
    var html = String(cell.areaHtml(model) || '').trim();
    var box = typeof cell.contentBox === 'function' && cell.canTrim(model) ? cell.contentBox(model) : null;
    if (!box || !(box.w > 0) || !(box.h > 0)) return html;
    var x = round2(box.x), y = round2(box.y), w = round2(box.w), h = round2(box.h);
    var vb = [x, y, w, h].join(' ');
    var board = /viewBox="0 0 ([\d.]+) ([\d.]+)"/i.exec(html);
    var W = board ? parseFloat(board[1]) : BOARD, H = board ? parseFloat(board[2]) : BOARD;
    html = html.replace(/translate\((-?[\d.]+)[ ,]+(-?[\d.]+)/g, function (all, dx, dy) {
      return 'translate(' + round2(parseFloat(dx) * w / W) + ' ' + round2(parseFloat(dy) * h / H);
    });
    var t = document.createElement('template');
    t.innerHTML = html;
    Array.prototype.forEach.call(t.content.querySelectorAll('svg'), function (svg) {
      if (svg.hasAttribute('viewBox')) svg.setAttribute('viewBox', vb);
      if (!svg.hasAttribute('data-off')) svg.setAttribute('data-off', 'vb');
    });
    Array.prototype.forEach.call(t.content.querySelectorAll('use'), function (u) {
      if (u.hasAttribute('width')) return;
      u.setAttribute('x', '0'); u.setAttribute('y', '0'); u.setAttribute('width', String(W)); u.setAttribute('height', String(H));
    });
    var area = t.content.querySelector('span.illustArea');
    if (area) area.style.setProperty('--ill-ar', w + '/' + h);
    return t.innerHTML;
  }

  /**
   * The figure's HTML, one line.
   * @param {Object} m  the figure model
   */
  function genFigure(m) {
    var illust = m.kind === 'illust';
    var cap = String(m.caption || '');
    var cls = ['zvx-figure'].concat(kit().frameClasses(m));
    if (m.capOverlay && cap) cls.push('cap-overlay');
    if (m.zoom && !illust && !m.href) cls.push('zvx-imgzoom');
    if (illust) { cls.push('is-illust'); if (m.illFit === 'square') cls.push('ill-square'); }
    var content = illust
      ? (m.illFit === 'square' ? String(ZVX.illustCell.areaHtml(m.illust) || '').trim() : trimmedIllust(m.illust))
      : ZVX.imgTag(m.src, m.alt, m.absPath);
    var colour = cleanColour(m.bg);
    if (colour) content = withBackground(content, colour);
    if (!illust && m.drawSvg && shapeCount(m.drawSvg) > 0) content = '<span class="zvx-draw-box">' + content + m.drawSvg + '</span>';
    if (m.href) content = '<a href="' + esc(m.href) + '"' + (m.blank ? ' target="_blank" rel="noopener"' : '') + '>' + content + '</a>';
    var capHtml = '';
    if (cap) {
      var ink = colour && m.framed && !(m.capOverlay && cap) ? captionInk(colour) : '';
      capHtml = '<figcaption' + (ink ? ' style="color:' + ink + '"' : '') + '>' + ZVX.plainToBr(cap) + '</figcaption>';
    }
    var style = [];
    if (m.size === 'sz-custom') style.push('max-width:' + kit().intOr(m.customW, DEFAULT_W) + 'px');
    if (colour && m.framed) style.push('background-color:' + colour);
    return '<figure class="' + cls.join(' ') + '"' + (style.length ? ' style="' + style.join(';') + '"' : '') + '>' +
      content + capHtml + '</figure>';
  }

  /* }================================================================== */

  /* {==================================================================
     The dialog
     =================================================================== */

  function bodyHtml(m) {
    var bgKnown = BG_CHOICES.some(function (c) { return c[0] === m.bg; });
    return '<div class="zvx-me">' +
      '<div class="fg-picker"></div>' +
      '<div class="zvx-field"><label>代替テキスト（alt）</label><input type="text" class="fg-alt" placeholder="画像の説明（読み上げ・代替表示用）" value="' + esc(m.alt) + '"></div>' +
      '<div class="zvx-field"><label>キャプション（空欄で非表示）</label><textarea class="fg-cap" rows="2" placeholder="図の説明文（Enterで改行）">' + esc(m.caption) + '</textarea></div>' +
      '<div class="zvx-field fg-drawrow"><label>図形描画（枠・矢印・文字を重ねる）</label><div class="zvx-me-row">' +
      '<button type="button" class="zvx-tb-btn fg-draw">図形描画を編集…</button><button type="button" class="zvx-tb-btn fg-drawclear">すべて消す</button>' +
      '<span class="fnote fg-drawnote"></span></div></div>' +
      kit().frameFieldsHtml(m, { minW: 40, capLabel: 'キャプションを画像に重ねる' }) +
      '<div class="zvx-field fg-zoomrow"><label><input type="checkbox" class="fg-zoom"' + (m.zoom ? ' checked' : '') + '> クリックで拡大表示</label>' +
      '<div class="fnote fg-zoomnote"></div></div>' +
      '<div class="zvx-field fg-illrow"><label>イラストの形</label><select class="fg-illfit">' +
      kit().options([['auto', '絵に合わせる（余白を詰める）'], ['square', '正方形のまま']], m.illFit) + '</select></div>' +
      '<div class="zvx-field zvx-me-colour"><label>背景色（透過している部分に敷く色）</label><div class="zvx-me-row">' +
      '<select class="fg-bgsel">' + kit().options(BG_CHOICES, bgKnown ? m.bg : '') + '</select>' +
      '<input type="color" class="fg-bgwell" value="' + (/^#[0-9a-f]{6}$/i.test(m.bg) ? esc(m.bg) : '#ffffff') + '">' +
      '<input type="text" class="fg-bgtext" placeholder="未指定" value="' + (bgKnown ? '' : esc(m.bg)) + '">' +
      '<button type="button" class="zvx-tb-btn fg-bgclear">クリア</button></div></div>' +
      '<div class="zvx-field"><label>リンク先（任意・href）</label><input type="text" class="fg-href" placeholder="https://… または #セクションID" value="' + esc(m.href) + '">' +
      '<label><input type="checkbox" class="fg-blank"' + (m.blank ? ' checked' : '') + '> 新しいウインドウで開く（target=_blank）</label></div>' +
      '</div>';
  }

  /**
   * Opens the editor on an image figure or a bare image.
   * @param {Element} partEl
   */
  function open(partEl) {
    var el = !partEl ? null : partEl.localName === 'img' && !partEl.closest('.zvx-figure') ? partEl
      : partEl.closest ? partEl.closest('figure.zvx-figure') : null;
    if (!el) return null;
    // A gallery's own figures keep the gallery's form (no size or placement
    // classes, one-line captions): its editor edits them.
    var gallery = el.parentElement && el.parentElement.closest ? el.parentElement.closest('.zvx-gallery') : null;
    if (gallery && el.parentElement === gallery && ZVX.galleryEditor) return ZVX.galleryEditor.open(gallery);
    var start = parseFigure(el);
    var drawSvg = start.drawSvg;
    // The focus starts on the picker's file button: there Ctrl+V pastes an
    // image at once (in a text field it is the field's own paste).
    var handle = ZVX.openModal({
      title: '画像（図）を編集', size: 'mid', body: bodyHtml(start), initialFocus: '.zvx-imgpick-file',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }]
    });
    var body = handle.body;
    body.classList.add('zvx-imgeditor');
    var q = function (s) { return body.querySelector(s); };
    var picker = ZVX.imageSource(start.src, {
      allowIllust: true, initialKind: start.kind, initialIllust: start.illust, initialAbsPath: start.absPath || undefined,
      onChanged: sync
    });
    q('.fg-picker').appendChild(picker.el);

    function isImage() { return picker.getKind() !== 'illust'; }
    function noImage() { var s = picker.getSrc(); return !s || s === ZVX.IMG_PLACEHOLDER; }

    function sync() {
      kit().syncFrameFields(body);
      var n = shapeCount(drawSvg);
      q('.fg-drawrow').hidden = !isImage();
      q('.fg-drawclear').disabled = !n;
      q('.fg-drawnote').textContent = n ? n + ' 個の図形が乗っています' : '枠・矢印・番号・吹き出し・文字を画像の上に描けます';
      q('.fg-illrow').hidden = isImage();
      var linked = q('.fg-href').value.trim() !== '';
      var off = !isImage() || linked;
      q('.fg-zoom').disabled = off;
      q('.fg-zoomrow').classList.toggle('is-off', off);
      // Notes are the editor's own fixed texts.
      q('.fg-zoomnote').innerHTML = !isImage() ? ZOOM_OFF_ILLUST : linked ? ZOOM_OFF_LINK : ZOOM_NOTE;
    }

    function colour() {
      var t = q('.fg-bgtext').value.trim();
      return t || q('.fg-bgsel').value;
    }

    function readModel() {
      return ordered(Object.assign({
        kind: picker.getKind(), illust: picker.getIllust(), src: picker.getSrc(), absPath: picker.getAbsPath(),
        alt: q('.fg-alt').value.trim(), caption: q('.fg-cap').value.trim()
      }, kit().readFrameFields(body, DEFAULT_W), {
        zoom: q('.fg-zoom').checked, illFit: q('.fg-illfit').value, bg: colour(),
        href: q('.fg-href').value.trim(), blank: q('.fg-blank').checked, drawSvg: drawSvg
      }));
    }

    function editDrawing() {
      if (noImage()) { ZVX.toast('先に画像を指定してください'); return; }
      var d = ZVX.drawEditor;
      if (!d || typeof d.open !== 'function') { ZVX.toast('この機能はまだ使えません'); return; }
      d.open({ src: picker.getSrc(), svgHtml: drawSvg, onOk: function (svg) { drawSvg = String(svg || ''); sync(); } });
    }

    function commit() {
      var m = readModel();
      var unchanged = el.localName === 'figure' && kit().same(m, start);
      kit().replacePart(el, genFigure(m), unchanged);
      ZVX.toast('画像を反映しました');
      return true;
    }

    q('.fg-draw').addEventListener('click', editDrawing);
    q('.fg-drawclear').addEventListener('click', function () { drawSvg = ''; sync(); });
    q('.fg-bgwell').addEventListener('input', function () { q('.fg-bgtext').value = q('.fg-bgwell').value; });
    q('.fg-bgtext').addEventListener('input', function () {
      var t = q('.fg-bgtext').value.trim();
      if (/^#[0-9a-f]{6}$/i.test(t)) q('.fg-bgwell').value = t;
    });
    q('.fg-bgsel').addEventListener('change', function () { q('.fg-bgtext').value = ''; });
    q('.fg-bgclear').addEventListener('click', function () { q('.fg-bgtext').value = ''; q('.fg-bgsel').value = ''; });
    body.addEventListener('input', sync);
    body.addEventListener('change', sync);
    sync();
    return handle;
  }

  /* }================================================================== */

  ZVX.figureEditor = {
    open: open, parseFigure: parseFigure, genFigure: genFigure,
    cleanColour: cleanColour, captionInk: captionInk
  };
})();
