// Illustration cells (ZVX.illustCell): one or more icons of the icon store
// stacked on a square board, each layer rotated, mirrored, shifted and
// scaled on its own, or a free-text layer. The layer markup written here
// and read back is shared by every editor that places icons.
//
// Layers are read from documents: every value is checked against its set
// or range when read, and escaped when written.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var BOARD = 141.73;
  var BOARD_VB = '0 0 141.73 141.73';
  var FT_ID = 'svg_フリーテキスト';
  var FT_TEXT = 'A0001';
  var FT_SIZE = 36;
  var FT_X = 21.2275;
  var FT_CY = 83.166;

  var ROT_OPTS = [
    { value: '', label: '回転なし' },
    { value: 'rotate90', label: '右90°(rotate90)' },
    { value: 'rotate180', label: '180°(rotate180)' },
    { value: 'rotate270', label: '左90°(rotate270)' },
    { value: 'reverseX', label: '左右反転(reverseX)' },
    { value: 'reverseY', label: '上下反転(reverseY)' },
    { value: 'reverseXY', label: '上下左右(reverseXY)' }
  ];
  var ROT_TRANSFORM = {
    rotate90: 'rotate(90deg)', rotate180: 'rotate(180deg)', rotate270: 'rotate(270deg)',
    reverseX: 'scaleX(-1)', reverseY: 'scaleY(-1)', reverseXY: 'scale(-1,-1)'
  };
  var ROT_CLASSES = ['rotate90', 'rotate180', 'rotate270', 'reverseX', 'reverseY', 'reverseXY'];
  var RULE_SIZES = { rule: [100, 100], ruleH50: [100, 50], ruleW50: [50, 100], ruleWH50: [50, 50] };

  function esc(s) {
    return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }
  function round3(v) { return Math.round(v * 1000) / 1000; }
  function int(v, dflt) { var n = Math.round(Number(v)); return isFinite(n) ? n : dflt; }
  function validRot(r) { return Object.prototype.hasOwnProperty.call(ROT_TRANSFORM, r) ? r : ''; }
  // An icon id goes into an attribute and a fragment reference: only ids of
  // the store's form are kept.
  function validId(id) { return typeof id === 'string' && /^svg_[^\s"'<>&#]+$/.test(id) ? id : ''; }

  function clampScale(v) {
    var n = Math.round(Number(v));
    if (!isFinite(n) || v === null || v === '' || v === undefined) n = 100;
    return Math.min(400, Math.max(10, n));
  }

  function ftSize(v) {
    var n = Math.round(Number(v));
    return isFinite(n) && n >= 4 && n <= 200 ? n : FT_SIZE;
  }

  function isFT(layer) { return !!layer && layer.iconId === FT_ID; }

  function newLayer(iconId) {
    var l = { iconId: String(iconId || ''), rotClass: '', offX: 0, offY: 0, scale: 100 };
    if (l.iconId === FT_ID) { l.text = FT_TEXT; l.fontSize = FT_SIZE; }
    return l;
  }

  /** A layer with exactly the layer members, each checked. */
  function cleanLayer(src) {
    var l = newLayer(validId(src && src.iconId));
    l.rotClass = validRot(src.rotClass);
    l.offX = int(src.offX, 0);
    l.offY = int(src.offY, 0);
    l.scale = clampScale(src.scale);
    if (isFT(l)) {
      l.text = typeof src.text === 'string' ? src.text : FT_TEXT;
      l.fontSize = ftSize(src.fontSize);
      if (src.bold === true) l.bold = true;
      if (typeof src.color === 'string' && src.color.trim() !== '') l.color = src.color;
    }
    return l;
  }

  function detectRule(id) {
    id = String(id || '');
    if (id.indexOf('WH50') >= 0) return 'ruleWH50';
    if (id.indexOf('H50') >= 0) return 'ruleH50';
    if (id.indexOf('W50') >= 0) return 'ruleW50';
    if (id.indexOf('svg_罫線') === 0 || /^svg_矢印[↑→↓←]$/.test(id)) return 'rule';
    return null;
  }

  function nameHtml(text) {
    return String(text === undefined || text === null ? '' : text).split(/\r\n|\r|\n/).map(esc).join('<br />');
  }

  function offsetStyle(offX, offY, mode, scale, rotClass) {
    var css = '';
    if (mode === 'overlayBase') css += 'position:relative;';
    else if (mode === 'overlayTop') css += 'position:absolute;left:0;top:0;';
    if (int(offX, 0) || int(offY, 0)) css += 'overflow:visible;';
    var s = clampScale(scale);
    if (scale !== undefined && scale !== null && s !== 100) {
      var rot = ROT_TRANSFORM[validRot(rotClass)];
      css += 'transform:' + (rot ? rot + ' ' : '') + 'scale(' + s / 100 + ');';
    }
    return css ? ' style="' + css + '"' : '';
  }

  function textMarkup(layer) {
    var size = ftSize(layer.fontSize);
    var lines = String(typeof layer.text === 'string' ? layer.text : FT_TEXT).split(/\r\n|\r|\n/);
    var lh = round3(size * 1.2);
    var y0 = round3(FT_CY - (lines.length - 1) * lh / 2);
    var open = '<text x="' + FT_X + '" y="' + y0 + '" font-size="' + size + '"' + (layer.bold ? ' font-weight="bold"' : '') +
      ' fill="' + esc(layer.color || 'currentColor') + '">';
    if (lines.length === 1) return open + esc(lines[0]) + '</text>';
    return open + lines.map(function (t, i) {
      return '<tspan x="' + FT_X + '" y="' + round3(y0 + i * lh) + '">' + esc(t) + '</tspan>';
    }).join('') + '</text>';
  }

  function innerMarkup(iconId, offX, offY, layer, w, h) {
    var inner = iconId === FT_ID ? textMarkup(layer || newLayer(FT_ID)) : '<use xlink:href="#' + esc(validId(iconId)) + '" />';
    var dx = int(offX, 0), dy = int(offY, 0);
    if (!dx && !dy) return inner;
    return '<g transform="translate(' + round3(dx * w / BOARD) + ' ' + round3(dy * h / BOARD) + ')">' + inner + '</g>';
  }

  var SVG_HEAD = '<svg version="1.1" xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" x="0px" y="0px" ' +
    'width="100%" height="100%" ';

  function svgTag(iconId, rotClass, offX, offY, mode, scale, layer) {
    var rot = validRot(rotClass);
    return SVG_HEAD + 'viewbox="' + BOARD_VB + '" enable-background="new ' + BOARD_VB + '" xml:space="preserve"' +
      (rot ? ' class="' + rot + '"' : '') + offsetStyle(offX, offY, mode, scale, rot) + '>\n  ' +
      innerMarkup(iconId, offX, offY, layer, BOARD, BOARD) + '\n</svg>';
  }

  function numAttr(el, name) { return el.getAttribute(name) || el.getAttribute(name.toLowerCase()); }

  function viewBoxSize(svg) {
    var n = String(numAttr(svg, 'viewBox') || '').trim().split(/[\s,]+/).map(Number);
    return n.length === 4 && n[2] > 0 && n[3] > 0 ? [n[2], n[3]] : [BOARD, BOARD];
  }

  function inlinePx(style, names) {
    for (var i = 0; i < names.length; i++) {
      var m = new RegExp('(?:^|;)\\s*' + names[i] + '\\s*:\\s*(-?[\\d.]+)(%?)', 'i').exec(style);
      if (!m) continue;
      var v = m[2] ? Math.round(parseFloat(m[1]) * BOARD / 100) : Math.round(parseFloat(m[1]));
      if (v) return v;
    }
    return 0;
  }

  /** A layer read from an svg element (rule layers take their own board for offsets). */
  function svgLayerFrom(svg, isRule) {
    var use = svg.querySelector('use');
    var text = use ? null : svg.querySelector('text');
    var id = use ? String(use.getAttribute('xlink:href') || use.getAttribute('href') || '').replace(/^#/, '') : text ? FT_ID : '';
    var layer = newLayer(validId(id));
    var cls = (svg.getAttribute('class') || '').split(/\s+/);
    ROT_CLASSES.forEach(function (c) { if (cls.indexOf(c) >= 0) layer.rotClass = c; });
    var style = svg.getAttribute('style') || '';
    var sm = /scale\(\s*(-?[\d.]+)/.exec(style);
    if (sm) layer.scale = clampScale(100 * parseFloat(sm[1]));
    var g = null;
    for (var c = svg.firstElementChild; c; c = c.nextElementSibling) if (c.localName === 'g') { g = c; break; }
    var tm = g ? /translate\(\s*(-?[\d.]+)[\s,]+(-?[\d.]+)/.exec(g.getAttribute('transform') || '') : null;
    if (tm) {
      var base = isRule || svg.getAttribute('data-off') === 'vb' ? viewBoxSize(svg) : [BOARD, BOARD];
      layer.offX = Math.round(parseFloat(tm[1]) * BOARD / base[0]) || 0;
      layer.offY = Math.round(parseFloat(tm[2]) * BOARD / base[1]) || 0;
    } else {
      layer.offX = inlinePx(style, ['left', 'margin-left']);
      layer.offY = inlinePx(style, ['top', 'margin-top']);
    }
    if (text) {
      var spans = text.querySelectorAll('tspan');
      layer.text = spans.length ? Array.prototype.map.call(spans, function (s) { return s.textContent; }).join('\n') : text.textContent;
      layer.fontSize = ftSize(text.getAttribute('font-size'));
      var fw = String(text.getAttribute('font-weight') || '').trim().toLowerCase();
      if (fw === 'bold' || fw === 'bolder' || Number(fw) >= 600) layer.bold = true;
      var fill = String(text.getAttribute('fill') || '').trim();
      if (fill && fill.toLowerCase() !== 'currentcolor') layer.color = fill;
    }
    return layer;
  }

  function areaHtml(cell) {
    var layers = cell && Array.isArray(cell.layers) ? cell.layers.map(cleanLayer).filter(function (l) { return l.iconId; }) : [];
    if (!layers.length) return cell && typeof cell.raw === 'string' ? cell.raw : '';
    if (layers.length === 1) {
      var l = layers[0];
      return '<span class="illustArea">' + svgTag(l.iconId, l.rotClass, l.offX, l.offY, 'single', l.scale, l) + '</span>';
    }
    return '<span class="illustArea overlayillust">' + layers.map(function (x, i) {
      return svgTag(x.iconId, x.rotClass, x.offX, x.offY, i ? 'overlayTop' : 'overlayBase', x.scale, x);
    }).join('') + '</span>';
  }

  function parseArea(area) {
    if (!area) return { layers: [], raw: '' };
    var layers = Array.prototype.filter.call(area.querySelectorAll('svg'), function (svg) {
      return !!svg.querySelector('use, text');
    }).map(function (svg) { return svgLayerFrom(svg, false); }).filter(function (l) { return l.iconId; });
    return layers.length ? { layers: layers, raw: '' } : { layers: [], raw: String(area.innerHTML).trim() };
  }

  function blankCell() { return { kind: 'illust', ruleClass: 'rule', text: '', layers: [] }; }

  /** Any value as a list cell of the current form (older one- and two-icon cells become layers). */
  function normCell(c) {
    if (!c || typeof c !== 'object' || Array.isArray(c)) return blankCell();
    var layers;
    if (Array.isArray(c.layers)) {
      layers = c.layers.filter(function (l) { return l && validId(l.iconId); }).map(cleanLayer);
    } else {
      layers = [];
      ['', '2'].forEach(function (k) {
        if (!validId(c['iconId' + k])) return;
        layers.push(cleanLayer({ iconId: c['iconId' + k], rotClass: c['rotClass' + k], offX: c['offX' + k],
          offY: c['offY' + k], scale: c['scale' + k] }));
      });
    }
    return {
      kind: c.kind === 'rule' ? 'rule' : 'illust',
      ruleClass: Object.prototype.hasOwnProperty.call(RULE_SIZES, c.ruleClass) ? c.ruleClass : 'rule',
      text: typeof c.text === 'string' ? c.text : '',
      layers: layers
    };
  }

  function canTrim(cell) {
    var layers = cell && Array.isArray(cell.layers) ? cell.layers : [];
    return layers.length > 0 && layers.every(function (l) { return !validRot(l.rotClass); });
  }

  // ==== Free-text fields =================================================

  var HEX6 = /^#[0-9a-fA-F]{6}$/;

  /** The free-text fields of layer i (empty for an icon layer); actions carry the layer index. */
  function ftFieldsHtml(layer, i, extraStyle) {
    if (!isFT(layer)) return '';
    var st = extraStyle ? ' style="' + esc(extraStyle) + '"' : '';
    var size = ftSize(layer.fontSize);
    var color = typeof layer.color === 'string' ? layer.color : '';
    var btn = function (d) {
      return '<button type="button" class="zvx-tb-btn" data-act="LFS' + i + '" data-d="' + d + '">' + (d > 0 ? '+' + d : '−' + -d) + '</button>';
    };
    return '<div class="il-ft"' + st + '>' +
      '<div class="app-field"><label>テキスト（SVG内・Enterで改行）</label><textarea rows="2" data-act="LTX' + i + '" ' +
      'placeholder="表示する文字（例: A0001／Enterで改行）">' + esc(typeof layer.text === 'string' ? layer.text : FT_TEXT) + '</textarea></div>' +
      '<div class="app-field"><label>フォントサイズ <span class="il-note">（フォントは文書に従う）</span></label><div class="il-steps">' +
      btn(-4) + btn(-1) + btn(1) + btn(4) +
      '<input type="number" min="4" max="200" step="1" data-act="LFS' + i + '-set" value="' + size + '"> px</div></div>' +
      '<div class="app-field"><label><input type="checkbox" data-act="LBOLD' + i + '"' + (layer.bold ? ' checked' : '') + '> 太字（ボールド）</label></div>' +
      '<div class="app-field"><label>文字色</label><div class="il-steps"><input type="color" data-act="LCOL' + i + '" value="' +
      (HEX6.test(color) ? esc(color) : '#333333') + '"> <span class="il-note">' + (color ? esc(color) : '未指定＝文書の文字色に従う') + '</span>' +
      (color ? ' <button type="button" class="zvx-tb-btn" data-act="LCOLDEF' + i + '">既定に戻す</button>' : '') + '</div></div>' +
      '</div>';
  }

  /**
   * Applies a free-text field's action to its layer: "render" when the
   * fields must be rebuilt, "live" when only the drawing changes (typing),
   * "" when the action is not a free-text action of a free-text layer.
   */
  function ftApply(act, el, layers, type) {
    var m = /^(LTX|LFS|LBOLD|LCOLDEF|LCOL)(\d+)(-set)?$/.exec(String(act || ''));
    if (!m || !Array.isArray(layers)) return '';
    var layer = layers[Number(m[2])];
    if (!isFT(layer)) return '';
    var kind = m[1], set = !!m[3];
    if (type === 'click') {
      if (kind === 'LFS' && !set) {
        layer.fontSize = ftSize(ftSize(layer.fontSize) + Number(el.getAttribute('data-d') || 0));
        return 'render';
      }
      if (kind === 'LCOLDEF') { delete layer.color; return 'render'; }
      return '';
    }
    if (kind === 'LTX' && (type === 'input' || type === 'change')) { layer.text = String(el.value); return 'live'; }
    if (type !== 'change') return '';
    if (kind === 'LFS' && set) { layer.fontSize = ftSize(el.value); return 'render'; }
    if (kind === 'LBOLD') { if (el.checked) layer.bold = true; else delete layer.bold; return 'render'; }
    if (kind === 'LCOL') { if (String(el.value).trim()) layer.color = String(el.value); return 'render'; }
    return '';
  }

  // ==== Flattening ========================================================

  var CENTRE = 70.865;
  var FLAT_ROT = { rotate90: 'rotate(90)', rotate180: 'rotate(180)', rotate270: 'rotate(270)',
    reverseX: 'scale(-1 1)', reverseY: 'scale(1 -1)', reverseXY: 'scale(-1 -1)' };

  function round2(v) { return Math.round(v * 100) / 100; }

  function inertSvg(html) {
    var tpl = document.createElement('template');
    tpl.innerHTML = html;
    return tpl.content.querySelector('svg');
  }

  /** An icon's viewBox and content with its ids given the layer's prefix. */
  function prefixedIcon(id, prefix) {
    var store = ZVX.icons;
    var src = store && Object.prototype.hasOwnProperty.call(store.src, id) ? store.src[id] : null;
    var svg = src ? inertSvg(src) : null;
    if (!svg) return null;
    var map = {};
    svg.querySelectorAll('[id]').forEach(function (el) {
      var old = el.getAttribute('id');
      map[old] = prefix + old;
      el.setAttribute('id', prefix + old);
    });
    svg.querySelectorAll('*').forEach(function (el) {
      Array.prototype.slice.call(el.attributes).forEach(function (a) {
        var v = a.value;
        var nv = v.replace(/url\(\s*(['"]?)#([^)'"\s]+)\1\s*\)/g, function (all, q, ref) {
          return map[ref] ? 'url(#' + map[ref] + ')' : all;
        });
        if ((a.name === 'href' || a.name === 'xlink:href') && v.charAt(0) === '#' && map[v.slice(1)]) nv = '#' + map[v.slice(1)];
        if (nv !== v) el.setAttribute(a.name, nv);
      });
    });
    return { viewBox: svg.getAttribute('viewBox') || BOARD_VB, inner: svg.innerHTML };
  }

  function flatTransform(l) {
    var steps = [];
    var rot = FLAT_ROT[validRot(l.rotClass)];
    var s = clampScale(l.scale) / 100;
    if (rot || s !== 1) {
      steps.push('translate(' + CENTRE + ' ' + CENTRE + ')');
      if (rot) steps.push(rot);
      if (s !== 1) steps.push('scale(' + s + ')');
      steps.push('translate(-' + CENTRE + ' -' + CENTRE + ')');
    }
    if (int(l.offX, 0) || int(l.offY, 0)) steps.push('translate(' + round2(int(l.offX, 0)) + ' ' + round2(int(l.offY, 0)) + ')');
    return steps.join(' ');
  }

  /** The cell as one self-contained svg element on the board (icons the store lacks are left out). */
  function cellToFlatSvg(cell) {
    var layers = cell && Array.isArray(cell.layers) ? cell.layers.map(cleanLayer).filter(function (l) { return l.iconId; }) : [];
    var groups = layers.map(function (l, i) {
      var body;
      if (isFT(l)) body = { viewBox: BOARD_VB, inner: textMarkup(l) };
      else body = prefixedIcon(l.iconId, 'l' + i + '_');
      if (!body) return '';
      var t = flatTransform(l);
      return '<g' + (t ? ' transform="' + t + '"' : '') + '><svg x="0" y="0" width="141.73" height="141.73" ' +
        'preserveAspectRatio="xMidYMid meet" viewBox="' + esc(body.viewBox) + '">' + body.inner + '</svg></g>';
    });
    return document.importNode(inertSvg('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" ' +
      'viewBox="' + BOARD_VB + '">' + groups.join('') + '</svg>'), true);
  }

  /** The box on the board of what the cell's layers draw, without their offsets and scaling; null when nothing is drawn. */
  function contentBox(cell) {
    var bare = { layers: (cell && Array.isArray(cell.layers) ? cell.layers : []).map(function (l) {
      return Object.assign({}, l, { offX: 0, offY: 0, scale: 100 });
    }) };
    var host = document.createElement('div');
    host.style.cssText = 'position:absolute;left:-99999px;top:0;width:400px;height:400px;';
    try {
      var svg = cellToFlatSvg(bare);
      svg.setAttribute('width', '400');
      svg.setAttribute('height', '400');
      host.appendChild(svg);
      document.body.appendChild(host);
      var b = ZVX.svgContentBox ? ZVX.svgContentBox(svg) : null;
      if (b && b.w > 0 && b.h > 0) return { x: b.x, y: b.y, w: b.w, h: b.h };
      var bb = svg.getBBox();
      return bb.width > 0 && bb.height > 0 ? { x: bb.x, y: bb.y, w: bb.width, h: bb.height } : null;
    } catch (e) {
      return null;
    } finally {
      if (host.parentNode) host.parentNode.removeChild(host);
    }
  }

  /** The inner markup of a layer on a board of w × h (offsets converted to it). */
  function layerInner(layer, w, h) { return innerMarkup(layer.iconId, layer.offX, layer.offY, layer, w, h); }

  ZVX.illustCell = {
    ROT_OPTS: ROT_OPTS, RULE_SIZES: RULE_SIZES, FT_ID: FT_ID, newLayer: newLayer, clampScale: clampScale, isFT: isFT,
    detectRule: detectRule, nameHtml: nameHtml, offsetStyle: offsetStyle, svgTag: svgTag, svgLayerFrom: svgLayerFrom,
    innerMarkup: layerInner, areaHtml: areaHtml, parseArea: parseArea, blankCell: blankCell, normCell: normCell, canTrim: canTrim,
    cleanLayer: cleanLayer, ftFieldsHtml: ftFieldsHtml, ftApply: ftApply, cellToFlatSvg: cellToFlatSvg, contentBox: contentBox
  };
})();
