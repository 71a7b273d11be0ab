// Colour theme generator: from two or three colours chosen by the user to a
// complete set of colour tokens whose text and rule colours meet fixed
// contrast targets (WCAG relative luminance and contrast ratio) against the
// surfaces they sit on, on white or on dark paper. Also: the contrast check
// of any token set, its CSS block for the body class tc-custom, its
// fingerprint, and the repair of older saved sets that lack later tokens.
//
// Invariants:
//  - Pure: no page element, setting or file is read or written, so the
//    module also runs where there is no window (the tests load it in node).
//  - Channels stay unrounded floating-point numbers 0..255 through every
//    step; only hex() rounds. Rounding early would move contrasts across
//    their targets.
//  - Every search is bounded (600 steps per fit, 24 bisections, 60 band
//    rounds, 13 soft steps, 30 muted and 15 subtitle candidates): the editor
//    runs generate, check and buildCss on every keystroke.
(function (root) {
  'use strict';
  var ZVX = (root.ZVX = root.ZVX || {});

  /* {==================================================================
     Token names
     =================================================================== */

  var CORE_TOKENS = [
    '--bg', '--surface', '--surface-2', '--ink', '--muted', '--line', '--accent', '--accent-ink', '--accent-soft',
    '--on-accent', '--accent-fill', '--on-accent-fill', '--header-bg', '--header-ink', '--header-sub',
    '--table-head-bg', '--table-head-ink', '--table-stripe', '--table-head-line', '--tone-acc'
  ];
  /** Fixed values of dark paper: the same as the style library's two built-in dark themes. ORDER CHARTS */
  var DARK_TOKENS = [
    ['--chart-1', '#3987e5'], ['--chart-2', '#d95926'], ['--chart-3', '#199e70'], ['--chart-4', '#c98500'],
    ['--chart-5', '#d55181'], ['--chart-6', '#008300'], ['--chart-7', '#9085e9'], ['--chart-8', '#e66767'],
    ['--co-info-bg', '#2b303a'], ['--co-info-ink', '#c9cfd9'], ['--co-info-bar', '#4b5361'],
    ['--co-note-bg', '#343a45'], ['--co-note-ink', '#d5dbe4'], ['--co-note-bar', '#5b6472'],
    ['--cal-sun', '#f08a80'], ['--cal-sat', '#8ab6e8']
  ];
  var DARK_NAMES = DARK_TOKENS.map(function (t) { return t[0]; });
  /** Set only by the editor dialog, never by generate. */
  var CALLOUT_TOKENS = [
    '--co-info-fg', '--co-info-title', '--co-info-bd', '--co-info-accent',
    '--co-note-fg', '--co-note-title', '--co-note-bd', '--co-note-accent',
    '--co-warn-bg', '--co-warn-ink', '--co-warn-title', '--co-warn-bd', '--co-warn-accent'
  ];
  var TOKEN_ORDER = CORE_TOKENS.concat(DARK_NAMES, CALLOUT_TOKENS);
  /** A theme without these is complete (the dark tokens are optional for light themes only). */
  var OPTIONAL_KEYS = ['--table-head-line', '--tone-acc'].concat(CALLOUT_TOKENS);

  var DEFAULT_ACCENT = '#3a6ea5';
  var BAND_MODES = ['deep', 'accent', 'soft'];

  /* }================================================================== */

  /* {==================================================================
     Colour arithmetic
     =================================================================== */

  var WHITE = { r: 255, g: 255, b: 255 };

  /** "#rgb" or "#rrggbb" (the "#" optional, any case, trimmed) to a colour; anything else null. */
  function hx(text) {
    if (typeof text !== 'string') return null;
    var m = /^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.exec(text.trim());
    if (!m) return null;
    var h = m[1];
    if (h.length === 3) h = h[0] + h[0] + h[1] + h[1] + h[2] + h[2];
    return { r: parseInt(h.slice(0, 2), 16), g: parseInt(h.slice(2, 4), 16), b: parseInt(h.slice(4, 6), 16) };
  }

  function channelHex(v) {
    var n = Math.min(255, Math.max(0, Math.floor(v + 0.5)));
    return (n < 16 ? '0' : '') + n.toString(16);
  }

  /** "#rrggbb" in lower case; channels rounded (halves up) and clamped. */
  function hex(c) { return '#' + channelHex(c.r) + channelHex(c.g) + channelHex(c.b); }

  function linear(v) {
    var s = v / 255;
    // 0.03928, the threshold of the WCAG 2 text (not the 0.04045 of sRGB).
    return s <= 0.03928 ? s / 12.92 : Math.pow((s + 0.055) / 1.055, 2.4);
  }

  /** Relative luminance 0..1. */
  function lum(c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

  /** Contrast ratio 1..21. */
  function cr(a, b) {
    var la = lum(a), lb = lum(b);
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
  }

  /** a·(1 − t) + b·t per encoded channel, unrounded. */
  function mix(a, b, t) {
    return { r: a.r * (1 - t) + b.r * t, g: a.g * (1 - t) + b.g * t, b: a.b * (1 - t) + b.b * t };
  }

  function toHsl(c) {
    var r = c.r / 255, g = c.g / 255, b = c.b / 255;
    var max = Math.max(r, g, b), min = Math.min(r, g, b);
    var l = (max + min) / 2, h = 0, s = 0;
    var d = max - min;
    if (d !== 0) {
      s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
      if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
      else if (max === g) h = (b - r) / d + 2;
      else h = (r - g) / d + 4;
      h /= 6;
    }
    return { h: h, s: s, l: l };
  }

  function hueChannel(p, q, t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1 / 6) return p + (q - p) * 6 * t;
    if (t < 1 / 2) return q;
    if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
    return p;
  }

  function fromHsl(hsl) {
    var h = hsl.h - Math.floor(hsl.h);
    var s = Math.min(1, Math.max(0, hsl.s));
    var l = Math.min(1, Math.max(0, hsl.l));
    if (s === 0) return { r: l * 255, g: l * 255, b: l * 255 };
    var q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    var p = 2 * l - q;
    return { r: hueChannel(p, q, h + 1 / 3) * 255, g: hueChannel(p, q, h) * 255, b: hueChannel(p, q, h - 1 / 3) * 255 };
  }

  /** Saturation and lightness multiplied by f.s and f.l (a missing factor is 1). */
  function hslScale(c, f) {
    var hsl = toHsl(c);
    hsl.s *= f.s === undefined ? 1 : f.s;
    hsl.l *= f.l === undefined ? 1 : f.l;
    return fromHsl(hsl);
  }

  /** Darker in 2 % lightness steps until the contrast with base reaches target. */
  function darkenTo(c, base, target) {
    var hsl = toHsl(c), cur = c;
    for (var n = 0; cr(cur, base) < target && hsl.l > 0.004 && n < 600; n++) {
      hsl.l *= 0.98;
      cur = fromHsl(hsl);
    }
    return cur;
  }

  /** The mirror of darkenTo; the added 0.004 moves pure black. */
  function lightenTo(c, base, target) {
    var hsl = toHsl(c), cur = c;
    for (var n = 0; cr(cur, base) < target && hsl.l < 0.999 && n < 600; n++) {
      hsl.l = Math.min(1, hsl.l * 1.02 + 0.004);
      cur = fromHsl(hsl);
    }
    return cur;
  }

  /* }================================================================== */

  /* {==================================================================
     Generation
     =================================================================== */

  function bandMode(value, auto, fallback) {
    if (BAND_MODES.indexOf(value) >= 0) return value;
    return value === 'auto' ? auto : fallback;
  }

  /** A new token set from ColorThemeInputs (every field may be missing). */
  function generate(inputs) {
    var inp = inputs || {};
    var A = hx(inp.accent) || hx(DEFAULT_ACCENT);
    var dark = inp.mode === 'dark';
    var base = toHsl(A);
    var H = base.h, S = base.s;
    var fit = dark ? lightenTo : darkenTo;

    // Dark surfaces are matched by relative luminance, not by HSL lightness,
    // so the fixed dark chart colours keep their contrast whatever the hue.
    function paperAt(L) {
      var s = Math.min(0.35 * S, 0.22), lo = 0, hi = 0.5;
      for (var i = 0; i < 24; i++) {
        var mid = (lo + hi) / 2;
        if (lum(fromHsl({ h: H, s: s, l: mid })) < L) lo = mid; else hi = mid;
      }
      return fromHsl({ h: H, s: s, l: (lo + hi) / 2 });
    }

    var surface = dark ? paperAt(0.0150) : WHITE;
    var givenInk = hx(inp.ink);
    var ink = givenInk ? fit(givenInk, surface, 4.6)
      : dark ? fromHsl({ h: H, s: Math.min(0.25 * S, 0.18), l: 0.92 })
        : fromHsl({ h: H, s: Math.min(0.35 * S, 0.28), l: 0.19 });
    var surface2 = dark ? paperAt(0.0234) : mix(A, surface, 0.96);
    var stripe = dark ? paperAt(0.0185) : mix(A, surface, 0.95);
    var bg;
    if (dark) {
      bg = paperAt(0.0068);
    } else {
      var bgHsl = toHsl(mix(A, surface, 0.92));
      bgHsl.s *= 0.55;
      bgHsl.l = Math.min(bgHsl.l, 0.955);
      bg = fromHsl(bgHsl);
    }
    // Measured on surface-2, the surface closest in brightness to the text,
    // so it holds on the plain paper too.
    var accentInk = fit(hslScale(A, { l: dark ? 1.3 : 0.78 }), surface2, 4.6);

    // Candidates are counted, never summed: 0.90 + 13 × 0.005 must reach
    // 0.965 exactly (the same for muted and the band subtitle below).
    var soft = mix(A, surface, 0.90);
    for (var k = 1; cr(accentInk, soft) < 4.6 && k <= 13; k++) soft = mix(A, surface, 0.90 + k * 0.005);

    var muted = ink;
    for (var m = 0; m < 30; m++) {
      var mc = mix(ink, surface, 0.60 - m * 0.02);
      if (cr(mc, surface) >= 4.9) { muted = mc; break; }
    }
    var line = fit(mix(mix(ink, A, 0.5), surface, 0.88), surface, 1.3);
    var deep = hx(inp.deep) || hslScale(A, { l: 0.62, s: 0.95 });

    var auto = dark ? 'deep' : (cr(WHITE, A) >= 3.2 ? 'deep' : 'accent');
    var band = BAND_MODES.indexOf(inp.band) >= 0 ? inp.band : auto;
    var headMode = bandMode(inp.tableHead, auto, 'soft');

    var from, to;
    if (band === 'deep') {
      // White here stands for white text, also on dark paper.
      from = deep; to = darkenTo(A, WHITE, 3.4);
    } else if (band === 'soft') {
      var ms = mix(A, deep, 0.30);
      from = mix(ms, surface, 0.72); to = mix(ms, surface, 0.52);
    } else {
      from = mix(A, deep, 0.30); to = A;
    }
    var darkText = dark ? surface : ink;

    function faceInk(f, t, min) {
      var bright = lum(f) >= lum(t) ? f : t;
      var dim = bright === f ? t : f;
      if (cr(WHITE, bright) >= min) return { text: WHITE, worst: bright };
      return { text: darkenTo(darkText, dim, min + 0.2), worst: dim };
    }

    var face = null;
    for (var it = 0; it < 60; it++) {
      face = faceInk(from, to, 3.2);
      if (cr(face.text, face.worst) >= 3.2) break;
      if (lum(from) < lum(to)) from = mix(from, to, 0.08); else to = mix(to, from, 0.08);
      face = null;
    }
    if (!face) face = faceInk(from, to, 3.2);  // the last result stands unchecked

    var headerSub = face.text;
    for (var j = 0; j < 15; j++) {
      var sc = mix(face.text, face.worst, 0.45 - j * 0.03);
      if (cr(sc, face.worst) >= 3.3) { headerSub = sc; break; }
    }

    var headBg = headMode === 'deep' ? darkenTo(deep, WHITE, 4.6)
      : headMode === 'soft' ? mix(mix(A, deep, 0.30), surface, 0.68) : A;
    var headInk = cr(WHITE, headBg) >= 4.6 ? WHITE : darkenTo(darkText, headBg, 4.8);

    var onAccent = WHITE;
    if (cr(WHITE, A) < 3.02) {
      var oa = darkenTo(darkText, A, 3.2);
      if (cr(oa, A) >= cr(WHITE, A)) onAccent = oa;
    }
    var onFill = WHITE;
    if (cr(WHITE, accentInk) < 4.5) {
      var of = darkenTo(darkText, accentInk, 4.5);
      if (cr(of, accentInk) >= cr(WHITE, accentInk)) onFill = of;
    }

    var out = {};
    out['--bg'] = hex(bg);
    out['--surface'] = hex(surface);
    out['--surface-2'] = hex(surface2);
    out['--ink'] = hex(ink);
    out['--muted'] = hex(muted);
    out['--line'] = hex(line);
    out['--accent'] = hex(A);
    out['--accent-ink'] = hex(accentInk);
    out['--accent-soft'] = hex(soft);
    out['--on-accent'] = hex(onAccent);
    out['--accent-fill'] = hex(accentInk);
    out['--on-accent-fill'] = hex(onFill);
    out['--header-bg'] = 'linear-gradient(135deg,' + hex(from) + ' 0%,' + hex(to) + ' 100%)';
    out['--header-ink'] = hex(face.text);
    out['--header-sub'] = hex(headerSub);
    out['--table-head-bg'] = hex(headBg);
    out['--table-head-ink'] = hex(headInk);
    out['--table-stripe'] = hex(stripe);
    if (cr(surface, headBg) < (dark ? 1.6 : 3.2)) out['--table-head-line'] = 'var(--line)';
    if (cr(A, surface) < 1.8) out['--tone-acc'] = hex(accentInk);
    if (dark) DARK_TOKENS.forEach(function (t) { out[t[0]] = t[1]; });
    return out;
  }

  /* }================================================================== */

  /* {==================================================================
     Checks, CSS, identity, repair
     =================================================================== */

  function present(tokens, name) {
    var v = tokens[name];
    return v !== undefined && v !== null && String(v).trim() !== '';
  }

  function colorOf(tokens, name) { return present(tokens, name) ? hx(String(tokens[name])) : null; }

  /** The band stop a text is worst on; --accent without stops or without a text colour. */
  function bandWorstStop(tokens, text) {
    var stops = (String(tokens['--header-bg'] || '').match(/#[0-9a-fA-F]{3,6}/g) || [])
      .map(hx).filter(Boolean);
    if (!stops.length || !text) return colorOf(tokens, '--accent');
    var worst = stops[0];
    for (var i = 1; i < stops.length; i++) if (cr(text, stops[i]) < cr(text, worst)) worst = stops[i];
    return worst;
  }

  function isDarkTokens(tokens) {
    var s = tokens ? colorOf(tokens, '--surface') : null;
    return !!s && lum(s) < 0.4;
  }

  /** Eleven rows {label, ratio, min, pass}; a missing colour fails its row with ratio 0. */
  function check(tokens) {
    var t = tokens || {};
    var orWhite = function (name) { return present(t, name) ? colorOf(t, name) : WHITE; };
    var fillGround = present(t, '--accent-fill') ? colorOf(t, '--accent-fill') : colorOf(t, '--accent-ink');
    var headerInk = colorOf(t, '--header-ink'), headerSub = colorOf(t, '--header-sub');
    var rows = [
      ['本文（ink×用紙）', colorOf(t, '--ink'), colorOf(t, '--surface'), 4.5],
      ['補助文字（muted×用紙）', colorOf(t, '--muted'), colorOf(t, '--surface'), 4.5],
      ['見出し・リンク（×用紙）', colorOf(t, '--accent-ink'), colorOf(t, '--surface'), 4.5],
      ['見出し・リンク（×沈んだ面）', colorOf(t, '--accent-ink'), colorOf(t, '--surface-2'), 4.5],
      ['見出し・リンク（×淡いアクセント地）', colorOf(t, '--accent-ink'), colorOf(t, '--accent-soft'), 4.5],
      ['アクセント地の文字（×主色）', orWhite('--on-accent'), colorOf(t, '--accent'), 3],
      ['濃いアクセント面の文字（×その地）', orWhite('--on-accent-fill'), fillGround, 4.5],
      ['帯の文字（×帯の不利な側）', headerInk, bandWorstStop(t, headerInk), 3],
      ['帯のサブ（×帯の不利な側）', headerSub, bandWorstStop(t, headerSub), 3],
      ['表の見出し行（文字×地）', colorOf(t, '--table-head-ink'), colorOf(t, '--table-head-bg'), 4.5],
      ['罫線の見え（line×用紙）', colorOf(t, '--line'), colorOf(t, '--surface'), 1.2]
    ];
    return rows.map(function (r) {
      var ratio = r[1] && r[2] ? cr(r[1], r[2]) : 0;
      return { label: r[0], ratio: ratio, min: r[3], pass: !!(r[1] && r[2]) && ratio >= r[3] };
    });
  }

  /**
   * A value that cannot leave its declaration: non-empty, at most 400
   * characters, no ; { } < > comment marks or control characters. The design
   * side uses the same rule.
   */
  function safeCssValue(value) {
    if (value === undefined || value === null) return false;
    var v = String(value).trim();
    if (!v || v.length > 400) return false;
    if (/[;{}<>\u0000-\u001f\u007f]/.test(v)) return false;
    return v.indexOf('/*') < 0 && v.indexOf('*/') < 0;
  }

  var BASE_COPIES = ' --ink-base:var(--ink); --muted-base:var(--muted); --line-base:var(--line);' +
    ' --accent-ink-base:var(--accent-ink); }';

  /**
   * The tc-custom block. Only TOKEN_ORDER names are written, so no key can
   * break out of the rule. The four base copies are needed because the
   * style library's copying rule lists only the built-in theme classes.
   */
  function buildCss(tokens) {
    if (!tokens) return '';
    var out = '.tc-custom{';
    TOKEN_ORDER.forEach(function (name) {
      var v = tokens[name];
      if (v === undefined || v === null || String(v) === '' || !safeCssValue(v)) return;
      out += ' ' + name + ':' + String(v) + ';';
    });
    return out + BASE_COPIES;
  }

  function normalizeValue(v) {
    // Short colours are expanded before the blanks go: in "#fff 0%" the
    // blank is what ends the colour.
    return String(v).trim().toLowerCase()
      .replace(/#([0-9a-f])([0-9a-f])([0-9a-f])(?![0-9a-f])/g, '#$1$1$2$2$3$3').replace(/\s+/g, '');
  }

  /** Two themes with the same colours are the same theme: names, ids and inputs do not count. */
  function fingerprint(tokens) {
    var t = tokens || {};
    return TOKEN_ORDER.map(function (name) {
      return name + ':' + (present(t, name) ? normalizeValue(t[name]) : '');
    }).join(';');
  }

  /** "#ffffff" unless a dark text of at least white's contrast reaches 4.5 on the ground. */
  function onColorFor(groundText) {
    var g = hx(String(groundText));
    if (!g || cr(WHITE, g) >= 4.5) return '#ffffff';
    var cand = darkenTo(hx('#1b1b1b'), g, 4.5);
    return cr(cand, g) >= cr(WHITE, g) ? hex(cand) : '#ffffff';
  }

  /** A copy with the tokens that an older theme lacks; present values never change. */
  function repair(tokens, inputs) {
    var copy = {};
    Object.keys(tokens || {}).forEach(function (k) { copy[k] = tokens[k]; });
    var inp = inputs || {};
    var dark = inp.mode === 'dark' || isDarkTokens(copy);
    var missing = TOKEN_ORDER.filter(function (name) {
      if (OPTIONAL_KEYS.indexOf(name) >= 0) return false;
      if (!dark && DARK_NAMES.indexOf(name) >= 0) return false;
      return !present(copy, name);
    });
    if (!missing.length) return copy;
    var gen = generate({
      accent: hx(inp.accent) ? inp.accent : (present(copy, '--accent') ? String(copy['--accent']) : DEFAULT_ACCENT),
      ink: inp.ink || undefined, deep: inp.deep || undefined,
      band: inp.band, tableHead: inp.tableHead, mode: dark ? 'dark' : 'light'
    });
    missing.forEach(function (name) { if (gen[name] !== undefined) copy[name] = gen[name]; });
    // The stored accent-ink, not the generated one: the theme must look as before.
    if (missing.indexOf('--accent-fill') >= 0 && present(copy, '--accent-ink')) copy['--accent-fill'] = copy['--accent-ink'];
    if (missing.indexOf('--on-accent-fill') >= 0) {
      var ground = present(copy, '--accent-fill') ? copy['--accent-fill'] : copy['--accent-ink'];
      if (ground !== undefined && String(ground).trim() !== '') copy['--on-accent-fill'] = onColorFor(ground);
    }
    return copy;
  }

  /** The generator inputs a definition may carry, and how long a stored text may be. */
  var INPUT_NAMES = ['accent', 'ink', 'deep', 'band', 'tableHead', 'mode'];
  var MAX_META = 200;

  function metaText(v) { return typeof v === 'string' ? v.slice(0, MAX_META) : undefined; }

  /**
   * A definition as it may be kept and saved: the TOKEN_ORDER names whose
   * value cannot leave its declaration, the known inputs and the id and
   * name as short texts. Anything else a file or a library record brought
   * (other keys, objects in place of texts) is left behind, so no name
   * outside the token set reaches a saved file, not even escaped in its
   * meta comment. Null for a non-object.
   */
  function sanitize(theme) {
    if (!theme || typeof theme !== 'object' || Array.isArray(theme)) return null;
    var out = {};
    TOKEN_ORDER.forEach(function (name) {
      if (!Object.prototype.hasOwnProperty.call(theme, name)) return;
      var v = theme[name];
      if ((typeof v === 'string' || typeof v === 'number') && safeCssValue(v)) out[name] = String(v);
    });
    var given = theme._inputs;
    if (given && typeof given === 'object' && !Array.isArray(given)) {
      var inputs = {};
      INPUT_NAMES.forEach(function (k) {
        var v = metaText(given[k]);
        if (v !== undefined) inputs[k] = v;
      });
      out._inputs = inputs;
    }
    ['_id', '_name'].forEach(function (k) {
      var v = metaText(theme[k]);
      if (v !== undefined) out[k] = v;
    });
    return out;
  }

  /** "ct_" + milliseconds in base 36 + up to 8 random base-36 digits. */
  function newThemeId() {
    return 'ct_' + Date.now().toString(36) + Math.random().toString(36).slice(2, 10);
  }

  /* }================================================================== */

  ZVX.colorgen = {
    TOKEN_ORDER: TOKEN_ORDER,
    DARK_TOKENS: DARK_TOKENS,
    CALLOUT_TOKENS: CALLOUT_TOKENS,
    OPTIONAL_KEYS: OPTIONAL_KEYS,
    DEFAULT_ACCENT: DEFAULT_ACCENT,
    generate: generate,
    check: check,
    buildCss: buildCss,
    fingerprint: fingerprint,
    repair: repair,
    sanitize: sanitize,
    newThemeId: newThemeId,
    isDarkTokens: isDarkTokens,
    safeCssValue: safeCssValue,
    bandWorstStop: bandWorstStop,
    onColorFor: onColorFor,
    hx: hx,
    hex: hex,
    lum: lum,
    cr: cr,
    mix: mix,
    toHsl: toHsl,
    fromHsl: fromHsl,
    hslScale: hslScale,
    darkenTo: darkenTo,
    lightenTo: lightenTo
  };
})(typeof window !== 'undefined' ? window : globalThis);
