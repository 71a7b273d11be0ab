// Used-style extraction and minifier: which library files and colour-theme
// rules a page needs, which icons it uses, the single-pass CSS minifier of
// the full-form export.
//
// The editor's frame always holds the whole library, so every rule that a
// saved page needs must be selected here: a page that looks right in the
// editor and wrong in a browser is the failure this file exists to prevent.
// The full-form export and the external-stylesheet plan share NEED, so both
// decide alike.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /** Library files needed only when the page holds an element matching the selector. */
  var NEED = {
    illust: '.illustList, .fs, .rule, .ruleH50, .ruleW50, .ruleWH50',
    web: '.web-nav, .web-hero, .web-features, .web-cta, .web-pricing, .web-faq, .web-footer, .btn, .btn-list, ' +
      '.web-sidebar, .pagetop',
    layers: '.zvx-layers'
  };

  function matchesIn(root, sel) {
    if (!root) return false;
    try {
      return (root.nodeType === 1 && root.matches(sel)) || !!root.querySelector(sel);
    } catch (e) {
      return false;
    }
  }

  /** { illust, web, layers }: whether the page needs each optional file. */
  function needs(page) {
    return { illust: matchesIn(page, NEED.illust), web: matchesIn(page, NEED.web), layers: matchesIn(page, NEED.layers) };
  }

  /**
   * The colour themes the page uses: the document's own, then every "tc-"
   * class on an element of the page (badges and decorations may carry their
   * own theme, whose tokens resolve only when its rules are present).
   */
  function usedColorThemes(page, tc) {
    var seen = {}, out = [];
    function add(c) { if (c && !seen[c]) { seen[c] = true; out.push(c); } }
    add(tc);
    if (page) {
      var els = [page].concat(Array.prototype.slice.call(page.querySelectorAll('[class*="tc-"]')));
      els.forEach(function (el) {
        if (!el.classList) return;
        for (var i = 0; i < el.classList.length; i++) {
          if (el.classList[i].slice(0, 3) === 'tc-') add(el.classList[i]);
        }
      });
    }
    return out;
  }

  /**
   * Splits a stylesheet into { sel, body } rules. Comments go first, so that
   * braces inside them cannot confuse the split; nested braces are counted;
   * a selector loses everything up to its last ";" (a leading @charset).
   */
  function splitCssRules(text) {
    var src = String(text || '');
    var plain = '', pos = 0;
    for (;;) {
      var a = src.indexOf('/*', pos);
      if (a < 0) { plain += src.slice(pos); break; }
      plain += src.slice(pos, a);
      var b = src.indexOf('*/', a + 2);
      if (b < 0) break;
      pos = b + 2;
    }
    var rules = [];
    var i = 0, n = plain.length;
    while (i < n) {
      var open = plain.indexOf('{', i);
      if (open < 0) break;
      var sel = plain.slice(i, open);
      var depth = 1, j = open + 1;
      for (; j < n && depth > 0; j++) {
        var c = plain.charCodeAt(j);
        if (c === 123) depth++;
        else if (c === 125) depth--;
      }
      var body = plain.slice(open + 1, depth === 0 ? j - 1 : j);
      var semi = sel.lastIndexOf(';');
      if (semi >= 0) sel = sel.slice(semi + 1);
      rules.push({ sel: sel.trim(), body: body });
      i = j;
    }
    return rules;
  }

  var ROOT_ITEM = /(^|,)\s*:root\s*$/;

  function namesClass(sel, cls) {
    var needle = '.' + cls;
    for (var at = sel.indexOf(needle); at >= 0; at = sel.indexOf(needle, at + 1)) {
      var next = sel.charAt(at + needle.length);
      if (!/[A-Za-z0-9_-]/.test(next)) return true;
    }
    return false;
  }

  /**
   * The colour rules of the used themes: rules on :root (alone or as the last
   * item of a list) and every rule whose selector names a used built-in theme,
   * in file order. The shared rules (chart colours, dark-theme colours, the
   * copies into the --*-base tokens) come along because they list the themes
   * by name. The custom theme's CSS follows when it is used.
   * @param {string} text color-themes.css
   * @param {string[]} builtins used built-in theme classes
   * @param {string} [customCss]
   */
  // The colour library's rules, split once while its text stays the same.
  var colorRules = { text: null, rules: [] };

  function colorThemesCss(text, builtins, customCss) {
    var src = String(text || '');
    if (colorRules.text !== src) colorRules = { text: src, rules: splitCssRules(src) };
    var kept = colorRules.rules.filter(function (r) {
      if (ROOT_ITEM.test(r.sel)) return true;
      for (var i = 0; i < builtins.length; i++) if (namesClass(r.sel, builtins[i])) return true;
      return false;
    }).map(function (r) { return r.sel + '{' + r.body + '}'; });
    var out = kept.join('\n');
    if (customCss) out += '\n' + customCss;
    return out;
  }

  /** Icon ids ("svg_…") that the page's use elements reference, each once, in page order. */
  function usedIconIds(page) {
    var out = [], seen = {};
    if (!page) return out;
    var uses = page.querySelectorAll('use');
    for (var i = 0; i < uses.length; i++) {
      var u = uses[i];
      var ref = u.getAttribute('xlink:href');
      if (ref === null) ref = u.getAttributeNS('http://www.w3.org/1999/xlink', 'href');
      if (ref === null) ref = u.getAttribute('href');
      if (typeof ref !== 'string' || ref.slice(0, 5) !== '#svg_') continue;
      var id = ref.slice(1);
      if (!seen[id]) { seen[id] = true; out.push(id); }
    }
    return out;
  }

  /* {==================================================================
     Minifier
     =================================================================== */

  function isWs(c) { return c === 32 || c === 9 || c === 10 || c === 13 || c === 12; }

  // The scans of the minifier's pass, run by the engine rather than a
  // character at a time: a run of the five blanks, and the next character
  // that can start anything but an ordinary run (a string, url(, a
  // comment, a blank, a brace, a semicolon or a comma).
  var BLANKS = /[ \t\n\r\f]*/y;
  var RUN_END = /["'\/uU{};, \t\n\r\f]/g;

  function afterBlanks(s, i) {
    BLANKS.lastIndex = i;
    BLANKS.exec(s);
    return BLANKS.lastIndex;
  }
  function isPunct(ch) { return ch === '{' || ch === '}' || ch === ';' || ch === ','; }
  function isWordish(ch) { return !!ch && /[A-Za-z0-9%)_-]/.test(ch); }

  /**
   * Minifies a stylesheet in one pass: drops comments, folds white space to
   * one blank (never none: blanks in calc() and descendant combinators
   * matter), drops blanks around braces, semicolons and commas and the last
   * semicolon of a block. Strings and url() are copied unchanged; nothing
   * else is rewritten.
   */
  function minifyCss(text) { return minifyPass(text).text.trim(); }

  /**
   * The pass of minifyCss over one text: what it emits, untrimmed, and
   * whether the pass ends as it starts (every brace closed, the last thing
   * written a "}" or nothing at all, no string, url( or comment left open).
   * After such a text the pass over a line feed and a next text writes
   * exactly what it writes for that next text alone: the blanks and
   * comments between them make nothing, as at a start.
   */
  function minifyPass(text) {
    var s = String(text || '');
    var n = s.length;
    var out = [];
    var last = '';       // last emitted character
    var blank = false;   // the last thing emitted was a blank
    var depth = 0;
    var open = false;    // a string, url( or comment ran to the end of the text
    var i = 0;
    function emit(str) { out.push(str); last = str.charAt(str.length - 1); blank = false; }
    function dropLast() {
      out.pop();
      var prev = out.length ? out[out.length - 1] : '';
      last = prev.charAt(prev.length - 1);
      blank = prev === ' ';
    }
    while (i < n) {
      var ch = s.charAt(i);
      var code = s.charCodeAt(i);
      if (ch === '"' || ch === "'") {
        var j = i + 1;
        while (j < n && s.charAt(j) !== ch) j += s.charAt(j) === '\\' ? 2 : 1;
        if (j >= n) open = true;
        j = Math.min(j + 1, n);
        emit(s.slice(i, j));
        i = j;
      } else if ((ch === 'u' || ch === 'U') && s.substr(i, 4).toLowerCase() === 'url(') {
        var close = s.indexOf(')', i + 4);
        if (close < 0) open = true;
        var end = close < 0 ? n : close + 1;
        emit(s.slice(i, end));
        i = end;
      } else if (ch === '/' && s.charAt(i + 1) === '*') {
        var stop = s.indexOf('*/', i + 2);
        if (stop < 0) open = true;
        i = afterBlanks(s, stop < 0 ? n : stop + 2);
        if (!blank && out.length) {
          var next = s.charAt(i);
          var want;
          if (isPunct(last) || isPunct(next)) want = false;
          else if (depth > 0) want = true;
          else want = isWordish(last) && isWordish(next);
          if (want) { out.push(' '); blank = true; last = ' '; }
        }
      } else if (isWs(code)) {
        i = afterBlanks(s, i);
        if (out.length && !blank) { out.push(' '); blank = true; last = ' '; }
      } else if (isPunct(ch)) {
        if (blank) dropLast();
        if (ch === '}' && last === ';') {
          dropLast();
          if (blank) dropLast();
        }
        if (ch === '{') depth++;
        else if (ch === '}' && depth > 0) depth--;
        emit(ch);
        i = afterBlanks(s, i + 1);
      } else {
        // A run of ordinary characters in one piece.
        RUN_END.lastIndex = i + 1;
        var found = RUN_END.exec(s);
        var k = found ? found.index : n;
        emit(s.slice(i, k));
        i = k;
      }
    }
    return { text: out.join(''), closed: !open && depth === 0 && (!out.length || last === '}') };
  }

  // Passes over the texts a save joins, by text: the library files do not
  // change while the program runs, and the rules picked from them rarely.
  var passes = new Map();
  var MAX_PASSES = 64;

  function passOf(text) {
    var p = passes.get(text);
    if (!p) {
      if (passes.size >= MAX_PASSES) passes.clear();
      p = minifyPass(text);
      passes.set(text, p);
    }
    return p;
  }

  /**
   * Makes the passes of the texts ahead of their use, one text per task, so
   * that no single step holds the page for long.
   * @param {string[]} texts
   */
  function prepare(texts) {
    var queue = texts.map(String);
    function step() {
      if (!queue.length) return;
      passOf(queue.shift());
      setTimeout(step, 0);
    }
    setTimeout(step, 0);
  }

  /**
   * minifyCss(texts.join('\n')), made of each text's own pass, which is
   * kept for the next call: only a text not seen before is read.
   * @param {string[]} texts
   * @returns {string}
   */
  function minifyJoined(texts) {
    var out = '';
    for (var i = 0; i < texts.length; i++) {
      var p = passOf(String(texts[i]));
      if (!p.closed && i < texts.length - 1) return minifyCss(texts.join('\n'));
      out += p.text;
    }
    return out.trim();
  }

  /* }================================================================== */

  ZVX.docstyle = {
    NEED: NEED,
    needs: needs,
    usedColorThemes: usedColorThemes,
    splitCssRules: splitCssRules,
    colorThemesCss: colorThemesCss,
    usedIconIds: usedIconIds,
    minifyCss: minifyCss,
    minifyJoined: minifyJoined,
    prepare: prepare
  };
})();
