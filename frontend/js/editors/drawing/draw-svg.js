// Drawings as SVG: the shape model, its markup and reading it back
// (ZVX.drawEditor.genSvg, parseSvg, parseFromHtml, svgOf).
//
// Invariants:
// - The data attributes of each shape group are the truth; the elements
//   inside a group are drawn from them every time. Only the text is read
//   back from the drawn `text` element (find and screen readers see it).
// - Nothing in a drawing carries an id (arrow heads are paths, not markers),
//   so any number of drawings can share a document.
// - Every value that reaches markup has passed its check here: numbers are
//   finite, colours are one of the plain colour forms, choices are one of
//   their words. A drawing from a pasted or hand-edited file can therefore
//   never carry a url(), an expression or broken-out markup into the page.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var kit = (ZVX.drawKit = ZVX.drawKit || {});
  var api = (ZVX.drawEditor = ZVX.drawEditor || {});

  var SVG_NS = 'http://www.w3.org/2000/svg';
  var VW = 1000;       // view box width of every drawing
  var SOLO_H = 560;    // view box height of a new stand-alone drawing
  var LINE_H = 1.25;   // line height in font sizes

  // ORDER: the data attributes of each type, in the order they are written.
  var KEYS = {
    rect: ['x', 'y', 'w', 'h', 'r', 'c', 'sw', 'f', 'so', 'fo'],
    ellipse: ['x', 'y', 'w', 'h', 'c', 'sw', 'f', 'so', 'fo'],
    arrow: ['x', 'y', 'x2', 'y2', 'c', 'sw', 'head', 'so'],
    line: ['x', 'y', 'x2', 'y2', 'c', 'sw', 'so'],
    text: ['x', 'y', 'w', 'fs', 'c', 'f', 'align', 'so', 'fo'],
    callout: ['x', 'y', 'w', 'h', 'tx', 'ty', 'fs', 'c', 'tc', 'f', 'sw', 'so', 'fo'],
    badge: ['x', 'y', 'r', 'fs', 'c', 'f', 'so', 'fo']
  };
  var LABELS = { rect: '四角', ellipse: '丸', arrow: '矢印', line: '線', text: '文字', callout: '吹き出し', badge: '番号' };
  var HAS_TEXT = { text: 1, callout: 1, badge: 1 };
  var COLOR_KEYS = { c: 1, f: 1, tc: 1 };
  var CHOICES = { head: ['end', 'both', 'none'], align: ['left', 'center', 'right'] };
  var OPACITY_KEYS = { so: 1, fo: 1 };
  var RED = '#e53935';

  // ==== Values ===========================================================

  function round1(v) { var r = Math.round(v * 10) / 10; return r === 0 ? 0 : r; }
  function round2(v) { var r = Math.round(v * 100) / 100; return r === 0 ? 0 : r; }
  function num(v) { return String(round1(v)); }

  /**
   * A colour as written when it is one of the plain forms (hex, a theme
   * variable, a colour word, rgb()/hsl() of numbers, "none"); else null.
   */
  function safeColor(value) {
    var v = String(value === null || value === undefined ? '' : value).trim();
    if (/^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(v)) return v;
    if (/^var\(--[a-z0-9-]+\)$/i.test(v)) return v;
    if (/^[a-z]{3,20}$/i.test(v)) return v;
    if (/^(?:rgba?|hsla?)\([0-9.,%\s\/+-]*\)$/i.test(v)) return v;
    return null;
  }

  /** Whether a fill or plate is set (neither empty nor "none"). */
  function painted(f) { return !!f && f !== 'none'; }

  /** The default shape of a type at a box (callers round and clamp what they pass). */
  function defaultShape(t, x, y, w, h) {
    switch (t) {
      case 'rect': return { t: t, x: x, y: y, w: w, h: h, r: 0, c: RED, sw: 4, f: 'none' };
      case 'ellipse': return { t: t, x: x, y: y, w: w, h: h, c: RED, sw: 4, f: 'none' };
      case 'arrow': return { t: t, x: x, y: y, x2: x + w, y2: y + h, c: RED, sw: 4, head: 'end' };
      case 'line': return { t: t, x: x, y: y, x2: x + w, y2: y + h, c: RED, sw: 4 };
      case 'text': return { t: t, x: x, y: y, w: Math.max(120, w), fs: 32, c: RED, align: 'left', text: '文字' };
      case 'callout': {
        var cw = Math.max(160, w), ch = Math.max(70, h);
        return { t: t, x: x, y: y, w: cw, h: ch, tx: round1(x + 0.3 * cw), ty: round1(y + ch + 46), fs: 26, c: RED,
          tc: '#212121', f: '#ffffff', sw: 4, text: '説明' };
      }
      case 'badge': return { t: t, x: x, y: y, r: 26, fs: 30, c: '#ffffff', f: RED, text: '1' };
      default: return null;
    }
  }

  /** A value read from an attribute made safe for its key, or undefined to keep the default. */
  function readValue(key, raw) {
    if (raw === null || raw === undefined) return undefined;
    if (COLOR_KEYS[key]) {
      if (raw === '') return '';
      var c = safeColor(raw);
      return c === null ? undefined : c;
    }
    if (CHOICES[key]) return CHOICES[key].indexOf(raw) >= 0 ? raw : undefined;
    var n = parseFloat(raw);
    if (!isFinite(n)) n = 0;
    return OPACITY_KEYS[key] ? round2(Math.max(0, Math.min(1, n))) : n;
  }

  /** The written form of a value of a key, or null when it is not written. */
  function writeValue(key, v) {
    if (v === undefined || v === null || v === '') return null;
    if (COLOR_KEYS[key]) return safeColor(v);
    if (CHOICES[key]) return CHOICES[key].indexOf(v) >= 0 ? v : null;
    var n = Number(v);
    if (!isFinite(n)) return null;
    return OPACITY_KEYS[key] ? String(round2(n)) : num(n);
  }

  // ==== Markup ===========================================================

  var esc = function (s) { return ZVX.esc(s); };

  /** ' name="value"' pairs from [name, value] rows; null values are left out. */
  function attrs(rows) {
    return rows.map(function (r) { return r[1] === null || r[1] === undefined ? '' : ' ' + r[0] + '="' + esc(r[1]) + '"'; }).join('');
  }
  function el(tag, rows, inner) { return '<' + tag + attrs(rows) + '>' + (inner || '') + '</' + tag + '>'; }

  /** An opacity attribute's value: only below 1 (values below 0 count as 0). */
  function opacity(v) {
    if (v === undefined || v === null || v === '') return null;
    var n = Number(v);
    if (!isFinite(n) || n >= 1) return null;
    return String(round2(Math.max(0, n)));
  }
  function colorOr(v, fallback) { return safeColor(v) || fallback; }

  /** The `text` element: one tspan per line, the first at dy 0. */
  function textEl(x, y, fs, fill, so, anchor, lines) {
    var spans = lines.map(function (ln, i) {
      return el('tspan', [['x', num(x)], ['dy', i ? num(LINE_H * fs) : '0'], ['data-wr', ln.wr ? '1' : null]], esc(ln.text === '' ? ' ' : ln.text));
    }).join('');
    return el('text', [['x', num(x)], ['y', num(y)], ['font-size', num(fs)], ['fill', fill], ['fill-opacity', opacity(so)],
      ['text-anchor', anchor]], spans);
  }

  function boxPaint(s) {
    return [['fill', painted(s.f) ? colorOr(s.f, 'none') : 'none'], ['fill-opacity', opacity(s.fo)],
      ['stroke', colorOr(s.c, RED)], ['stroke-width', num(s.sw || 0)], ['stroke-opacity', opacity(s.so)]];
  }

  /** Head length and half-width of an arrow of line width sw. */
  function headSize(sw) {
    var s = Math.max(1, Number(sw) || 0);
    return { s: s, L: Math.max(12, 4.2 * s), W: Math.max(6, 2.4 * s) };
  }

  function arrowInner(s) {
    var g = headSize(s.sw);
    var a = Math.atan2(s.y2 - s.y, s.x2 - s.x);
    var cos = Math.cos(a), sin = Math.sin(a);
    var head = s.t === 'arrow' ? (s.head || 'end') : 'none';
    var atEnd = head === 'end' || head === 'both', atStart = head === 'both';
    var x1 = s.x + (atStart ? g.L * cos : 0), y1 = s.y + (atStart ? g.L * sin : 0);
    var x2 = s.x2 - (atEnd ? g.L * cos : 0), y2 = s.y2 - (atEnd ? g.L * sin : 0);
    var c = colorOr(s.c, RED);
    var out = el('line', [['x1', num(x1)], ['y1', num(y1)], ['x2', num(x2)], ['y2', num(y2)], ['stroke', c],
      ['stroke-width', num(g.s)], ['stroke-opacity', opacity(s.so)], ['stroke-linecap', 'round']]);
    function tip(tx, ty, dc, ds) {
      var bx = tx - g.L * dc, by = ty - g.L * ds;
      var d = 'M' + num(tx) + ' ' + num(ty) + ' L' + num(bx + g.W * ds) + ' ' + num(by - g.W * dc) +
        ' L' + num(bx - g.W * ds) + ' ' + num(by + g.W * dc) + ' Z';
      return el('path', [['d', d], ['fill', c], ['fill-opacity', opacity(s.so)]]);
    }
    if (atEnd) out += tip(s.x2, s.y2, cos, sin);
    if (atStart) out += tip(s.x, s.y, -cos, -sin);
    return out;
  }

  function textInner(s) {
    var fs = s.fs || 32;
    var lines = kit.wrapLines(s.text, fs, s.w);
    var align = s.align || 'left';
    var anchor = align === 'center' ? 'middle' : align === 'right' ? 'end' : 'start';
    var ax = align === 'center' ? s.x + s.w / 2 : align === 'right' ? s.x + s.w : s.x;
    var out = '';
    if (painted(s.f) && safeColor(s.f)) {
      var p = 0.3 * fs;
      var hgt = Math.max(fs, lines.length * LINE_H * fs);
      out += el('rect', [['x', num(s.x - p)], ['y', num(s.y - fs - 0.6 * p)], ['width', num(s.w + 2 * p)],
        ['height', num(hgt + 1.2 * p)], ['rx', num(p)], ['fill', safeColor(s.f)], ['fill-opacity', opacity(s.fo)]]);
    }
    return out + textEl(ax, s.y, fs, colorOr(s.c, RED), s.so, anchor, lines);
  }

  /** The callout's box and tail as one outline, clockwise from the top-left corner. */
  function calloutPath(s) {
    var x = s.x, y = s.y, w = s.w, h = s.h, tx = s.tx, ty = s.ty;
    var rad = Math.max(0, Math.min(12, w / 4, h / 4));
    var dx = tx - (x + w / 2), dy = ty - (y + h / 2);
    var side = Math.abs(dx) * h > Math.abs(dy) * w ? (dx > 0 ? 'right' : 'left') : (dy < 0 ? 'top' : 'bottom');
    var bw = Math.max(14, 0.24 * Math.min(w, h));
    function root(at, lo, hi) {
      var a = lo + rad + bw / 2, b = hi - rad - bw / 2;
      return a > b ? (lo + hi) / 2 : Math.min(b, Math.max(a, at));
    }
    var pt = function (px, py) { return ' L' + num(px) + ' ' + num(py); };
    var arc = function (px, py) { return ' A' + num(rad) + ' ' + num(rad) + ' 0 0 1 ' + num(px) + ' ' + num(py); };
    var tipTo = pt(tx, ty);
    var u = root(tx, x, x + w), v = root(ty, y, y + h);
    var d = 'M' + num(x + rad) + ' ' + num(y);
    if (side === 'top') d += pt(u - bw / 2, y) + tipTo + pt(u + bw / 2, y);
    d += pt(x + w - rad, y) + arc(x + w, y + rad);
    if (side === 'right') d += pt(x + w, v - bw / 2) + tipTo + pt(x + w, v + bw / 2);
    d += pt(x + w, y + h - rad) + arc(x + w - rad, y + h);
    if (side === 'bottom') d += pt(u + bw / 2, y + h) + tipTo + pt(u - bw / 2, y + h);
    d += pt(x + rad, y + h) + arc(x, y + h - rad);
    if (side === 'left') d += pt(x, v + bw / 2) + tipTo + pt(x, v - bw / 2);
    return d + pt(x, y + rad) + arc(x + rad, y) + ' Z';
  }

  function calloutInner(s) {
    var fs = s.fs || 26;
    var pad = 0.6 * fs;
    var lines = kit.wrapLines(s.text, fs, Math.max(20, s.w - 2 * pad));
    var lh = LINE_H * fs;
    var y0 = s.y + s.h / 2 - (lines.length - 1) * lh / 2 + 0.35 * fs;
    var path = el('path', [['d', calloutPath(s)], ['fill', painted(s.f) ? colorOr(s.f, '#ffffff') : 'none'],
      ['fill-opacity', opacity(s.fo)], ['stroke', colorOr(s.c, RED)], ['stroke-width', num(s.sw || 0)], ['stroke-opacity', opacity(s.so)]]);
    return path + textEl(s.x + s.w / 2, y0, fs, colorOr(s.tc, '#212121'), s.so, 'middle', lines);
  }

  function badgeInner(s) {
    var fs = s.fs || 30;
    var line = String(s.text === undefined || s.text === null ? '' : s.text).replace(/\r\n|\r|\n/g, ' ');
    return el('circle', [['cx', num(s.x)], ['cy', num(s.y)], ['r', num(s.r || 0)], ['fill', colorOr(s.f, RED)],
      ['fill-opacity', opacity(s.fo)]]) + textEl(s.x, s.y + 0.35 * fs, fs, colorOr(s.c, '#ffffff'), s.so, 'middle', [{ text: line, wr: false }]);
  }

  function inner(s) {
    switch (s.t) {
      case 'rect':
        return el('rect', [['x', num(s.x)], ['y', num(s.y)], ['width', num(s.w)], ['height', num(s.h)],
          ['rx', Number(s.r) ? num(s.r) : null]].concat(boxPaint(s)));
      case 'ellipse':
        return el('ellipse', [['cx', num(s.x + s.w / 2)], ['cy', num(s.y + s.h / 2)], ['rx', num(s.w / 2)], ['ry', num(s.h / 2)]]
          .concat(boxPaint(s)));
      case 'arrow': case 'line': return arrowInner(s);
      case 'text': return textInner(s);
      case 'callout': return calloutInner(s);
      case 'badge': return badgeInner(s);
      default: return '';
    }
  }

  /** One shape's group: the data attributes in their order, then what they draw. */
  function shapeSvg(s) {
    var keys = KEYS[s && s.t];
    if (!keys) return '';
    var rows = [['data-draw', s.t]].concat(keys.map(function (k) { return ['data-' + k, writeValue(k, s[k])]; }));
    return el('g', rows, inner(s));
  }

  /** The svg element's start tag for a view box height. */
  function svgOpen(h) {
    return '<svg class="zvx-draw" xmlns="' + SVG_NS + '" viewBox="0 0 ' + VW + ' ' + num(h > 0 ? h : SOLO_H) + '" preserveAspectRatio="none">';
  }

  /**
   * The drawing's SVG text; the empty string for a model without shapes.
   * @param {{h: number, shapes: Array<Object>}} model
   */
  function genSvg(model) {
    var shapes = model && Array.isArray(model.shapes) ? model.shapes : [];
    if (!shapes.length) return '';
    return svgOpen(model.h) + shapes.map(shapeSvg).join('') + '</svg>';
  }

  /** An empty drawing that keeps its height (a stand-alone part left without shapes). */
  function emptySvg(h) { return svgOpen(h) + '</svg>'; }

  // ==== Reading back =====================================================

  function attr(node, name) { return node.getAttribute(name); }

  /** The text of a drawn text element: tspans joined, a newline before each that wrapping did not start. */
  function readText(g) {
    var t = g.querySelector('text');
    if (!t) return undefined;
    var spans = t.querySelectorAll('tspan');
    if (!spans.length) return t.textContent || '';
    var out = '';
    Array.prototype.forEach.call(spans, function (sp, i) {
      var wr = attr(sp, 'data-wr') === '1';
      var s = sp.textContent || '';
      // An empty line is drawn as one blank.
      if (!wr && s === ' ') s = '';
      out += (i && !wr ? '\n' : '') + s;
    });
    return out;
  }

  function readNumber(node, names, fallback) {
    for (var i = 0; i < names.length; i++) {
      var v = attr(node, names[i]);
      if (v !== null) { var n = parseFloat(v); return isFinite(n) ? n : 0; }
    }
    return fallback;
  }

  /** An old masking shape: a filled rectangle without outline that looks the same. */
  function readMask(node) {
    var x = readNumber(node, ['data-x', 'x'], 0), y = readNumber(node, ['data-y', 'y'], 0);
    var w = readNumber(node, ['data-w', 'width'], 100), h = readNumber(node, ['data-h', 'height'], 60);
    var fill = safeColor(attr(node, 'data-f') || attr(node, 'fill') || '') || '#212121';
    var s = defaultShape('rect', x, y, w, h);
    s.f = fill;
    s.c = fill;
    s.sw = 0;
    var fo = attr(node, 'data-fo') !== null ? attr(node, 'data-fo') : attr(node, 'fill-opacity');
    if (fo !== null) s.fo = readValue('fo', fo);
    return s;
  }

  function readShape(node) {
    var t = attr(node, 'data-draw');
    if (t === 'mask') return readMask(node);
    var keys = KEYS[t];
    if (!keys) return null;
    var read = {};
    keys.forEach(function (k) {
      var v = readValue(k, attr(node, 'data-' + k));
      if (v !== undefined) read[k] = v;
    });
    if (t === 'callout' && read.tc === undefined) {
      var te = node.querySelector('text');
      var tc = te && safeColor(attr(te, 'fill') || '');
      if (tc) read.tc = tc;
    }
    var s = defaultShape(t, num0(read.x, 0), num0(read.y, 0), num0(read.w, 100), num0(read.h, 60));
    Object.keys(read).forEach(function (k) { s[k] = read[k]; });
    if (HAS_TEXT[t]) {
      var text = readText(node);
      if (text !== undefined) s.text = text;
    }
    return s;
  }
  function num0(v, d) { return typeof v === 'number' ? v : d; }

  /**
   * The model of a drawing element.
   * @param {Element} svg
   * @returns {{h: number, shapes: Array<Object>}}
   */
  function parseSvg(svg) {
    var model = { h: SOLO_H, shapes: [] };
    if (!svg) return model;
    var vb = String(attr(svg, 'viewBox') || '').trim().split(/[\s,]+/);
    var h = parseFloat(vb[3]);
    if (isFinite(h) && h > 0) model.h = h;
    Array.prototype.forEach.call(svg.querySelectorAll('[data-draw]'), function (node) {
      var s = readShape(node);
      if (s) model.shapes.push(s);
    });
    return model;
  }

  /** The model of the first drawing in an HTML text (an empty model for none). */
  function parseFromHtml(html) {
    var tpl = document.createElement('template');
    tpl.innerHTML = String(html || '');
    return parseSvg(tpl.content.querySelector('svg.zvx-draw'));
  }

  /** The drawing of a figure: over its image (directly or inside its link), or stand-alone. */
  function svgOf(fig) {
    if (!fig || !fig.children) return null;
    var kids = Array.prototype.slice.call(fig.children);
    function inBox(parent) {
      var box = Array.prototype.find.call(parent.children, function (c) { return c.classList.contains('zvx-draw-box'); });
      return box ? Array.prototype.find.call(box.children, isDrawing) || null : null;
    }
    var found = inBox(fig);
    if (found) return found;
    var link = kids.find(function (c) { return c.localName === 'a'; });
    if (link) { found = inBox(link); if (found) return found; }
    return kids.find(isDrawing) || null;
  }
  function isDrawing(c) { return c.localName === 'svg' && c.classList.contains('zvx-draw'); }

  /** The view box height over an image of this natural size (0.62 of the width when unknown). */
  function heightFor(nw, nh) {
    if (!(nw > 0) || !(nh > 0)) return round1(VW * 0.62);
    return round1(VW * nh / nw);
  }

  kit.KEYS = KEYS;
  kit.LABELS = LABELS;
  kit.HAS_TEXT = HAS_TEXT;
  kit.SVG_NS = SVG_NS;
  kit.round1 = round1;
  kit.round2 = round2;
  kit.safeColor = safeColor;
  kit.painted = painted;
  kit.defaultShape = defaultShape;
  kit.shapeSvg = shapeSvg;
  kit.headSize = headSize;
  kit.emptySvg = emptySvg;
  kit.heightFor = heightFor;

  api.VW = VW;
  api.SOLO_H = SOLO_H;
  api.genSvg = genSvg;
  api.parseSvg = parseSvg;
  api.parseFromHtml = parseFromHtml;
  api.svgOf = svgOf;
})();
