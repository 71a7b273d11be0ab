// Line wrapping of drawing texts (text shapes and callouts): words and URLs
// are never broken, every Japanese character may end a line, and closing
// punctuation, small kana and dashes never begin one.
//
// Widths are measured on a canvas of the application page with the font of
// the open document's `.page`, so nothing is inserted into the document to
// measure. The result is a list of {text, wr}: `wr` marks a line that begins
// because of wrapping (written as data-wr, so that reading back joins it to
// the line before without a newline).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var kit = (ZVX.drawKit = ZVX.drawKit || {});

  // A run of these is one unit: words, numbers, URLs, paths, e-mail
  // addresses. The colon belongs to the run so that "https://…" stays whole.
  var WORD_RUN = /[A-Za-z0-9._@#%$&+=\/\\'":-]+/y;
  // Characters that must not begin a line (the Japanese line-break rule).
  var NO_LINE_START = '。、．，）］｝」』】〉》!?！？:;：；ぁぃぅぇぉっゃゅょァィゥェォッャュョー―‐～';
  var FALLBACK_FONT = { weight: '400', family: 'sans-serif' };

  var ctx = null;

  /** The weight and family of the document's `.page`, or the fallback. */
  function docFont() {
    try {
      var fd = ZVX.docapi && ZVX.docapi.frameDoc && ZVX.docapi.frameDoc();
      var page = fd && fd.querySelector('.page');
      if (!page) return FALLBACK_FONT;
      var cs = fd.defaultView.getComputedStyle(page);
      return { weight: cs.fontWeight || '400', family: cs.fontFamily || 'sans-serif' };
    } catch (e) {
      return FALLBACK_FONT;
    }
  }

  /** A measuring function for one font size; falls back to an estimate without a canvas. */
  function measurer(fs) {
    if (!ctx) {
      var c = document.createElement('canvas');
      ctx = c.getContext && c.getContext('2d');
    }
    if (!ctx) return function (t) { return Array.from(t).length * fs; };
    var f = docFont();
    ctx.font = f.weight + ' ' + fs + 'px ' + f.family;
    return function (t) { return ctx.measureText(t).width; };
  }

  /** The units of one paragraph: word runs whole, every other character alone. */
  function units(par) {
    var out = [];
    var i = 0;
    while (i < par.length) {
      WORD_RUN.lastIndex = i;
      var m = WORD_RUN.exec(par);
      if (m) { out.push(m[0]); i += m[0].length; continue; }
      var cp = par.codePointAt(i);
      var ch = String.fromCodePoint(cp);
      out.push(ch);
      i += ch.length;
    }
    return out;
  }

  /**
   * Wraps text at font size fs within width w (view box units).
   * @param {string} text
   * @param {number} fs
   * @param {number} w  without a positive width every paragraph is one line
   * @param {function(string):number=} measure  width of a text (tests pass their own)
   * @returns {Array<{text: string, wr: boolean}>}
   */
  function wrapLines(text, fs, w, measure) {
    var pars = String(text === null || text === undefined ? '' : text).split(/\r\n|\r|\n/);
    if (!(w > 0)) return pars.map(function (p) { return { text: p, wr: false }; });
    var width = measure || measurer(fs);
    var lines = [];
    pars.forEach(function (par) {
      var line = '', wrapped = false;
      units(par).forEach(function (u) {
        if (line === '' || width(line + u) <= w) { line += u; return; }
        if (u.length === 1 && NO_LINE_START.indexOf(u) >= 0) { line += u; return; }
        lines.push({ text: line, wr: wrapped });
        line = u;
        wrapped = true;
      });
      lines.push({ text: line, wr: wrapped });
    });
    return lines.length ? lines : [{ text: '', wr: false }];
  }

  kit.wrapLines = wrapLines;
  kit.NO_LINE_START = NO_LINE_START;
})();
