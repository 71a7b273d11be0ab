// Layered block editor (ZVX.layersEditor): the height, corners, text colour
// and content placement of a .zvx-layers block, and its stack of background
// layers (colour or gradient, image or illustration, pattern, wave) around
// at most one content layer.
//
// Invariants:
// - The content layer element and everything inside it are never rebuilt:
//   nested parts and their undo history survive every edit.
// - Only what differs is touched: a background layer whose model did not
//   change keeps its element, classes and variables are rewritten only when
//   they change, and an OK that changes nothing records no undo step.
// - An image layer keeps its picture unless a new one was picked.
// - A value equal to its default is not written.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var api = (ZVX.layersEditor = ZVX.layersEditor || {});

  var HEIGHTS = [['h-auto', '内容なり'], ['h-s', '低め (200px)'], ['h-m', '標準 (320px)'], ['h-l', '高め (460px)']];
  var HEIGHT_CLASSES = HEIGHTS.map(function (h) { return h[0]; });
  var HOST_OWN = ['zvx-layers', 'page-header', 'ink-light', 'sq', 'rnd'].concat(HEIGHT_CLASSES);
  var CORNERS = [['', 'デザインテーマに追従（既定）'], ['sq', '角なし（帯として使う）'], ['rnd', '丸める']];
  var POS = [['t-l', '上左'], ['t-c', '上中'], ['t-r', '上右'], ['c-l', '中左'], ['c-c', '中央'], ['c-r', '中右'],
    ['b-l', '下左'], ['b-c', '下中'], ['b-r', '下右']];
  var POS_KEYS = POS.map(function (p) { return p[0]; });
  var TYPES = ['bg', 'img', 'ptn', 'wave'];
  var ADD_TYPES = [['bg', '背景色 / グラデ'], ['img', '背景画像'], ['ptn', '模様'], ['wave', '波']];
  var BODY_LABEL = '内容（テキスト・画像など）';
  var COLORS = [['var(--accent)', 'アクセント'], ['var(--accent-ink)', 'アクセント（濃）'], ['var(--accent-soft)', 'アクセント（淡）'],
    ['var(--header-bg)', 'ヘッダー色（グラデ）'], ['var(--surface)', '面（白）'], ['var(--surface-2)', '面（淡）'],
    ['var(--ink)', '文字色'], ['var(--line)', '罫線色']];
  var CUSTOM = 'custom';
  var CUSTOM_WELL = '#3a6ea5';
  var CLOSE = ' L1200,120 L0,120 Z';
  var WAVES = {
    soft: { label: 'なめらか', d: 'M0,60 C150,110 350,10 600,60 C850,110 1050,10 1200,60' },
    deep: { label: '大きめ', d: 'M0,40 C200,120 400,0 600,50 C800,100 1000,20 1200,70' },
    fine: { label: '細かい', d: 'M0,70 C100,25 200,105 300,60 C400,15 500,95 600,55 C700,15 800,95 900,55 C1000,15 1100,85 1200,50' },
    slope: { label: '斜め', d: 'M0,120 L1200,20', fill: 'M0,120 L1200,20 L1200,120 Z' }
  };
  var WAVE_MODES = [['', '塗り（波カット）'], ['line', '線（波線）']];
  var LINE_SHIFT = 16;
  var SVG_NS = 'http://www.w3.org/2000/svg';
  var NO_CONTENT_NOTE = 'このブロックには<b>内容レイヤーがありません</b>（背景だけの飾りとして使えます）。' +
    '文章や画像を入れたいときは、右の「＋ レイヤーを追加」で<b>内容</b>を追加してください。';
  var ASK_REMOVE_BODY = '内容レイヤーを外すと、中に置いたパーツも一緒に削除されます。\n（この編集画面をキャンセルすれば元に戻せます）';
  var TOAST_H_M = '高さを「標準 (320px)」にしました（内容なりのままだと高さが 0 になるため）';
  // A colour from the document goes into an inline style: anything but these
  // forms counts as absent, so it cannot end the declaration.
  var COLOR_RE = /^(var\(--[\w-]+\)|#[0-9a-f]{3,8}|[a-z]+|(rgb|hsl)a?\([\d\s.,%/]+\))$/i;

  function esc(s) { return ZVX.esc(s); }
  var styleVar = ZVX.inlineVars.read;
  var putVar = ZVX.inlineVars.put;
  function has(el, c) { return el.classList.contains(c); }
  function clamp(v, lo, hi) { return Math.min(hi, Math.max(lo, v)); }

  /** 0 or any numeric text is taken ("70px" is 70); anything else gives the default. */
  function num(v, def) {
    var n = parseFloat(v);
    return isFinite(n) ? n : def;
  }
  function color(v, def) {
    var t = String(v || '').trim();
    return t && COLOR_RE.test(t) ? t : def;
  }
  function layChildren(el) {
    return Array.prototype.filter.call(el.children, function (c) { return has(c, 'lay'); });
  }
  function typeOf(k) {
    for (var i = 0; i < TYPES.length; i++) if (has(k, TYPES[i])) return TYPES[i];
    return '';
  }
  function directBody(el) {
    return layChildren(el).filter(function (c) { return has(c, 'body'); })[0] || null;
  }
  function backgroundLayers(el) {
    return layChildren(el).filter(function (c) { return !has(c, 'body') && typeOf(c); });
  }

  /* {====================================================================
   * Reading a block
   * ==================================================================== */

  /** Keeps what is needed to recognise an unchanged layer outside the model's own fields. */
  function remember(L, el, content) {
    Object.defineProperty(L, 'el', { value: el, writable: true });
    Object.defineProperty(L, 'content', { value: content, writable: true });
    Object.defineProperty(L, 'orig', { value: JSON.stringify(L), writable: true });
    return L;
  }

  function parseImage(L, k) {
    var img = k.querySelector('img');
    var area = img ? null : k.querySelector('.zvx-illust, svg');
    L.kind = !img && (area || has(k, 'is-illust')) ? 'illust' : 'image';
    L.illust = L.kind === 'illust' && area && ZVX.illustCell && ZVX.illustCell.parseArea ? ZVX.illustCell.parseArea(area) : null;
    L.src = img ? img.getAttribute('src') || '' : '';
    L.absPath = img ? img.getAttribute('data-zvx-abspath') || '' : '';
    L.alt = img ? img.getAttribute('alt') || '' : '';
    L.fit = has(k, 'fit-fixed') ? 'fixed' : 'cover';
    L.xref = ['left', 'center', 'right', 'pct'].filter(function (x) { return has(k, 'xref-' + x); })[0] || 'center';
    L.x = num(styleVar(k, '--lay-x'), L.xref === 'pct' ? 50 : 0);
    L.y = num(styleVar(k, '--lay-y'), 0);
    L.sref = has(k, 'szw') ? 'w' : 'h';
    L.sunit = styleVar(k, '--lay-size').indexOf('px') >= 0 ? 'px' : 'pct';
    L.size = num(styleVar(k, '--lay-size'), 70);
    L.objx = num(styleVar(k, '--lay-objx'), 50);
    L.objy = num(styleVar(k, '--lay-objy'), 50);
    L.ink = has(k, 'ink-light') ? 'light' : has(k, 'ink-dark') ? 'dark' : '';
  }

  function parseLayer(k) {
    var type = typeOf(k);
    var L = {
      type: type,
      op: clamp(num(styleVar(k, '--lay-op'), 1), 0, 1),
      tx: num(styleVar(k, '--lay-tx'), 0),
      ty: num(styleVar(k, '--lay-ty'), 0),
      sc: clamp(Math.round(num(styleVar(k, '--lay-sc'), 1) * 1000) / 10, 10, 400),
      hidden: has(k, 'hidden')
    };
    if (type === 'bg') {
      L.kind = k.getAttribute('data-bg') === 'linear' ? 'linear' : 'solid';
      L.c1 = color(k.getAttribute('data-c1') || styleVar(k, '--lay-bg'), 'var(--accent)');
      L.c2 = color(k.getAttribute('data-c2'), 'var(--accent-ink)');
      L.ang = num(k.getAttribute('data-ang'), 135);
    } else if (type === 'img') {
      parseImage(L, k);
    } else if (type === 'ptn') {
      var key = k.getAttribute('data-ptn');
      L.key = Object.prototype.hasOwnProperty.call(ZVX.layerPatterns.PTN, key) ? key : 'dots';
      L.color = color(k.getAttribute('data-ptn-c'), 'var(--accent)');
      L.size = num(k.getAttribute('data-ptn-s'), 16);
    } else {
      var shape = k.getAttribute('data-wave');
      L.shape = Object.prototype.hasOwnProperty.call(WAVES, shape) ? shape : 'soft';
      L.at = has(k, 'at-top') ? 'at-top' : 'at-bottom';
      L.h = num(styleVar(k, '--lay-wh'), 70);
      L.color = color(styleVar(k, '--lay-wave'), 'var(--surface)');
      L.mode = has(k, 'line') ? 'line' : '';
      L.sw = num(k.getAttribute('data-ws'), 3);
      L.cnt = clamp(Math.round(num(k.getAttribute('data-wn'), 1)), 1, 5);
    }
    return remember(L, k, type === 'img' ? k.innerHTML : '');
  }

  /** The editor model of a block (see the invariants above for what it leaves alone). */
  function parseLayers(el) {
    var body = directBody(el);
    var pos = 'c-c';
    if (body) {
      if (has(body, 'pos-full')) pos = 'full';
      else pos = POS_KEYS.filter(function (p) { return has(body, 'pos-' + p); })[0] || 'c-c';
    }
    var layers = [];
    var bodyIndex = -1;
    layChildren(el).forEach(function (k) {
      if (k === body) bodyIndex = layers.length;
      else if (typeOf(k) && !has(k, 'body')) layers.push(parseLayer(k));
    });
    var pv = body ? styleVar(body, '--lay-pv') : '';
    var ph = body ? styleVar(body, '--lay-ph') : '';
    return {
      height: HEIGHT_CLASSES.filter(function (h) { return has(el, h); })[0] || 'h-m',
      hfree: ZVX.freeLength(styleVar(el, '--lay-h')),
      hasBody: !!body,
      corner: has(el, 'sq') ? 'sq' : has(el, 'rnd') ? 'rnd' : '',
      inkLight: has(el, 'ink-light'),
      isHeader: has(el, 'page-header'),
      pos: pos,
      maxw: body ? has(body, 'mw') : true,
      ox: body ? num(styleVar(body, '--lay-ox'), 0) : 0,
      oy: body ? num(styleVar(body, '--lay-oy'), 0) : 0,
      pv: pv ? num(pv, null) : null,
      ph: ph ? num(ph, null) : null,
      layers: layers,
      bodyIndex: bodyIndex < 0 ? layers.length : bodyIndex
    };
  }

  /* {====================================================================
   * Writing a block
   * ==================================================================== */

  function fmt(n) { return String(Math.round(n * 1000) / 1000); }

  function waveSvg(doc, L) {
    var svg = doc.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 1200 120');
    svg.setAttribute('preserveAspectRatio', 'none');
    svg.setAttribute('aria-hidden', 'true');
    var w = WAVES[L.shape] || WAVES.soft;
    var n = L.mode === 'line' ? L.cnt : 1;
    for (var i = 0; i < n; i++) {
      var p = doc.createElementNS(SVG_NS, 'path');
      if (L.mode === 'line') {
        p.setAttribute('d', w.d);
        p.setAttribute('vector-effect', 'non-scaling-stroke');
        if (i) p.setAttribute('transform', 'translate(0 ' + i * LINE_SHIFT + ')');
      } else {
        p.setAttribute('d', w.fill || w.d + CLOSE);
      }
      svg.appendChild(p);
    }
    return svg;
  }

  /** The picture of an image layer: the one it had unless another was picked. */
  function imageContent(L) {
    var orig = L.orig ? JSON.parse(L.orig) : null;
    var same = orig && orig.kind === L.kind && orig.src === L.src && orig.absPath === L.absPath &&
      JSON.stringify(orig.illust) === JSON.stringify(L.illust);
    if (same && L.content !== undefined) {
      if (L.kind === 'illust' || orig.alt === L.alt) return L.content;
      var box = document.createElement('div');
      box.innerHTML = L.content;
      var img = box.querySelector('img');
      if (img) img.setAttribute('alt', L.alt);
      return box.innerHTML;
    }
    if (L.kind === 'illust') return L.illust && ZVX.illustCell ? ZVX.illustCell.areaHtml(L.illust) : '';
    if (!L.src) return '';
    if (ZVX.imgTag) return ZVX.imgTag(L.src, L.alt, L.absPath);
    var tag = document.createElement('img');
    tag.setAttribute('src', L.src);
    if (L.absPath) tag.setAttribute('data-zvx-abspath', L.absPath);
    tag.setAttribute('alt', L.alt);
    return tag.outerHTML;
  }

  /** A background layer element built fresh from its model. */
  function buildLayer(doc, L) {
    var cls = ['lay', L.type], vars = [], data = [];
    if (L.op !== 1) vars.push(['--lay-op', fmt(L.op)]);
    if (L.type === 'bg') {
      vars.push(['--lay-bg', L.kind === 'linear'
        ? 'linear-gradient(' + fmt(L.ang) + 'deg, ' + L.c1 + ' 0%, ' + L.c2 + ' 100%)' : L.c1]);
      data.push(['data-bg', L.kind], ['data-c1', L.c1]);
      if (L.kind === 'linear') data.push(['data-c2', L.c2], ['data-ang', fmt(L.ang)]);
    } else if (L.type === 'img') {
      if (L.fit === 'fixed') {
        cls.push('fit-fixed', 'xref-' + L.xref);
        if (L.sref === 'w') cls.push('szw');
      } else {
        cls.push('fit-cover');
      }
      if (L.kind === 'illust') cls.push('is-illust');
      if (L.kind === 'illust' && L.ink) cls.push('ink-' + L.ink);
      if (L.fit === 'fixed') {
        if (L.xref === 'pct' ? L.x !== 50 : L.x !== 0) vars.push(['--lay-x', fmt(L.x) + (L.xref === 'pct' ? '%' : 'px')]);
        if (L.y !== 0) vars.push(['--lay-y', fmt(L.y) + 'px']);
        vars.push(['--lay-size', fmt(L.size) + (L.sunit === 'px' ? 'px' : '%')]);
      } else {
        if (L.objx !== 50) vars.push(['--lay-objx', fmt(L.objx) + '%']);
        if (L.objy !== 50) vars.push(['--lay-objy', fmt(L.objy) + '%']);
      }
    } else if (L.type === 'ptn') {
      vars.push(['--lay-ptn', ZVX.layerPatterns.PTN[L.key].css(L.color, L.size)]);
      data.push(['data-ptn', L.key], ['data-ptn-c', L.color], ['data-ptn-s', fmt(L.size)]);
    } else {
      cls.push(L.at);
      if (L.mode === 'line') cls.push('line');
      vars.push(['--lay-wh', fmt(L.h) + 'px'], ['--lay-wave', L.color]);
      if (L.mode === 'line') vars.push(['--lay-ws', fmt(L.sw) + 'px']);
      data.push(['data-wave', L.shape]);
      if (L.mode === 'line') data.push(['data-wave-mode', 'line'], ['data-ws', fmt(L.sw)], ['data-wn', String(L.cnt)]);
    }
    if (L.type !== 'img') {
      if (L.tx !== 0) vars.push(['--lay-tx', fmt(L.tx) + 'px']);
      if (L.ty !== 0) vars.push(['--lay-ty', fmt(L.ty) + 'px']);
      if (L.sc !== 100) vars.push(['--lay-sc', fmt(L.sc / 100)]);
    }
    if (L.hidden) cls.push('hidden');
    var d = doc.createElement('div');
    d.className = cls.join(' ');
    if (vars.length) d.setAttribute('style', vars.map(function (v) { return v[0] + ':' + v[1]; }).join(';'));
    data.forEach(function (a) { d.setAttribute(a[0], a[1]); });
    if (L.type === 'img') d.innerHTML = imageContent(L);
    else if (L.type === 'wave') d.appendChild(waveSvg(doc, L));
    return d;
  }

  /** Sets the class list when its set of names differs (so an unchanged order stays). */
  function putClasses(el, names) {
    var now = Array.prototype.slice.call(el.classList);
    var same = now.length === names.length && names.every(function (n) { return now.indexOf(n) >= 0; });
    if (!same) el.className = names.join(' ');
  }

  function hasBackdrop(m) {
    return m.layers.some(function (L) { return !L.hidden && L.type !== 'wave'; });
  }

  /** Removes an element with the white space that led up to it (the line it stood on). */
  function drop(node) {
    var prev = node.previousSibling;
    if (prev && prev.nodeType === 3 && !/\S/.test(prev.nodeValue)) prev.remove();
    node.remove();
  }

  /** Writes a model onto a block element in place (also builds the preview). */
  function applyTo(el, m) {
    var doc = el.ownerDocument;
    var body = directBody(el);
    if (m.hasBody && !body) {
      body = doc.createElement('div');
      body.className = 'lay body';
    }
    var others = Array.prototype.filter.call(el.classList, function (c) { return HOST_OWN.indexOf(c) < 0; });
    var own = ['zvx-layers'];
    if (m.isHeader) own.push('page-header');
    // A block that had no height class is standard height already.
    var hadHeight = HEIGHT_CLASSES.some(function (h) { return has(el, h); });
    if (m.height !== 'h-m' || hadHeight) own.push(m.height);
    if (m.corner) own.push(m.corner);
    if (m.inkLight && hasBackdrop(m)) own.push('ink-light');
    putClasses(el, own.concat(others));
    putVar(el, '--lay-h', ZVX.freeLength(m.hfree));

    // The stack, back first: kept elements for unchanged layers, fresh ones else.
    var want = m.layers.map(function (L) {
      var keep = L.el && L.el.parentNode === el && L.orig === JSON.stringify(L);
      return keep ? L.el : buildLayer(doc, L);
    });
    if (m.hasBody) want.splice(clamp(m.bodyIndex, 0, m.layers.length), 0, body);
    backgroundLayers(el).forEach(function (k) { if (want.indexOf(k) < 0) drop(k); });
    if (!m.hasBody && body && body.parentNode === el) drop(body);
    var prev = null;
    want.forEach(function (k) {
      var next = prev ? nextLay(prev) : layChildren(el)[0] || null;
      if (next !== k) {
        if (prev) el.insertBefore(k, prev.nextSibling);
        else if (next) el.insertBefore(k, next);
        else el.appendChild(k);
      }
      prev = k;
    });

    if (m.hasBody) {
      var keepB = Array.prototype.filter.call(body.classList, function (c) {
        return ['lay', 'body', 'mw'].indexOf(c) < 0 && c.indexOf('pos-') !== 0;
      });
      putClasses(body, ['lay', 'body', 'pos-' + m.pos].concat(m.maxw ? ['mw'] : [], keepB));
      putVar(body, '--lay-ox', m.ox ? fmt(m.ox) + 'px' : '');
      putVar(body, '--lay-oy', m.oy ? fmt(m.oy) + 'px' : '');
      putVar(body, '--lay-pv', m.pv !== null && m.pv !== undefined ? fmt(Math.max(0, m.pv)) + 'px' : '');
      putVar(body, '--lay-ph', m.ph !== null && m.ph !== undefined ? fmt(Math.max(0, m.ph)) + 'px' : '');
    }
  }

  function nextLay(k) {
    for (var n = k.nextElementSibling; n; n = n.nextElementSibling) if (has(n, 'lay')) return n;
    return null;
  }

  /* {====================================================================
   * The dialog
   * ==================================================================== */

  var NEW_LAYER = {
    bg: { op: 1, kind: 'solid', c1: 'var(--accent)', c2: 'var(--accent-ink)', ang: 135 },
    img: { op: 1, kind: 'image', illust: null, src: '', absPath: '', alt: '', fit: 'cover', xref: 'center', x: 0, y: 0,
      sref: 'h', sunit: 'pct', size: 70, objx: 50, objy: 50, ink: '' },
    ptn: { op: 0.35, key: 'dots', color: 'var(--accent)', size: 16 },
    wave: { op: 1, shape: 'soft', at: 'at-bottom', h: 70, color: 'var(--surface)', mode: '', sw: 3, cnt: 1 }
  };

  function newLayer(type) {
    var L = { type: type, op: 1, tx: 0, ty: 0, sc: 100, hidden: false };
    var d = NEW_LAYER[type];
    Object.keys(d).forEach(function (k) { L[k] = d[k]; });
    return L;
  }

  function options(list, value) {
    return list.map(function (o) {
      return '<option value="' + esc(o[0]) + '"' + (o[0] === value ? ' selected' : '') + '>' + esc(o[1]) + '</option>';
    }).join('');
  }
  function field(label, inner, note) {
    return '<div class="zvx-field"><label>' + esc(label) + '</label>' + inner + (note ? '<div class="fnote">' + note + '</div>' : '') + '</div>';
  }
  function numInput(key, value, attrs) {
    return '<input type="number" data-k="' + key + '" value="' + esc(fmt(value)) + '"' + (attrs || '') + '>';
  }
  function selectOf(key, list, value) { return '<select data-k="' + key + '">' + options(list, value) + '</select>'; }
  function colorField(label, key, value) {
    var known = COLORS.some(function (c) { return c[0] === value; });
    var well = /^#[0-9a-f]{3,8}$/i.test(value) ? value : CUSTOM_WELL;
    if (well.length !== 7) well = CUSTOM_WELL;
    return field(label, '<div class="zvx-fieldtools"><select data-color="' + key + '">' +
      options(COLORS.concat([[CUSTOM, '任意の色…']]), known ? value : CUSTOM) + '</select>' +
      '<input type="color" class="ly-well" data-well="' + key + '" value="' + esc(well) + '"' + (known ? ' style="display:none"' : '') + '></div>');
  }

  function emptyImage(L) {
    if (L.kind === 'illust') return !L.illust && !/\S/.test(L.content || '');
    return !L.src;
  }
  function layerLabel(L) {
    if (L.type === 'bg') return '背景色' + (L.kind === 'linear' ? '（グラデ）' : '');
    if (L.type === 'img') return (L.kind === 'illust' ? '背景イラスト' : '背景画像') + (emptyImage(L) ? '（未設定）' : '');
    if (L.type === 'ptn') return '模様：' + ZVX.layerPatterns.PTN[L.key].label;
    return (L.mode === 'line' ? '波線：' : '波：') + WAVES[L.shape].label;
  }

  function fieldsHtml(L, pickerReady) {
    var h = field('透過度', '<div class="zvx-fieldtools"><input type="range" min="0" max="100" step="5" data-k="op" data-t="pct" value="' +
      Math.round(L.op * 100) + '"><span class="ly-opv">' + Math.round(L.op * 100) + '%</span></div>');
    if (L.type === 'bg') {
      h += field('種類', selectOf('kind', [['solid', '単色'], ['linear', 'グラデーション']], L.kind));
      h += colorField(L.kind === 'linear' ? '色1' : '色', 'c1', L.c1);
      if (L.kind === 'linear') h += colorField('色2', 'c2', L.c2) + field('角度（度）', numInput('ang', L.ang, ' step="15"'));
    } else if (L.type === 'img') {
      h += pickerReady ? '<div class="ly-picker"></div>'
        : '<div class="fnote ly-nopicker">画像の選択はまだ使えません。いまの' + (L.kind === 'illust' ? 'イラスト' : '画像') +
          'はそのまま残ります。</div>';
      if (L.kind === 'image') h += field('代替テキスト（alt）', '<input type="text" data-k="alt" data-t="str" value="' + esc(L.alt) + '">');
      else h += field('イラストの色', selectOf('ink', [['', '標準（テーマの文字色）'], ['light', '白（濃い背景用）'], ['dark', '黒']], L.ink));
      h += '<div class="ly-sub">配置</div>';
      h += field('サイズ', selectOf('fit', [['cover', '幅に合わせて拡縮（全面）'], ['fixed', '固定サイズ']], L.fit));
      if (L.fit === 'fixed') {
        var pct = L.xref === 'pct';
        var unit = L.sunit === 'px' ? 'px' : '%';
        h += field('横位置の基準', selectOf('xref', [['left', '左から'], ['center', '中央から'], ['right', '右から'], ['pct', '割合（横幅の%）']], L.xref));
        h += field('横位置（' + (pct ? '%' : 'px') + '）', numInput('x', L.x, ' step="' + (pct ? 5 : 8) + '"'));
        h += field('縦位置（px・0で中央）', numInput('y', L.y, ' step="8"'));
        h += field('サイズ基準', '<div class="zvx-fieldtools">' + selectOf('sref', [['h', '高さ'], ['w', '幅']], L.sref) +
          selectOf('sunit', [['pct', '%'], ['px', 'px']], L.sunit) + '</div>');
        h += field('サイズ（' + (L.sref === 'w' ? '幅' : '高さ') + '・' + unit + '）',
          numInput('size', L.size, ' min="1" step="' + (unit === 'px' ? 10 : 5) + '"'));
      } else {
        h += field('横の焦点（%・50で中央）', numInput('objx', L.objx, ' min="0" max="100" step="5"'));
        h += field('縦の焦点（%・50で中央）', numInput('objy', L.objy, ' min="0" max="100" step="5"'));
      }
    } else if (L.type === 'ptn') {
      var ptns = Object.keys(ZVX.layerPatterns.PTN).map(function (k) { return [k, ZVX.layerPatterns.PTN[k].label]; });
      h += field('模様', selectOf('key', ptns, L.key)) + colorField('色', 'color', L.color);
      h += field('大きさ（px）', numInput('size', L.size, ' min="4" max="200" step="2"'));
    } else {
      var shapes = Object.keys(WAVES).map(function (k) { return [k, WAVES[k].label]; });
      h += field('描き方', selectOf('mode', WAVE_MODES, L.mode)) + field('形', selectOf('shape', shapes, L.shape));
      h += field('位置', selectOf('at', [['at-bottom', '下'], ['at-top', '上']], L.at));
      h += field('高さ（px）', numInput('h', L.h, ' min="10" max="300" step="5"'));
      h += colorField(L.mode === 'line' ? '線の色' : '色', 'color', L.color);
      if (L.mode === 'line') {
        h += field('線の太さ（px）', numInput('sw', L.sw, ' min="1" max="20"'));
        h += field('線の本数', numInput('cnt', L.cnt, ' min="1" max="5"'), '2本以上にすると少しずつ下へずらして重ねます。');
      }
    }
    if (L.type !== 'img') {
      h += '<div class="ly-sub">位置・大きさ</div>' + field('横に動かす（px）', numInput('tx', L.tx, ' step="8"')) +
        field('縦に動かす（px）', numInput('ty', L.ty, ' step="8"')) +
        field('拡大縮小（%）', numInput('sc', L.sc, ' min="10" max="400" step="5"'));
    }
    return h;
  }

  function bodyHtml() {
    var grid = POS.map(function (p) {
      return '<button type="button" data-pos="' + p[0] + '" title="' + esc(p[1]) + '" aria-label="' + esc(p[1]) + '"></button>';
    }).join('');
    var block = '<div class="ly-sub">ブロック</div>' +
      field('高さ', '<select class="ly-height"></select>') +
      field('高さ（自由入力）', '<input type="text" class="ly-hfree" placeholder="例: 240px / 40vh（空欄なら上の選択）">' +
        '<div class="zvx-fieldtools"><button type="button" class="zvx-tb-btn ly-page">用紙1ページ分</button>' +
        '<button type="button" class="zvx-tb-btn ly-rest">このページの残り</button></div>',
        '上の選択より優先します。単位なしは px。最低の高さです（内容が多ければ伸びます）。') +
      field('角', '<select class="ly-corner">' + options(CORNERS, '') + '</select>') +
      field('内容の文字色', '<select class="ly-ink">' + options([['', '標準（テーマの文字色）'], ['light', '白（濃い背景用）']], '') + '</select>') +
      '<div class="ly-possec">' +
      field('内容の配置', '<label class="ly-check"><input type="checkbox" class="ly-full"> 全域（分割なし）に配置</label>' +
        '<div class="ly-place">' + grid + '</div>') +
      '<div class="zvx-layed-grid">' +
      field('横のずらし（px）', '<input type="number" class="ly-ox" step="4">') +
      field('縦のずらし（px）', '<input type="number" class="ly-oy" step="4">') +
      field('内側の余白 上下（px）', '<input type="number" class="ly-pv" min="0" step="4" placeholder="既定（テーマに合わせる）">') +
      field('内側の余白 左右（px）', '<input type="number" class="ly-ph" min="0" step="4" placeholder="既定（テーマに合わせる）">') +
      '</div>' +
      field('内容の幅', '<select class="ly-maxw">' + options([['1', '読みやすい幅で折り返す'], ['', '制限しない']], '1') + '</select>') +
      '</div>' +
      '<div class="fnote ly-nobody">' + NO_CONTENT_NOTE + '</div>';
    var stack = '<div class="ly-sub">レイヤー（下＝背面 → 上＝前面）</div><div class="ly-list" tabindex="-1"></div>' +
      '<div class="zvx-fieldtools ly-addbar"><select class="ly-addtype"></select>' +
      '<button type="button" class="zvx-tb-btn ly-add">＋ レイヤーを追加</button></div>' +
      '<div class="ly-sub">選択中のレイヤー</div><div class="ly-fields"></div>';
    return '<div class="zvx-layed" style="display:flex;flex-direction:column;height:100%;min-height:0">' +
      ZVX.structPreview.HTML +
      '<div class="te-rest" style="flex:1 1 auto;overflow:auto;min-height:0;padding:8px 12px">' +
      '<div class="zvx-lyed"><div class="ly-left">' + block + '</div><div class="ly-right">' + stack + '</div></div></div></div>';
  }

  /** A content layer holds something a user would miss: text, or a picture, rule or embed. */
  function bodyFilled(html) {
    var box = document.createElement('div');
    box.innerHTML = html;
    return /\S/.test(box.textContent || '') || !!box.querySelector('img, svg, hr, iframe, video');
  }

  /**
   * Opens the editor on a layered block.
   * @param {Element} partEl  the block or an element inside it
   */
  function open(partEl) {
    var el = partEl && partEl.closest ? partEl.closest('.zvx-layers') : null;
    if (!el) return null;
    var m = parseLayers(el);
    var startJson = JSON.stringify(m);
    var realBody = directBody(el);
    var contentHtml = realBody ? realBody.innerHTML : '';
    var lastGrid = m.pos === 'full' ? 'c-c' : m.pos;
    var picker = null;
    var sel = m.layers.length ? m.layers[m.layers.length - 1] : null;  // the front-most background layer

    var handle = ZVX.openModal({
      title: 'レイヤーブロックを編集', size: 'wide', nopad: true, body: bodyHtml(),
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }]
    });
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var preview = ZVX.structPreview.create(q('.te-preview'), q('.te-rest'), 'layersPreviewH', { def: 200, restMin: 190, bare: true });

    /** The stack back first: layer models and the word "body" for the content layer. */
    function stack() {
      var s = m.layers.slice();
      if (m.hasBody) s.splice(clamp(m.bodyIndex, 0, m.layers.length), 0, 'body');
      return s;
    }
    function setStack(s) {
      m.layers = s.filter(function (x) { return x !== 'body'; });
      m.bodyIndex = m.hasBody ? s.indexOf('body') : m.layers.length;
    }

    function fillBlock() {
      q('.ly-height').innerHTML = HEIGHTS.map(function (h) {
        var off = h[0] === 'h-auto' && !m.hasBody;
        return '<option value="' + h[0] + '"' + (off ? ' disabled' : '') + (h[0] === m.height ? ' selected' : '') + '>' +
          esc(h[1] + (off ? '（内容レイヤーが必要）' : '')) + '</option>';
      }).join('');
      q('.ly-possec').hidden = !m.hasBody;
      q('.ly-nobody').hidden = m.hasBody;
      q('.ly-full').checked = m.pos === 'full';
      Array.prototype.forEach.call(body.querySelectorAll('.ly-place button'), function (b) {
        b.disabled = m.pos === 'full';
        b.classList.toggle('sel', b.getAttribute('data-pos') === m.pos);
      });
      q('.ly-addtype').innerHTML = options(ADD_TYPES.concat(m.hasBody ? [] : [['body', BODY_LABEL]]), 'bg');
    }

    function fillList() {
      var s = stack();
      var html = '';
      for (var i = s.length - 1; i >= 0; i--) {
        var x = s[i];
        var tools = (i < s.length - 1 ? '<button type="button" class="zvx-tb-btn ly-up" title="前面へ">▲</button>' : '') +
          (i > 0 ? '<button type="button" class="zvx-tb-btn ly-down" title="背面へ">▼</button>' : '');
        if (x === 'body') {
          html += '<div class="ly-layer content' + (sel === 'body' ? ' sel' : '') + '" data-i="' + i + '">' +
            '<span class="ly-label">' + esc(BODY_LABEL) + '</span><span class="ly-meta">メイン画面で編集</span>' + tools +
            '<button type="button" class="zvx-tb-btn ly-del" title="内容レイヤーを削除（背景だけのブロックにする）">×</button></div>';
          continue;
        }
        var meta = '透過度: ' + Math.round(x.op * 100) + '%' + (x.type === 'img' ? '' : ' スケール: ' + fmt(x.sc) + '%');
        html += '<div class="ly-layer' + (sel === x ? ' sel' : '') + (x.hidden ? ' off' : '') + '" data-i="' + i + '">' +
          '<button type="button" class="zvx-tb-btn ly-eye" title="' + (x.hidden ? '非表示（クリックで表示）' : '表示中（クリックで隠す）') + '">' +
          (x.hidden ? '🚫' : '👁') + '</button><span class="ly-label">' + esc(layerLabel(x)) + '</span>' +
          '<span class="ly-meta">' + esc(meta) + '</span>' + tools +
          '<button type="button" class="zvx-tb-btn ly-del" title="削除">×</button></div>';
      }
      var list = q('.ly-list');
      var hadFocus = list.contains(document.activeElement);
      list.innerHTML = html;
      // The clicked button is gone with the old rows: keep the keys in the dialog.
      if (hadFocus && !list.contains(document.activeElement)) list.focus();
    }

    function takePicker(L) {
      if (!picker || !L || L.type !== 'img') return;
      L.src = picker.getSrc() || '';
      L.absPath = picker.getAbsPath ? picker.getAbsPath() || '' : '';
      L.kind = picker.getKind ? picker.getKind() : 'image';
      L.illust = L.kind === 'illust' && picker.getIllust ? picker.getIllust() : null;
    }

    function fillFields() {
      var box = q('.ly-fields');
      picker = null;
      if (!sel) { box.innerHTML = '<div class="fnote">レイヤーを選ぶと、ここで設定できます。</div>'; return; }
      if (sel === 'body') {
        box.innerHTML = '<div class="fnote">内容（見出し・文章・ボタンなど）はメイン画面で編集します。ここでは重ね順だけを変えられます。' +
          '× で外すと、中のパーツも一緒に削除されます。</div>';
        return;
      }
      var ready = sel.type === 'img' && typeof ZVX.imageSource === 'function';
      box.innerHTML = fieldsHtml(sel, ready);
      if (ready) {
        var L = sel;
        picker = ZVX.imageSource(L.src, {
          allowIllust: true, initialKind: L.kind, initialIllust: L.illust, initialAbsPath: L.absPath || undefined,
          onChanged: function () { takePicker(L); fillList(); refresh(); }
        });
        q('.ly-picker').appendChild(picker.el);
      }
    }

    function refresh() {
      var tmp = document.createElement(el.localName);
      tmp.className = el.className;
      if (el.getAttribute('style')) tmp.setAttribute('style', el.getAttribute('style'));
      applyTo(tmp, m);
      var b = directBody(tmp);
      if (b) b.innerHTML = realBody && m.hasBody ? contentHtml : '';
      preview.show(tmp.outerHTML);
    }
    function redraw() { fillBlock(); fillList(); fillFields(); refresh(); }

    function readBlock() {
      m.height = q('.ly-height').value || m.height;
      m.hfree = ZVX.freeLength(q('.ly-hfree').value);
      m.corner = q('.ly-corner').value;
      m.inkLight = q('.ly-ink').value === 'light';
      m.ox = num(q('.ly-ox').value, 0);
      m.oy = num(q('.ly-oy').value, 0);
      m.pv = q('.ly-pv').value.trim() === '' ? null : num(q('.ly-pv').value, null);
      m.ph = q('.ly-ph').value.trim() === '' ? null : num(q('.ly-ph').value, null);
      m.maxw = q('.ly-maxw').value === '1';
    }

    q('.ly-hfree').value = m.hfree;
    q('.ly-corner').value = m.corner;
    q('.ly-ink').value = m.inkLight ? 'light' : '';
    q('.ly-ox').value = m.ox ? fmt(m.ox) : '0';
    q('.ly-oy').value = m.oy ? fmt(m.oy) : '0';
    q('.ly-pv').value = m.pv === null ? '' : fmt(m.pv);
    q('.ly-ph').value = m.ph === null ? '' : fmt(m.ph);
    q('.ly-maxw').value = m.maxw ? '1' : '';

    q('.ly-left').addEventListener('input', function (e) {
      if (e.target.closest('.ly-fields')) return;
      readBlock();
      refresh();
    });
    q('.ly-left').addEventListener('change', function () { readBlock(); refresh(); });
    q('.ly-full').addEventListener('change', function () {
      if (q('.ly-full').checked) { if (m.pos !== 'full') lastGrid = m.pos; m.pos = 'full'; } else m.pos = lastGrid || 'c-c';
      fillBlock();
      refresh();
    });
    q('.ly-place').addEventListener('click', function (e) {
      var b = e.target.closest('button[data-pos]');
      if (!b || b.disabled) return;
      m.pos = lastGrid = b.getAttribute('data-pos');
      fillBlock();
      refresh();
    });
    function fillHeight(fn) {
      if (typeof api[fn] !== 'function') { ZVX.toast('この機能はまだ使えません'); return; }
      var r = api[fn](el);
      if (!r || !r.h) return;
      q('.ly-hfree').value = r.h;
      readBlock();
      ZVX.toast('高さを ' + r.h + ' にしました' + (r.note || ''));
      refresh();
    }
    q('.ly-page').addEventListener('click', function () { fillHeight('onePageHeight'); });
    q('.ly-rest').addEventListener('click', function () { fillHeight('restOfPageHeight'); });

    function removeBody() {
      var ask = realBody && m.hasBody && bodyFilled(contentHtml)
        ? ZVX.host.confirmDialog(ASK_REMOVE_BODY, '内容レイヤーの削除', { okLabel: '外す', danger: true })
        : Promise.resolve(true);
      return Promise.resolve(ask).then(function (ok) {
        if (!ok) return;
        var s = stack();
        s.splice(s.indexOf('body'), 1);
        m.hasBody = false;
        setStack(s);
        if (sel === 'body') sel = m.layers.length ? m.layers[m.layers.length - 1] : null;
        if (m.height === 'h-auto' && !m.hfree) {
          m.height = 'h-m';
          ZVX.toast(TOAST_H_M);
        }
        redraw();
      });
    }

    q('.ly-list').addEventListener('click', function (e) {
      var row = e.target.closest('.ly-layer');
      if (!row) return;
      var s = stack();
      var i = Number(row.getAttribute('data-i'));
      var x = s[i];
      if (x !== 'body' && sel && sel !== 'body' && sel.type === 'img') takePicker(sel);
      if (e.target.closest('.ly-eye')) { x.hidden = !x.hidden; fillList(); refresh(); return; }
      if (e.target.closest('.ly-up') || e.target.closest('.ly-down')) {
        var j = e.target.closest('.ly-up') ? i + 1 : i - 1;
        if (j < 0 || j >= s.length) return;
        s[i] = s[j];
        s[j] = x;
        setStack(s);
        sel = x;
        redraw();
        return;
      }
      if (e.target.closest('.ly-del')) {
        if (x === 'body') { removeBody(); return; }
        var li = m.layers.indexOf(x);
        s.splice(i, 1);
        setStack(s);
        if (sel === x) {
          if (m.layers.length) sel = m.layers[Math.min(li, m.layers.length - 1)];
          else sel = m.hasBody ? 'body' : null;
        }
        redraw();
        return;
      }
      if (sel === x) return;
      sel = x;
      fillList();
      fillFields();
    });

    q('.ly-add').addEventListener('click', function () {
      var type = q('.ly-addtype').value;
      if (sel && sel !== 'body' && sel.type === 'img') takePicker(sel);
      if (type === 'body') {
        if (m.hasBody) return;
        m.hasBody = true;
        m.bodyIndex = m.layers.length;
        sel = 'body';
      } else {
        var inFront = m.hasBody && m.bodyIndex >= m.layers.length;
        var L = newLayer(type);
        m.layers.push(L);
        if (inFront) m.bodyIndex = m.layers.length;
        sel = L;
      }
      redraw();
    });

    function onField(e) {
      var L = sel;
      if (!L || L === 'body') return;
      var t = e.target;
      var key = t.getAttribute('data-k');
      var again = false;
      if (t.hasAttribute('data-color')) {
        key = t.getAttribute('data-color');
        var well = q('.ly-fields [data-well="' + key + '"]');
        L[key] = t.value === CUSTOM ? well.value : t.value;
        well.style.display = t.value === CUSTOM ? '' : 'none';
      } else if (t.hasAttribute('data-well')) {
        L[t.getAttribute('data-well')] = t.value;
      } else if (key) {
        if (t.getAttribute('data-t') === 'pct') {
          L.op = clamp(num(t.value, 100), 0, 100) / 100;
          var out = q('.ly-fields .ly-opv');
          if (out) out.textContent = Math.round(L.op * 100) + '%';
        } else if (t.getAttribute('data-t') === 'str') {
          L[key] = t.value;
        } else if (t.type === 'number') {
          if (t.value.trim() === '' && e.type === 'input') return;
          var n = num(t.value, L[key]);
          if (key === 'sc') n = clamp(n, 10, 400);
          if (key === 'cnt') n = clamp(Math.round(n), 1, 5);
          if (key === 'size' && L.type === 'ptn') n = clamp(n, 4, 200);
          L[key] = n;
        } else {
          var was = L[key];
          L[key] = t.value;
          if (key === 'xref' && (t.value === 'pct') !== (was === 'pct')) L.x = t.value === 'pct' ? 50 : 0;
          if (key === 'sunit' && t.value !== was) L.size = t.value === 'px' ? 300 : 70;
          again = ['kind', 'fit', 'xref', 'sunit', 'sref', 'mode'].indexOf(key) >= 0;
        }
      } else {
        return;
      }
      fillList();
      if (again) fillFields();
      refresh();
    }
    // A select reports on change only, so one choice is handled once.
    q('.ly-fields').addEventListener('input', function (e) { if (e.target.tagName !== 'SELECT') onField(e); });
    q('.ly-fields').addEventListener('change', function (e) { if (e.target.tagName === 'SELECT') onField(e); });

    function commit() {
      if (sel && sel !== 'body' && sel.type === 'img') takePicker(sel);
      if (JSON.stringify(m) !== startJson) {
        ZVX.editor.applyChange(function () { applyTo(el, m); ZVX.editor.select([el]); });
      } else {
        ZVX.editor.select([el]);
      }
      ZVX.toast('レイヤーブロックを反映しました');
      return true;
    }

    redraw();
    preview.restore();
    return handle;
  }

  api.parseLayers = parseLayers;
  api.applyTo = applyTo;
  // The pattern table loads after this file: read it when asked.
  Object.defineProperty(api, 'PTN', { enumerable: true, get: function () { return ZVX.layerPatterns && ZVX.layerPatterns.PTN; } });
  api.WAVES = WAVES;
  api.open = open;
})();
