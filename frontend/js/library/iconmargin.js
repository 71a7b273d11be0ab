// The margin of a user icon: what its drawing covers, measured in the page,
// and a viewBox with the same absolute margin on all four sides. The margin
// is stored in the icon's own file (data-zvx-margin, and data-zvx-vb0 with
// the viewBox the icon was registered with), so the registered state can
// always be restored; the drawing's paths are never changed.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var DRAWN = 'path, rect, circle, ellipse, line, polyline, polygon, text, image, use';
  // Definitions are not drawn; the <use> that draws them counts.
  var NOT_DRAWN = 'defs, clipPath, mask, pattern, marker, symbol';
  var VB0 = 'data-zvx-vb0';
  var MARGIN = 'data-zvx-margin';

  function insideDefinition(el, root) {
    for (var n = el.parentNode; n && n !== root; n = n.parentNode) {
      if (n.nodeType === 1 && n.matches(NOT_DRAWN)) return true;
    }
    return false;
  }

  function none(paint) {
    var p = String(paint || '').trim();
    return p === '' || p === 'none' || p === 'transparent' || /^rgba\(\s*0,\s*0,\s*0,\s*0\s*\)$/.test(p);
  }

  function paintsNothing(el) {
    var cs = getComputedStyle(el);
    var noFill = none(cs.fill) || parseFloat(cs.fillOpacity) === 0;
    var noStroke = none(cs.stroke) || parseFloat(cs.strokeOpacity) === 0 || parseFloat(cs.strokeWidth) === 0;
    return noFill && noStroke;
  }

  /** The box of what an svg element draws, in its own user units, or null. */
  function svgContentBox(root) {
    var rootCtm = root && typeof root.getScreenCTM === 'function' ? root.getScreenCTM() : null;
    if (!rootCtm) return null;
    var toRoot = rootCtm.inverse();
    var candidates = Array.prototype.filter.call(root.querySelectorAll(DRAWN), function (el) {
      return !insideDefinition(el, root);
    });
    function union(paintTest) {
      var box = null;
      candidates.forEach(function (el) {
        var b, ctm;
        try { b = el.getBBox(); ctm = el.getScreenCTM(); } catch (e) { return; }
        if (!ctm || !(b.width > 0 || b.height > 0)) return;
        if (paintTest && paintsNothing(el)) return;
        var m = toRoot.multiply(ctm);
        [[b.x, b.y], [b.x + b.width, b.y], [b.x, b.y + b.height], [b.x + b.width, b.y + b.height]].forEach(function (c) {
          var p = new DOMPoint(c[0], c[1]).matrixTransform(m);
          if (!box) box = { x0: p.x, y0: p.y, x1: p.x, y1: p.y };
          box.x0 = Math.min(box.x0, p.x); box.y0 = Math.min(box.y0, p.y);
          box.x1 = Math.max(box.x1, p.x); box.y1 = Math.max(box.y1, p.y);
        });
      });
      return box && { x: box.x0, y: box.y0, w: box.x1 - box.x0, h: box.y1 - box.y0 };
    }
    return union(true) || union(false);
  }

  /** Parses SVG text without running anything in it: the root svg element, or null. */
  function parseSvg(text) {
    var svg = new DOMParser().parseFromString(String(text), 'text/html').querySelector('svg');
    if (svg && typeof ZVX.sanitizeSvg === 'function') ZVX.sanitizeSvg(svg);
    return svg;
  }

  /** The drawn box of SVG text, measured in a hidden host; null on any failure. */
  function measureSvgHtml(text) {
    var host = null;
    try {
      var svg = parseSvg(text);
      if (!svg) return null;
      host = document.createElement('div');
      host.style.cssText = 'position:absolute;left:-99999px;top:0;width:400px;height:400px;visibility:hidden;';
      var placed = document.importNode(svg, true);
      placed.removeAttribute('id');
      placed.setAttribute('width', '400');
      placed.setAttribute('height', '400');
      host.appendChild(placed);
      document.body.appendChild(host);
      return svgContentBox(placed);
    } catch (e) {
      return null;
    } finally {
      if (host && host.parentNode) host.parentNode.removeChild(host);
    }
  }

  function round3(v) { return Math.round(v * 1000) / 1000; }

  /** A viewBox around the box with the margin (percent of its longer side) on every side. */
  function iconViewBoxFor(box, margin) {
    if (!box) return null;
    var m = Number(margin);
    var pad = Math.max(box.w, box.h) * (isFinite(m) ? m : 0) / 100;
    return [box.x - pad, box.y - pad, box.w + 2 * pad, box.h + 2 * pad].map(round3).join(' ');
  }

  function viewBoxNumbers(vb) {
    var n = String(vb || '').trim().split(/[\s,]+/).map(Number);
    return n.length === 4 && n.every(isFinite) ? n : null;
  }

  /** The icon's margin as stored, or as its viewBox leaves it around the drawing. */
  function readIconMargin(text) {
    var svg;
    try { svg = parseSvg(text); } catch (e) { return null; }
    if (!svg) return null;
    var box = measureSvgHtml(text);
    var saved = svg.getAttribute(MARGIN);
    var hasSaved = saved !== null && saved !== '';
    var vb = svg.getAttribute('viewBox') || '';
    var margin = null;
    if (hasSaved && isFinite(Number(saved))) {
      margin = Number(saved);
    } else {
      var n = viewBoxNumbers(vb);
      if (n && box && box.w > 0 && box.h > 0) {
        var gap = Math.min(box.x - n[0], box.y - n[1], n[0] + n[2] - (box.x + box.w), n[1] + n[3] - (box.y + box.h));
        margin = Math.max(0, Math.round(gap / Math.max(box.w, box.h) * 1000) / 10);
      }
    }
    return { vb: vb, vb0: svg.getAttribute(VB0) || '', box: box, margin: margin, hasSaved: hasSaved };
  }

  /**
   * The icon file's text with the margin applied, or with the registered
   * viewBox restored when the margin is null or empty; null when the text
   * holds no svg or its drawing cannot be measured. The prolog before <svg
   * stays as written; the root element is rewritten from the parsed file.
   */
  function applyIconMargin(text, margin) {
    var s = String(text);
    var at = s.search(/<svg/i);
    if (at < 0) return null;
    var prolog = s.slice(0, at);
    // The file as written, parsed (not cleaned: it is the user's own file and
    // goes back to the folder; it is cleaned again whenever it is read).
    var svg = new DOMParser().parseFromString(s, 'text/html').querySelector('svg');
    if (!svg) return null;
    if (margin === null || margin === undefined || margin === '') {
      var vb0 = svg.getAttribute(VB0);
      if (vb0) svg.setAttribute('viewBox', vb0);
      else if (vb0 === '') svg.removeAttribute('viewBox');
      svg.removeAttribute(VB0);
      svg.removeAttribute(MARGIN);
      return prolog + svg.outerHTML;
    }
    var box = measureSvgHtml(s);
    if (!box) return null;
    if (!svg.hasAttribute(VB0)) svg.setAttribute(VB0, svg.getAttribute('viewBox') || '');
    var m = Math.round(Number(margin) * 10) / 10;
    svg.setAttribute(MARGIN, String(isFinite(m) ? m : 0));
    svg.setAttribute('viewBox', iconViewBoxFor(box, margin));
    return prolog + svg.outerHTML;
  }

  ZVX.svgContentBox = svgContentBox;
  ZVX.measureSvgHtml = measureSvgHtml;
  ZVX.iconViewBoxFor = iconViewBoxFor;
  ZVX.readIconMargin = readIconMargin;
  ZVX.applyIconMargin = applyIconMargin;
})();
