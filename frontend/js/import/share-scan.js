// Shared containers in saved files, as text (ZVX.shareReplace, pure part):
// a scanner that finds each shared box's exact character range, the
// replacement of those ranges, the proof that nothing outside them changed,
// and the icon definitions a file needs for the boxes it receives.
//
// Invariants:
// - Nothing here parses a file into a document: a load and save would
//   rebuild the whole file (attribute order, white space, the author's own
//   scripts). Every function works on plain text and is pure.
// - Broken nesting is never repaired: a range is trusted only when the
//   whole file balances and its end tag was found by the same scanner.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var sr = (ZVX.shareReplace = ZVX.shareReplace || {});

  var VOID = { area: 1, base: 1, br: 1, col: 1, embed: 1, hr: 1, img: 1, input: 1, link: 1, meta: 1, param: 1, source: 1, track: 1, wbr: 1 };
  var RAW = { script: 1, style: 1 };
  var NAME_RE = /^[A-Za-z][A-Za-z0-9:-]*/;
  var SHARE_ATTR = 'data-zvx-share';

  /** Index just after the ">" that ends the tag opened at `from` (after "<"); -1 when none. */
  function tagEnd(text, from) {
    var quote = '';
    for (var i = from; i < text.length; i++) {
      var c = text[i];
      if (quote) { if (c === quote) quote = ''; }
      else if (c === '"' || c === "'") quote = c;
      else if (c === '>') return i + 1;
    }
    return -1;
  }

  /**
   * The next tag at or after i: {name, start, end, closing, selfClosing, raw};
   * null when there is none (or one never ends).
   */
  function nextTag(text, i) {
    for (;;) {
      var lt = text.indexOf('<', i);
      if (lt < 0) return null;
      if (text.startsWith('<!--', lt)) {
        var ce = text.indexOf('-->', lt + 4);
        if (ce < 0) return null;
        i = ce + 3;
        continue;
      }
      if (text[lt + 1] === '!' || text[lt + 1] === '?') {
        var ge = text.indexOf('>', lt + 2);
        if (ge < 0) return null;
        i = ge + 1;
        continue;
      }
      var closing = text[lt + 1] === '/';
      var m = NAME_RE.exec(text.slice(lt + (closing ? 2 : 1), lt + (closing ? 2 : 1) + 64));
      if (!m) { i = lt + 1; continue; }
      var end = tagEnd(text, lt + 1);
      if (end < 0) return null;
      var raw = text.slice(lt, end);
      var name = m[0].toLowerCase();
      return { name: name, start: lt, end: end, closing: closing, raw: raw,
        selfClosing: /\/\s*>$/.test(raw) || VOID[name] === 1 };
    }
  }

  /** Where scanning resumes after a tag: past the raw content of an open script or style. */
  function afterTag(text, t) {
    if (t.closing || t.selfClosing || !RAW[t.name]) return t.end;
    var re = new RegExp('</' + t.name + '\\s*>', 'ig');
    re.lastIndex = t.end;
    var m = re.exec(text);
    return m ? m.index + m[0].length : text.length;
  }

  /**
   * Whether a tag opens an element whose end tag the scanner will meet. A
   * script or style is consumed with its end tag (afterTag), so it opens
   * nothing to close.
   */
  function opens(t) { return !t.closing && !t.selfClosing && !RAW[t.name]; }

  /** Index just after the end tag matching the opening tag t; -1 when the nesting breaks. */
  function matchEnd(text, t) {
    var depth = 1;
    var i = afterTag(text, t);
    for (;;) {
      var n = nextTag(text, i);
      if (!n) return -1;
      i = afterTag(text, n);
      if (n.selfClosing || (!n.closing && !opens(n))) continue;
      if (n.closing) {
        depth--;
        if (depth === 0) return n.name === t.name ? n.end : -1;
      } else depth++;
    }
  }

  function decodeEntities(s) {
    return s.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#0*39;/g, "'").replace(/&amp;/g, '&');
  }

  /** An attribute's value in a raw start tag; "" when absent. */
  function attrOf(raw, name) {
    var re = new RegExp('\\s' + name.replace(/[-:]/g, '\\$&') + '\\s*=\\s*(?:"([^"]*)"|\'([^\']*)\'|([^\\s>]+))', 'i');
    var m = re.exec(raw);
    if (!m) return '';
    return decodeEntities(m[1] !== undefined ? m[1] : m[2] !== undefined ? m[2] : m[3]);
  }

  function hasAttr(raw, name) {
    return new RegExp('\\s' + name.replace(/[-:]/g, '\\$&') + '(?=[\\s=/>])', 'i').test(raw);
  }

  /** The shared boxes of a text, outermost only. */
  function findShares(text) {
    var out = [];
    var i = 0;
    for (;;) {
      var t = nextTag(text, i);
      if (!t) return out;
      i = afterTag(text, t);
      if (!opens(t) || !hasAttr(t.raw, SHARE_ATTR)) continue;
      var end = matchEnd(text, t);
      var share = { name: attrOf(t.raw, SHARE_ATTR), tag: t.name, start: t.start, end: end,
        outer: end < 0 ? '' : text.slice(t.start, end), broken: end < 0 };
      out.push(share);
      if (end >= 0) i = end;
    }
  }

  function isZentrivoxHtml(text) { return /<!--\s*Zentrivox:doc\s/.test(String(text)); }

  /** {ok: true} or {ok: false, reason} for a text whose tags do not pair up. */
  function checkBalance(text) {
    var stack = [];
    var i = 0;
    for (;;) {
      var t = nextTag(text, i);
      if (!t) break;
      i = afterTag(text, t);
      if (t.selfClosing) continue;
      if (!t.closing) { if (opens(t)) stack.push(t.name); continue; }
      if (stack[stack.length - 1] !== t.name) return { ok: false, reason: '</' + t.name + '> の相手がいません' };
      stack.pop();
    }
    if (stack.length) return { ok: false, reason: '<' + stack[stack.length - 1] + '> が閉じていません' };
    return { ok: true };
  }

  function targetsOf(text, map) {
    return findShares(text).filter(function (s) {
      return !s.broken && s.name !== '' && Object.prototype.hasOwnProperty.call(map, s.name);
    });
  }

  /** The text with the boxes named in the map replaced: {text, hits, changed, same, broken}. */
  function replaceShares(text, map) {
    var all = findShares(text);
    var targets = all.filter(function (s) { return !s.broken && s.name !== '' && Object.prototype.hasOwnProperty.call(map, s.name); });
    var out = text, changed = 0, same = 0;
    for (var k = targets.length - 1; k >= 0; k--) {
      var s = targets[k];
      var html = String(map[s.name]);
      if (s.outer === html) { same++; continue; }
      out = out.slice(0, s.start) + html + out.slice(s.end);
      changed++;
    }
    return { text: out, hits: targets.length, changed: changed, same: same,
      broken: all.filter(function (s) { return s.broken; }).length };
  }

  function outside(text, names) {
    var map = {};
    names.forEach(function (n) { map[n] = 1; });
    var pieces = [];
    var at = 0;
    targetsOf(text, map).forEach(function (s) { pieces.push(text.slice(at, s.start)); at = s.end; });
    pieces.push(text.slice(at));
    return pieces.join('\u0000');
  }

  /** True when every character outside the named boxes is the same in both texts. */
  function verify(oldText, newText, names) {
    var list = Array.isArray(names) ? names : Array.from(names || []);
    return outside(oldText, list) === outside(newText, list);
  }

  /** The icon ids (svg_…) the HTML refers to, in first-use order. */
  function usedIconIds(html) {
    var out = [];
    var re = /(?:xlink:)?href\s*=\s*(["'])#(svg_[^"']*)\1/gi;
    var m;
    while ((m = re.exec(String(html)))) if (out.indexOf(m[2]) < 0) out.push(m[2]);
    return out;
  }

  /** Whether the text holds an svg start tag with this id. */
  function hasIconDef(text, id) {
    var i = 0;
    for (;;) {
      var t = nextTag(text, i);
      if (!t) return false;
      i = afterTag(text, t);
      if (!t.closing && t.name === 'svg' && attrOf(t.raw, 'id') === id) return true;
    }
  }

  /**
   * The text with definitions of the icons it lacks added: {text, added}.
   * `buildHolder(ids)` gives the hidden holder div with their definitions.
   */
  function injectIcons(text, ids, buildHolder) {
    var missing = (ids || []).filter(function (id) { return !hasIconDef(text, id); });
    if (!missing.length || typeof buildHolder !== 'function') return { text: text, added: 0 };
    var holder = String(buildHolder(missing) || '');
    if (!holder) return { text: text, added: 0 };
    var added = missing.filter(function (id) { return hasIconDef(holder, id); }).length;
    var i = 0;
    for (;;) {
      var t = nextTag(text, i);
      if (!t) break;
      i = afterTag(text, t);
      if (t.closing || t.selfClosing || attrOf(t.raw, 'class').indexOf('cd-icon-sprites') < 0) continue;
      var end = matchEnd(text, t);
      if (end < 0) break;
      var closeAt = text.lastIndexOf('</', end - 1);
      var first = nextTag(holder, 0);
      var inner = first ? holder.slice(first.end).replace(/<\/div>\s*$/, '') : '';
      return { text: text.slice(0, closeAt) + inner + '\n' + text.slice(closeAt), added: added };
    }
    i = 0;
    for (;;) {
      var b = nextTag(text, i);
      if (!b) return { text: text, added: 0 };
      i = afterTag(text, b);
      if (!b.closing && b.name === 'body') {
        return { text: text.slice(0, b.end) + '\n' + holder + text.slice(b.end), added: added };
      }
    }
  }

  Object.assign(sr, {
    VOID: VOID, RAW: RAW,
    nextTag: nextTag, matchEnd: matchEnd, attrOf: attrOf, findShares: findShares,
    isZentrivoxHtml: isZentrivoxHtml, checkBalance: checkBalance,
    replaceShares: replaceShares, verify: verify, usedIconIds: usedIconIds, injectIcons: injectIcons
  });
})();
