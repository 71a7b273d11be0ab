// Ids of parts that arrive as copies (duplicate, paste, insert): a copy
// must not bring an id the document already has, or every link and table
// of contents entry to that id jumps to whichever element comes first.
// ZVX.copyIds.separate renames the copy's clashing ids and, inside the
// copy, everything that refers to them, so that a copy's own links and
// targets stay paired; the document's elements keep their ids.
//
// Invariants:
// - Only the copy changes; a reference inside the copy to an id the copy
//   does not define (a link to a section elsewhere, an icon of the sprite
//   block) is left as it is.
// - A new id is the old one (without a number it already ends in) with
//   "-2", "-3" … added, the first that no element of the document or of
//   the copy has.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /** Attributes that hold one id or a list of ids separated by white space. */
  var ID_LISTS = ['for', 'headers', 'list', 'form', 'aria-labelledby', 'aria-describedby', 'aria-controls',
    'aria-owns', 'aria-flowto', 'aria-activedescendant', 'aria-details', 'aria-errormessage', 'popovertarget',
    'commandfor', 'itemref'];
  /** Attributes that hold a fragment link: "#" + id. */
  var LINKS = ['href', 'xlink:href'];
  /** A CSS or SVG paint reference: url(#id), quoted or not. */
  var URL_REF = /url\(\s*(['"]?)#([^'")\s]+)\1\s*\)/g;

  function elementsOf(node) {
    if (node.nodeType !== 1) return [];
    return [node].concat(Array.prototype.slice.call(node.querySelectorAll('*')));
  }

  function idsOf(doc) {
    var taken = new Set();
    Array.prototype.forEach.call(doc.querySelectorAll('[id]'), function (el) { taken.add(el.id); });
    return taken;
  }

  /** The first free id of the id's family: a copy of "s2-2" is "s2-3", not "s2-2-2". */
  function freeId(id, taken) {
    var base = id.replace(/-\d+$/, '') || id;
    for (var n = 2; ; n++) if (!taken.has(base + '-' + n)) return base + '-' + n;
  }

  /** The id a reference to an id of the copy now names: its own part's element first, else the copy's first. */
  function lookup(own, first) {
    return function (id) { return own.has(id) ? own.get(id) : first.has(id) ? first.get(id) : null; };
  }

  function renamedUrls(text, find) {
    return text.replace(URL_REF, function (all, q, id) {
      var to = find(id);
      return to ? 'url(' + q + '#' + to + q + ')' : all;
    });
  }

  /** Points the element's references at the renamed ids. */
  function follow(el, find) {
    Array.prototype.slice.call(el.attributes).forEach(function (a) {
      var v = a.value, next = v;
      if (LINKS.indexOf(a.name) >= 0) {
        var to = v.charAt(0) === '#' ? find(v.slice(1)) : null;
        if (to) next = '#' + to;
      } else if (ID_LISTS.indexOf(a.name) >= 0) {
        next = v.split(/(\s+)/).map(function (t) { return find(t) || t; }).join('');
      } else if (v.indexOf('url(') >= 0) {
        next = renamedUrls(v, find);
      }
      if (next !== v) el.setAttributeNS(a.namespaceURI, a.name, next);
    });
    // Styles inside an inline drawing may paint with the drawing's own gradients.
    if (el.localName === 'style' && el.textContent.indexOf('url(') >= 0) {
      var css = renamedUrls(el.textContent, find);
      if (css !== el.textContent) el.textContent = css;
    }
  }

  /**
   * Renames the ids of the new nodes (not yet in the document) that the
   * document, or an earlier node of the copy, already has, and the copy's
   * references to them. Returns the number of ids renamed.
   * @param {Node[]} nodes
   * @param {Document} doc
   * @returns {number}
   */
  function separate(nodes, doc) {
    var parts = nodes.map(elementsOf);
    var any = parts.some(function (els) { return els.some(function (el) { return el.id !== ''; }); });
    if (!any || !doc) return 0;
    var taken = idsOf(doc);
    var first = new Map();
    var own = parts.map(function () { return new Map(); });
    var renamed = 0;
    parts.forEach(function (els, k) {
      els.forEach(function (el) {
        var id = el.id;
        if (id === '') return;
        var now = id;
        if (taken.has(id)) {
          now = freeId(id, taken);
          el.id = now;
          renamed++;
        }
        taken.add(now);
        // What each id of the copy became, kept or renamed: the first element with it wins.
        if (!own[k].has(id)) own[k].set(id, now);
        if (!first.has(id)) first.set(id, now);
      });
    });
    // A reference goes to its own part's target when the part has one (two
    // copies of one part pasted at once stay two pairs), else to the copy's.
    if (renamed) parts.forEach(function (els, k) {
      var find = lookup(own[k], first);
      els.forEach(function (el) { follow(el, find); });
    });
    return renamed;
  }

  ZVX.copyIds = { separate: separate };
})();
