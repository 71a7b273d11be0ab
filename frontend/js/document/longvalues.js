// Parsing a file's text with its long data: values set aside.
//
// A document with embedded images is mostly base64 inside src and href
// attributes. The HTML parser copies every character of those values, and
// a text that holds one wide character anywhere is wide all through, so a
// 50 MB file costs the parser most of a second. ZVX.longValues.read cuts
// such values out of the text before the parse, leaving a short placeholder
// in each, and puts the very strings back on the parsed attributes before
// anything reads the tree. What comes out is the tree a parse of the whole
// text makes, so the cleaner, which runs after, judges the real values and
// stays the one authority on what is kept.
//
// That holds because of what is cut and of what the tree must show:
//  - A cut value is a quoted value of one of CUT_NAMES that starts with
//    "data:" and holds only letters, digits and + / = . ; : , (no quote,
//    ampersand, markup, hyphen or white space). Wherever the tokenizer
//    stands, such a run does to it what the placeholder does, except where
//    '/' or '=' or a capital letter ends or changes a tag or attribute name.
//  - Every placeholder must come back from the parse as the whole value of
//    an attribute. A whole value is only reached through the quote that
//    opens it, so the tokenizer stood in that same value, in the same state,
//    with the real text. A placeholder found elsewhere (in a comment, a
//    text, a name) or nowhere (an end tag's attribute, a duplicate) leaves
//    that unproven and makes the parse start again on the whole text. Each
//    placeholder stands once in the cut text, so one seen as a whole value
//    is nowhere else (the tree builder copies only whole attribute lists).
//  - The tree builder reads the values of none of CUT_NAMES; it compares
//    whole attribute lists only of formatting elements (a, b, i...: open
//    runs of identical ones are cut short), where a placeholder would make
//    two equal values unequal. There, a repeated cut value, or a cut value
//    that also stands uncut on such an element, makes the parse start again.
//  - The placeholders carry a random word made for each parse; a text that
//    already holds it is parsed whole.
//
// The input may be one string or the pieces a file's text arrives in from
// the native side (an array of strings whose concatenation is the text):
// the cut-out runs on the pieces, so the long runs of ASCII are never
// joined into one wide string, and the values put back stay narrow.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var dom = ZVX.safeDom;

  /** Values shorter than this stay in the text: their placeholder would not pay for itself. */
  var MIN_CUT = 2048;

  /** Attributes whose long data: values are set aside; the tree builder reads none of them. */
  var CUT_NAMES = 'src|srcset|href|xlink:href|poster|background';

  // A whitespace, the name, '=', the opening quote, the value, the same quote.
  var CUT_RE = new RegExp('\\s(?:' + CUT_NAMES + ')\\s*=\\s*(["\'])(data:[A-Za-z0-9+/=.;:,]{' + (MIN_CUT - 5) +
    ',})\\1', 'gi');

  // The elements whose attribute lists the tree builder compares ("Noah's Ark").
  var FORMATTING = { a: 1, b: 1, big: 1, code: 1, em: 1, font: 1, i: 1, nobr: 1, s: 1, small: 1, strike: 1,
    strong: 1, tt: 1, u: 1 };

  /** A fresh word of lower-case letters and digits (the parser lower-cases names: a lower-case word stays findable). */
  function randomWord() {
    var bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    var out = 'zvx';
    for (var i = 0; i < bytes.length; i++) out += (bytes[i] + 256).toString(16).slice(1);
    return out + 'v';
  }

  function asPieces(input) {
    return Array.isArray(input) ? input.map(String) : [String(input === null || input === undefined ? '' : input)];
  }

  /** True when the word occurs in the pieces' concatenation, across their joins too. */
  function occursIn(pieces, word) {
    var tail = '';
    for (var i = 0; i < pieces.length; i++) {
      var p = pieces[i];
      if (p.indexOf(word) >= 0 || (tail + p.slice(0, word.length - 1)).indexOf(word) >= 0) return true;
      tail = (tail + p).slice(-(word.length - 1));
    }
    return false;
  }

  /**
   * The text with its long data: values replaced by placeholders, and the
   * values in their order; null when there is nothing to cut or the text
   * already holds the placeholder word.
   * @param {string|string[]} input the text, or its pieces
   * @returns {{text: string, values: string[], word: string}|null}
   */
  function cutOut(input) {
    var pieces = asPieces(input);
    var word = randomWord();
    if (occursIn(pieces, word)) return null;
    var parts = [], values = [];
    for (var i = 0; i < pieces.length; i++) {
      var p = pieces[i];
      if (p.length < MIN_CUT) { parts.push(p); continue; }
      CUT_RE.lastIndex = 0;
      var from = 0, m;
      while ((m = CUT_RE.exec(p))) {
        var end = CUT_RE.lastIndex - 1;  // the closing quote
        var start = end - m[2].length;
        parts.push(p.slice(from, start), word + values.length);
        values.push(p.slice(start, end));
        from = end;
      }
      parts.push(from ? p.slice(from) : p);
    }
    if (!values.length) return null;
    return { text: parts.join(''), values: values, word: word };
  }

  /** The index a whole value stands for, or -1. */
  function placeholderIndex(value, cut) {
    if (value.length <= cut.word.length || value.slice(0, cut.word.length) !== cut.word) return -1;
    var n = Number(value.slice(cut.word.length));
    return n >= 0 && n < cut.values.length && value === cut.word + n ? n : -1;
  }

  /** Every element below the root, template contents included, in no particular order. */
  function elements(root) {
    var out = [], stack = [root];
    while (stack.length) {
      for (var n = dom.firstElement(stack.pop()); n; n = dom.nextElement(n)) {
        out.push(n);
        stack.push(n);
        var inner = dom.content(n);
        if (inner) stack.push(inner);
      }
    }
    return out;
  }

  /**
   * Puts the cut values back on the tree parsed from cut.text. False, with
   * nothing changed, when the tree does not prove that the whole text parses
   * to it with the values in place. `putBack`, when given, receives
   * { el, name, node, value } for each value put back (the name lower-cased).
   * @param {Document} doc
   * @param {{text: string, values: string[], word: string}} cut
   * @param {Array} [putBack]
   * @returns {boolean}
   */
  function restore(doc, cut, putBack) {
    var found = [], seen = new Array(cut.values.length), lengths = {};
    cut.values.forEach(function (v) { lengths[v.length] = 1; });
    var all = elements(doc);
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      var formatting = FORMATTING[dom.localName(el)] === 1;
      var list = dom.attrs(el);
      for (var k = 0; k < list.length; k++) {
        var value = String(list[k].value);
        var n = placeholderIndex(value, cut);
        if (n >= 0) {
          if (formatting && repeated(cut, n)) return false;
          found.push({ el: el, name: String(list[k].name).toLowerCase(), node: list[k].node, value: cut.values[n] });
          seen[n] = true;
        } else if (formatting && lengths[value.length] === 1 && cut.values.indexOf(value) >= 0) {
          return false;
        }
      }
    }
    for (var j = 0; j < seen.length; j++) if (!seen[j]) return false;
    found.forEach(function (f) {
      dom.setAttrValue(f.node, f.value);
      if (putBack) putBack.push(f);
    });
    return true;
  }

  /** Whether the same string as value n was cut at another place too. */
  function repeated(cut, n) {
    var v = cut.values[n];
    return cut.values.indexOf(v) !== n || cut.values.lastIndexOf(v) !== n;
  }

  /**
   * The parsed document of a file's text (or of its pieces): the tree the
   * HTML parser makes of the whole text, reached through the cut-out when
   * the text has long data: values; the markup, the text with the values
   * that were cut left out (else the whole text), for scans of the markup:
   * it differs from the text only inside those values; and what the read
   * knows of the long values it put back (knownValues). Reading a value of a
   * megabyte from the tree copies it each time, so those who need only its
   * length or its first characters ask here.
   * @param {string|string[]} input
   * @returns {{doc: Document, markup: string, valueLength: function(Element, string): number,
   *   heldValue: function(Element, string): ?string}}
   */
  function read(input) {
    var cut = cutOut(input);
    if (cut) {
      var doc = new DOMParser().parseFromString(cut.text, 'text/html');
      var putBack = [];
      if (restore(doc, cut, putBack)) {
        var known = knownValues(doc, putBack);
        return { doc: doc, markup: cut.text, valueLength: known.valueLength, heldValue: known.heldValue };
      }
    }
    var text = asPieces(input).join('');
    return { doc: new DOMParser().parseFromString(text, 'text/html'), markup: text, valueLength: unknownLength,
      heldValue: unknownValue };
  }

  function unknownLength() { return -1; }
  function unknownValue() { return null; }

  // The local names of CUT_NAMES (xlink:href is an href in the XLink namespace).
  var CUT_LOCAL_NAMES = ['src', 'srcset', 'href', 'poster', 'background'];

  /**
   * valueLength(el, name): the length of the long value put back on that
   * attribute, or -1 for any other; it holds for as long as the elements
   * live. heldValue(el, name): that value itself, or null; it answers only
   * until the end of the current task and only while the element's long
   * attributes are as the read left them (an observer of the tree tells),
   * so that the cleaner, which runs in the same task, can judge them without
   * reading them again, and the strings, which share the file's text, are
   * not kept with the document.
   */
  function knownValues(doc, putBack) {
    var lengths = new WeakMap(), values = new Map();
    putBack.forEach(function (f) {
      if (!lengths.has(f.el)) { lengths.set(f.el, Object.create(null)); values.set(f.el, Object.create(null)); }
      lengths.get(f.el)[f.name] = f.value.length;
      values.get(f.el)[f.name] = f.value;
    });
    // Template contents are trees of their own: each is watched too.
    var watch = new MutationObserver(function () {});
    var options = { attributes: true, subtree: true, attributeFilter: CUT_LOCAL_NAMES };
    watch.observe(doc, options);
    putBack.forEach(function (f) {
      for (var n = f.el; n; n = dom.parent(n)) {
        if (dom.type(n) === 11) { watch.observe(n, options); break; }
      }
    });
    queueMicrotask(function () {
      watch.disconnect();
      values = null;
    });
    return {
      valueLength: function (el, name) {
        var known = lengths.get(el);
        var n = known && known[String(name).toLowerCase()];
        return typeof n === 'number' ? n : -1;
      },
      heldValue: function (el, name) {
        if (!values || !values.has(el)) return null;  // most elements hold none: no need to ask the observer
        watch.takeRecords().forEach(function (r) { values.delete(r.target); });
        var known = values.get(el);
        var v = known && known[String(name).toLowerCase()];
        return typeof v === 'string' ? v : null;
      }
    };
  }

  // ==== Values kept for the shown document ===============================
  //
  // WebKit completes a URL attribute's value as a URL on every read of it
  // from a script (getAttribute, Attr.value) and on every copy of an image
  // element, about 5 ms per megabyte: a save of forty embedded images read
  // and copied each of them twice, most of its time. The strings are kept
  // here instead, by element, and every change to those attributes of a
  // kept element drops what is kept of it: the observer is on the element
  // itself, so it sees the change wherever the element is, in the document
  // or out of it. Only attributes without a namespace are kept (a filtered
  // observer never reports a namespaced one). The kept strings are the
  // attributes' own, which the elements hold anyway.

  var KEPT_NAMES = ['src', 'href', 'poster'];
  var kept = new WeakMap();
  var keptWatch = new MutationObserver(forgetChanged);
  var KEPT_OPTIONS = { attributes: true, attributeFilter: KEPT_NAMES };

  function forgetChanged(records) {
    for (var i = 0; i < records.length; i++) kept.delete(records[i].target);
  }

  /**
   * Keeps `value` as the current value of the attribute `name` of `el`;
   * the caller knows it to be that value now. Ignored for a name that is
   * not kept or that is not the element's attribute without a namespace.
   */
  function keep(el, name, value) {
    var n = String(name).toLowerCase();
    if (KEPT_NAMES.indexOf(n) < 0 || typeof value !== 'string') return;
    var node = el.getAttributeNode(n);
    if (!node || node.namespaceURI !== null) return;
    forgetChanged(keptWatch.takeRecords());
    var m = kept.get(el);
    if (!m) {
      m = Object.create(null);
      kept.set(el, m);
      keptWatch.observe(el, KEPT_OPTIONS);
    }
    m[n] = value;
  }

  /** The kept value of the attribute, or null when none is kept (or it changed since). */
  function keptValue(el, name) {
    forgetChanged(keptWatch.takeRecords());
    var m = kept.get(el);
    var v = m && m[String(name).toLowerCase()];
    return typeof v === 'string' ? v : null;
  }

  /**
   * The attribute's value as getAttribute gives it, from what is kept when
   * it can; a long value read is kept for the next time.
   */
  function attrValue(el, name) {
    var v = keptValue(el, name);
    if (v !== null) return v;
    v = el.getAttribute(name);
    if (v !== null && v.length >= MIN_CUT) keep(el, name, v);
    return v;
  }

  ZVX.longValues = { read: read, cutOut: cutOut, restore: restore, keep: keep, keptValue: keptValue,
    attrValue: attrValue, KEPT_NAMES: KEPT_NAMES };
})();
