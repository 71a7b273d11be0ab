// Background patterns made of CSS gradients only: the table of the layered
// block's pattern layer, also the pattern grounds of the custom design
// theme. The table is the one place that knows how a pattern is written;
// reading a value back (parse) runs the table's own generators, so a new or
// changed pattern needs no second description.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  function stripe(c, s) {
    var t = Math.max(1, Math.round(s / 3));
    return 'repeating-linear-gradient(45deg, ' + c + ' 0 ' + t + 'px, transparent ' + t + 'px, transparent ' + s + 'px)';
  }

  /** Pattern key to {label, css(colour, size in px)}, in menu order. ORDER PATTERNS */
  var PTN = {
    dots: { label: 'ドット', css: function (c, s) {
      return 'radial-gradient(circle at 1px 1px, ' + c + ' 1.5px, transparent 0) 0 0/' + s + 'px ' + s + 'px';
    } },
    grid: { label: '方眼', css: function (c, s) {
      return 'linear-gradient(' + c + ' 1px, transparent 0) 0 0/' + s + 'px ' + s + 'px, ' +
        'linear-gradient(90deg, ' + c + ' 1px, transparent 0) 0 0/' + s + 'px ' + s + 'px';
    } },
    stripe: { label: '斜線', css: stripe },
    checks: { label: '市松', css: function (c, s) {
      return 'repeating-conic-gradient(' + c + ' 0% 25%, transparent 0% 50%) 0 0/' + s + 'px ' + s + 'px';
    } },
    rings: { label: '同心円', css: function (c, s) {
      return 'repeating-radial-gradient(circle at 50% 50%, ' + c + ' 0 1px, transparent 1px ' + s + 'px)';
    } },
    blob: { label: 'ぼかし円', css: function (c) {
      return 'radial-gradient(closest-side at 22% 28%, ' + c + ', transparent), ' +
        'radial-gradient(closest-side at 78% 72%, ' + c + ', transparent)';
    } }
  };

  var PTN_DEFAULT = { key: 'dots', color: 'var(--accent-soft)', size: 16, base: '' };
  var SIZE_MIN = 4, SIZE_MAX = 200;
  var MARK = '\u0001';  // stands for the colour while a generator's output is turned into a matcher

  /** Rounded and clamped to 4..200 px; 16 when not a number. */
  function clampSize(v) {
    var n = Number(v);
    if (v === '' || v === null || v === undefined || !isFinite(n)) return PTN_DEFAULT.size;
    return Math.min(SIZE_MAX, Math.max(SIZE_MIN, Math.round(n)));
  }

  /** Trimmed, one ", " between pieces, one blank for every run of white space. */
  function normalize(text) {
    return String(text).trim().replace(/\s*,\s*/g, ', ').replace(/\s+/g, ' ');
  }

  function isPattern(value) { return /gradient\s*\(/i.test(String(value || '')); }

  /** The pattern's CSS, then ", " + base when given; empty for an unknown key. */
  function patternCss(p) {
    var o = p || {};
    if (!Object.prototype.hasOwnProperty.call(PTN, o.key)) return '';
    var css = PTN[o.key].css(o.color || PTN_DEFAULT.color, clampSize(o.size));
    return o.base ? css + ', ' + o.base : css;
  }

  /** The pieces of a value split at the commas outside parentheses, trimmed. */
  function splitTop(value) {
    var out = [], depth = 0, cur = '';
    for (var i = 0; i < value.length; i++) {
      var ch = value[i];
      if (ch === '(') depth++;
      else if (ch === ')') depth = Math.max(0, depth - 1);
      if (ch === ',' && depth === 0) { out.push(cur.trim()); cur = ''; continue; }
      cur += ch;
    }
    out.push(cur.trim());
    return out;
  }

  function escapeRe(s) { return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); }

  var matchers = {};  // "key size" to RegExp, built on first use

  /** The exact-match expression of one generator output: a lazy capture for the first colour, back-references after. */
  function matcherOf(key, size) {
    var id = key + ' ' + size;
    if (matchers[id]) return matchers[id];
    var parts = normalize(PTN[key].css(MARK, size)).split(MARK);
    var src = '^' + escapeRe(parts[0]);
    for (var i = 1; i < parts.length; i++) src += (i === 1 ? '(.+?)' : '\\1') + escapeRe(parts[i]);
    matchers[id] = new RegExp(src + '$');
    return matchers[id];
  }

  /** {key, color, size} of a normalised text made by the table, or null. */
  function matchTable(text) {
    var keys = Object.keys(PTN);
    for (var k = 0; k < keys.length; k++) {
      var key = keys[k];
      var sizeFree;
      try { sizeFree = PTN[key].css(MARK, 4) === PTN[key].css(MARK, 5); } catch (e) { continue; }
      for (var s = SIZE_MIN; s <= SIZE_MAX; s++) {
        var re;
        try { re = matcherOf(key, s); } catch (e) { break; }
        var m = re.exec(text);
        if (m) return { key: key, color: (m[1] || '').trim(), size: sizeFree ? PTN_DEFAULT.size : s };
        if (sizeFree) break;
      }
    }
    return null;
  }

  /**
   * {key, color, size, base} of a pattern value, or null when it is none or
   * was written by hand. The longest head of pieces that the table made
   * wins; what follows is the ground.
   */
  function parsePattern(value) {
    if (!isPattern(value)) return null;
    var pieces = splitTop(String(value));
    for (var cut = pieces.length; cut >= 1; cut--) {
      var hit = matchTable(normalize(pieces.slice(0, cut).join(', ')));
      if (hit) {
        hit.base = pieces.slice(cut).join(', ');
        return hit;
      }
    }
    return null;
  }

  ZVX.layerPatterns = {
    PTN: PTN,
    PTN_DEFAULT: PTN_DEFAULT,
    clampSize: clampSize,
    isPattern: isPattern,
    patternCss: patternCss,
    parsePattern: parsePattern
  };
})();
