// The saved page's markup written straight from the live page, without the
// output copy.
//
// A save writes the outer HTML of a cleaned copy of the page (js/document,
// cleanPageHtml). For a long page the copy, the cleaner's pass over it and
// the removal of the editor's marks took more time than the serialising
// itself. Most saves change nothing in the copy but the marks: the page in
// the frame went through the cleaner when it came in, and the editor writes
// no markup the cleaner would take. Then the live page's own serialisation,
// with the marks cut out of its text, is the very text the copy gives.
//
// Invariants:
// - `fromLive` answers only what the copy road would write, byte for byte;
//   whenever that cannot be shown it answers null and the save makes the
//   copy. Shown means: the cleaner, asked without changing anything
//   (ZVX.isClean), would leave the page as it is; nothing on the page needs
//   work that only a copy can take (an open in-place edit, lazy-loading
//   marks, the editor's runtime elements, references made relative to the
//   file, a leading line feed of a pre); and every mark's text occurs in
//   the markup exactly as often as the elements that carry it.
// - The live page is only read.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /** Attributes the editor sets on the live page only; every saved copy loses them. */
  var EDIT_MARKS = ['data-zvx-id', 'data-zvx-empty', 'data-zvx-over', 'data-zvx-rows'];

  // What only the copy's own steps take off or rewrite: an open in-place
  // edit (ZVX.inlineEdit.stripMarks), the editor's runtime elements, the
  // references written relative to the file, the lazy-loading marks.
  var COPY_WORK = '.zvx-inline-on, [data-zvx-caret], [data-zvx-runtime], [data-zvx-abspath], [data-zvx-posterabs]';

  // Mark values that stand in markup as they are: nothing in them is escaped.
  var PLAIN_VALUE = /^[A-Za-z0-9_.:-]*$/;

  /**
   * The text each mark of the page stands as in its markup (' name="value"',
   * which the serialiser writes for an attribute whose value needs no
   * escaping) with the number of elements that carry it; null when a mark
   * cannot be cut out as text. An element's mark is the attribute
   * removeAttribute(name) takes, the one the copy road removes.
   * @returns {Map<string, number>|null}
   */
  function markTexts(live, names) {
    var out = new Map();
    for (var k = 0; k < names.length; k++) {
      var name = names[k];
      var sel = '[' + name + ']';
      var first = live.matches(sel) ? live : live.querySelector(sel);
      if (!first) continue;
      var v = first.getAttribute(name);
      // Most marks have one value (the later-drawn blocks' is empty): the
      // engine counts them without a call per element.
      var other = sel + ':not([' + name + '="' + v + '"])';
      if (v !== null && PLAIN_VALUE.test(v) && !live.matches(other) && !live.querySelector(other)) {
        out.set(' ' + name + '="' + v + '"', live.querySelectorAll(sel).length + (first === live ? 1 : 0));
        continue;
      }
      var byValue = Object.create(null);
      var els = Array.prototype.slice.call(live.querySelectorAll(sel));
      if (first === live) els.push(live);
      for (var i = 0; i < els.length; i++) {
        var value = els[i].getAttribute(name);
        if (value === null) return null;
        if (byValue[value] === undefined) {
          if (!PLAIN_VALUE.test(value)) return null;
          byValue[value] = 0;
        }
        byValue[value]++;
      }
      Object.keys(byValue).forEach(function (val) { out.set(' ' + name + '="' + val + '"', byValue[val]); });
    }
    return out;
  }

  /**
   * The markup without the marks' texts, or null. Each element that carries
   * a mark writes its text at least once, so a text found exactly as often
   * as its elements stands nowhere else (in no text, comment or template);
   * the texts begin with their only blank, so no two finds overlap, and the
   * length that goes tells how many there were.
   */
  function withoutMarks(html, marks) {
    var out = html;
    var ok = true;
    marks.forEach(function (count, text) {
      if (!ok) return;
      var cut = out.replaceAll(text, '');
      ok = out.length - cut.length === count * text.length;
      out = cut;
    });
    return ok ? out : null;
  }

  /**
   * The outer HTML of the page's cleaned output copy, read from the live
   * page itself; null when only the copy can tell (see the invariants).
   * The caller has baked the typed values into the page already and takes
   * the copy road for a page with long values to hold.
   * @param {Element} live the frame's page element
   * @returns {string|null}
   */
  function fromLive(live) {
    var dom = ZVX.safeDom;
    if (!dom.isElement(live)) return null;
    var html = dom.outerHTML(live);
    // First: a page the cleaner leaves alone has no names that could hide
    // the members used below.
    if (!ZVX.isClean(live, html)) return null;
    var copyWork = COPY_WORK + ', [' + ZVX.lazyImages.MARK + ']';
    if (live.matches(copyWork) || live.querySelector(copyWork)) return null;
    if (ZVX.leadBreaks.needed(live)) return null;
    var marks = markTexts(live, [ZVX.laterBlocks.MARK].concat(EDIT_MARKS));
    return marks ? withoutMarks(html, marks) : null;
  }

  ZVX.pageText = { EDIT_MARKS: EDIT_MARKS, fromLive: fromLive };
})();
