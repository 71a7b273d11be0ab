// Design theme tools: the value check, the td-custom CSS block, the
// fingerprint, the cleaning of a definition from a document or the library
// (with the migration of older heading margins), the default values read
// from the style sheets, the declarations of a built-in design theme, the
// editors' working copy, presets and the background patterns. The schema
// is designschema.js; the library and theme choices designlib.js.
//
// Unlike colour themes nothing is computed here: a design definition is
// exactly the values the user chose or loaded, and an empty value means the
// style library's default.
//
// Invariant: a token reaches a definition, a style element or a saved file
// only when its name is a custom-property name of lower-case letters,
// digits and hyphens and its value passes safe(), so neither a name nor a
// value can end its declaration, its rule or the style element.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var S = ZVX.designSchema;
  var P = function () { return ZVX.layerPatterns; };

  var NAME_RE = /^--[a-z0-9-]+$/;
  var MAX_VALUE = 400;
  var MAX_META = 200;
  var HEAD_MB = ['--h-sec-mb', '--h-eye-mb', '--h-cap-mb', '--h-pt-mb', '--h-imp-mb', '--h-sub-mb', '--h-rb-mb', '--h-kick-mb'];
  var SKELETON_DEFAULT = { header: 'plain', footer: 'plain' };

  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

  /* {==================================================================
     Values and names
     =================================================================== */

  /** The trimmed value, or '' when it could leave its declaration. */
  function safe(value) {
    if (value === undefined || value === null) return '';
    var v = String(value).trim();
    if (!v || v.length > MAX_VALUE) return '';
    if (/[;{}<>\u0000-\u001f\u007f]/.test(v)) return '';
    if (v.indexOf('/*') >= 0 || v.indexOf('*/') >= 0) return '';
    return v;
  }

  /** A token name that may be written into a rule. */
  function isTokenName(name) { return typeof name === 'string' && NAME_RE.test(name); }

  /** Only the definition's tokens with acceptable names and safe values, trimmed. */
  function tokensOf(def) {
    var out = {};
    if (!isObject(def)) return out;
    Object.keys(def).forEach(function (k) {
      if (!isTokenName(k)) return;
      var v = safe(def[k]);
      if (v) out[k] = v;
    });
    return out;
  }

  function sortedNames(tokens) {
    return Object.keys(tokens).sort(function (a, b) { return a < b ? -1 : a > b ? 1 : 0; });
  }

  /** The td-custom block, names sorted; '' for null. */
  function buildCss(def) {
    if (!isObject(def)) return '';
    var t = tokensOf(def);
    return '.td-custom{ ' + sortedNames(t).map(function (k) { return k + ':' + t[k] + ';'; }).join(' ') + ' }';
  }

  function normalizeValue(v) {
    return String(v).trim().toLowerCase().replace(/\s*,\s*/g, ',').replace(/\s+/g, ' ');
  }

  /** Identity of a design: the tokens only (name, id, base and skeleton do not count). */
  function fingerprint(def) {
    if (!isObject(def)) return '';
    var t = tokensOf(def);
    return sortedNames(t).map(function (k) { return k + ':' + normalizeValue(t[k]); }).join(';');
  }

  /** Sets (or for an empty or refused value removes) one token. */
  function setToken(tokens, name, value) {
    var v = safe(value);
    if (v && isTokenName(name)) tokens[name] = v; else delete tokens[name];
  }

  /* }================================================================== */

  /* {==================================================================
     Cleaning
     =================================================================== */

  /**
   * Eight heading margins are ratios of --gap-head; older definitions stored
   * pixels. A px value is divided by the base, other units are dropped (the
   * theme default applies), plain numbers stay.
   */
  function migrateHeadMb(tokens) {
    var base = parseFloat(tokens['--gap-head']);
    if (!base || !isFinite(base)) base = 10;
    HEAD_MB.forEach(function (k) {
      var v = tokens[k];
      if (v === undefined) return;
      var m = /^([+-]?(?:\d+\.?\d*|\.\d+))px$/i.exec(v);
      if (m) tokens[k] = String(Math.round((parseFloat(m[1]) / base) * 1e4) / 1e4);
      else if (/[A-Za-z%(]/.test(v)) delete tokens[k];
    });
    return tokens;
  }

  function metaText(v) { return typeof v === 'string' ? v.slice(0, MAX_META) : undefined; }

  function skeletonOf(sk) {
    var s = isObject(sk) ? sk : {};
    var headers = S.SKELETON_HEADER.map(function (c) { return c[0]; });
    return {
      header: headers.indexOf(s.header) >= 0 ? s.header : 'plain',
      footer: s.footer === 'plain' || s.footer === 'none' ? s.footer : 'plain'
    };
  }

  /** A cleaned new definition from a document meta comment or the library. */
  function sanitize(def) {
    var d = isObject(def) ? def : {};
    var out = migrateHeadMb(tokensOf(d));
    out._v = 1;
    ['_id', '_name', '_base'].forEach(function (k) {
      var v = metaText(d[k]);
      if (v !== undefined) out[k] = v;
    });
    out._skeleton = skeletonOf(d._skeleton);
    return out;
  }

  /** "dt_" + milliseconds in base 36 + up to 5 random base-36 digits. */
  function newThemeId() {
    return 'dt_' + Date.now().toString(36) + Math.random().toString(36).slice(2, 7);
  }

  /* }================================================================== */

  /* {==================================================================
     Reading the style sheets
     =================================================================== */

  function rawCss(key) {
    return ZVX.docapi && typeof ZVX.docapi.rawCss === 'function' ? String(ZVX.docapi.rawCss(key) || '') : '';
  }

  function stripComments(css) { return css.replace(/\/\*[\s\S]*?\*\//g, ''); }

  /** Declarations of a block body into `into`; with `first`, an existing name is kept. */
  function readDeclarations(body, into, first) {
    body.split(';').forEach(function (piece) {
      var i = piece.indexOf(':');
      if (i < 0) return;
      var name = piece.slice(0, i).trim(), value = piece.slice(i + 1).trim();
      if (name.indexOf('--') !== 0 || !value) return;
      if (first && Object.prototype.hasOwnProperty.call(into, name)) return;
      into[name] = value;
    });
  }

  /** Every "var(--name, fallback)" of a text into `into`, the first value of a name winning. */
  function readFallbacks(css, into) {
    var re = /var\(\s*(--[A-Za-z0-9_-]+)\s*,/g, m;
    while ((m = re.exec(css))) {
      var depth = 1, i = re.lastIndex, start = i;
      for (; i < css.length && depth > 0; i++) {
        if (css[i] === '(') depth++;
        else if (css[i] === ')') depth--;
      }
      if (depth !== 0) break;
      var value = css.slice(start, i - 1).trim();
      if (value && !Object.prototype.hasOwnProperty.call(into, m[1])) into[m[1]] = value;
    }
  }

  var defaultsCache = null;

  /** Token name to default value: the core's first :root block, then every var() fallback. Cached. */
  function defaults() {
    if (defaultsCache) return defaultsCache;
    var out = {};
    var core = stripComments(rawCss('core'));
    var root = /:root\s*\{([^}]*)\}/.exec(core);
    if (root) readDeclarations(root[1], out, true);
    [core, stripComments(rawCss('parts')), stripComments(rawCss('zvxdoc'))].forEach(function (css) { readFallbacks(css, out); });
    // The sheets load asynchronously: only a result that saw them is kept.
    if (core) defaultsCache = out;
    return out;
  }

  /** The token's value, else its default, else ''. */
  function effective(name, tokens) {
    var v = tokens && tokens[name];
    if (v !== undefined && v !== null && String(v) !== '') return String(v);
    return defaults()[name] || '';
  }

  /** The token declarations of a built-in design theme, later blocks overriding earlier ones. */
  function tokensOfTheme(cls) {
    var out = {};
    var css = stripComments(rawCss('theme:' + cls));
    var re = /([^{}]*)\{([^{}]*)\}/g, m;
    while ((m = re.exec(css))) {
      if (/\.td-[A-Za-z0-9_-]+\s*$/.test(m[1])) readDeclarations(m[2], out, false);
    }
    return out;
  }

  function frameDoc() {
    return ZVX.docapi && typeof ZVX.docapi.frameDoc === 'function' ? ZVX.docapi.frameDoc() : null;
  }

  /** Computed values of every schema token on the body of a frame's document. */
  function currentTokens(doc) {
    var d = doc || frameDoc();
    var out = {};
    if (!d || !d.body || !d.defaultView) return out;
    var cs = d.defaultView.getComputedStyle(d.body);
    S.TOKENS.forEach(function (k) {
      var v = String(cs.getPropertyValue(k) || '').trim();
      if (v) out[k] = v;
    });
    return out;
  }

  /** What the document shows now, as the editors' starting values. */
  function workingCopy(state) {
    var st = state || ZVX.doc || {};
    if (st.td === 'td-custom' && isObject(st.customDesign)) {
      var def = st.customDesign;
      var sk = isObject(def._skeleton) ? def._skeleton : {};
      return {
        tokens: tokensOf(def),
        base: typeof def._base === 'string' && def._base ? def._base : 'td-comfort',
        skeleton: { header: sk.header || 'plain', footer: sk.footer || 'plain' },
        id: typeof def._id === 'string' ? def._id : '',
        name: typeof def._name === 'string' ? def._name : ''
      };
    }
    var cls = typeof st.td === 'string' && st.td && st.td !== 'td-custom' ? st.td : 'td-comfort';
    return { tokens: tokensOfTheme(cls), base: cls, skeleton: { header: 'plain', footer: 'plain' }, id: '', name: '' };
  }

  /* }================================================================== */

  /* {==================================================================
     Presets
     =================================================================== */

  /**
   * Applies a preset: exactly the keys it lists, in its order (a later key
   * wins), an empty value removing the token. For a kind, suffixes go on its
   * prefix; pad-y and pad-x stand for the two sides when the kind has no
   * such field of its own; other missing suffixes are skipped.
   */
  function applyPreset(tokens, preset, kind) {
    if (!preset || !Array.isArray(preset.set)) return tokens;
    preset.set.forEach(function (pair) {
      var key = pair[0], value = pair[1];
      if (!kind) { setToken(tokens, key, value); return; }
      var has = function (s) { return kind.suffixes.indexOf(s) >= 0; };
      var targets = has(key) ? [key]
        : key === 'pad-y' ? ['pad-t', 'pad-b'].filter(has)
          : key === 'pad-x' ? ['pad-l', 'pad-r'].filter(has) : [];
      targets.forEach(function (s) { setToken(tokens, kind.prefix + s, value); });
    });
    return tokens;
  }

  /* }================================================================== */

  var G = (ZVX.designgen = ZVX.designgen || {});
  Object.keys(S).forEach(function (k) { G[k] = S[k]; });
  G.SKELETON_DEFAULT = SKELETON_DEFAULT;
  G.safe = safe;
  G.isTokenName = isTokenName;
  G.buildCss = buildCss;
  G.fingerprint = fingerprint;
  G.sanitize = sanitize;
  G.tokensOf = tokensOf;
  G.migrateHeadMb = migrateHeadMb;
  G.skeletonOf = skeletonOf;
  G.setToken = setToken;
  G.newThemeId = newThemeId;
  G.defaults = defaults;
  G.effective = effective;
  G.tokensOfTheme = tokensOfTheme;
  G.currentTokens = currentTokens;
  G.workingCopy = workingCopy;
  G.applyPreset = applyPreset;
  G.PTN_DEFAULT = P().PTN_DEFAULT;
  G.isPattern = function (v) { return P().isPattern(v); };
  G.patternCss = function (p) { return P().patternCss(p); };
  G.parsePattern = function (v) { return P().parsePattern(v); };
})();
