// The traced SVG as the trace dialog uses it (ZVX.traceSvg): the tracer's
// text made ready for the page, the output frame, fitting the traced
// object into it, and the composite that is previewed and saved.
//
// Invariant: the composite never nests an `svg` while the object lies
// inside the frame. Icon definitions are later cut out of the sprite file
// as text, and a nested closing tag would end a definition early; only an
// object that sticks out (and must be clipped) gets a nested `svg`.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var FRAME_BASE = 1000;   // the frame's shorter side, in frame units
  var FREE_MIN = 250;      // smallest side of a free frame while dragging
  var ASPECTS = { square: 1, '4:3': 4 / 3, '3:4': 3 / 4 };
  var INSIDE_SLACK = 0.01;
  var SVG_NS = 'http://www.w3.org/2000/svg';

  function r2(v) { return String(Math.round(v * 100) / 100); }

  /**
   * The tracer's text without its XML declaration, with a viewBox made
   * from numeric width and height when the root has none.
   */
  function finalise(text) {
    var t = String(text || '').replace(/^\s*<\?xml[^>]*\?>\s*/i, '');
    var m = /<svg\b[^>]*>/i.exec(t);
    if (!m || /\sviewBox\s*=/i.test(m[0])) return t;
    var w = /\swidth\s*=\s*"([\d.]+)"/i.exec(m[0]), h = /\sheight\s*=\s*"([\d.]+)"/i.exec(m[0]);
    if (!w || !h) return t;
    var tag = m[0].replace(/\s*(\/?)>$/, ' viewBox="0 0 ' + w[1] + ' ' + h[1] + '"$1>');
    return t.slice(0, m.index) + tag + t.slice(m.index + m[0].length);
  }

  /** The root's viewBox numbers [x, y, w, h], or null. */
  function viewBoxOf(text) {
    var m = /<svg\b[^>]*\sviewBox\s*=\s*"([^"]*)"/i.exec(String(text || ''));
    if (!m) return null;
    var n = m[1].trim().split(/[\s,]+/).map(Number);
    return n.length === 4 && n.every(isFinite) && n[2] > 0 && n[3] > 0 ? n : null;
  }

  /** The frame's size for a ratio (width ÷ height): the shorter side is FRAME_BASE. */
  function frameSize(ratio) {
    var r = ratio > 0 ? ratio : 1;
    return r >= 1 ? { w: FRAME_BASE * r, h: FRAME_BASE } : { w: FRAME_BASE, h: FRAME_BASE / r };
  }

  /** The object's box relative to the viewBox (0…1), the whole viewBox when unmeasured. */
  function relativeBox(box, vb) {
    if (!box || !vb || !(box.w > 0) || !(box.h > 0)) return { x: 0, y: 0, w: 1, h: 1 };
    return { x: (box.x - vb[0]) / vb[2], y: (box.y - vb[1]) / vb[3], w: box.w / vb[2], h: box.h / vb[3] };
  }

  /** Width ÷ height of the object, from its relative box and the viewBox. */
  function objectAspect(rel, vb) { return (rel.w / rel.h) * (vb[2] / vb[3]); }

  /** The placement {x, y, w} that fits the object into the frame with a margin (percent). */
  function fit(frame, aspect, marginPct) {
    var m = Math.max(0, Number(marginPct) || 0) / 100;
    var w = Math.min(frame.w * (1 - 2 * m), frame.h * (1 - 2 * m) * aspect);
    var h = w / aspect;
    return { x: (frame.w - w) / 2, y: (frame.h - h) / 2, w: w };
  }

  /** The width that just fits the frame with no margin. */
  function fullWidth(frame, aspect) { return Math.min(frame.w, frame.h * aspect); }

  /**
   * The composite SVG: the trace's content placed in the frame.
   * @param {string} trace  finalised trace
   * @param {{x:number,y:number,w:number,h:number}} rel  the object's relative box
   * @param {{x:number,y:number,w:number}|null} place
   * @param {{w:number,h:number}} frame
   * @param {number} aspect  object width ÷ height
   */
  function composite(trace, rel, place, frame, aspect) {
    var vb = viewBoxOf(trace);
    if (!vb || !rel || !place) return trace;
    var start = /<svg\b[^>]*>/i.exec(trace);
    var end = trace.lastIndexOf('</svg>');
    if (!start || end < start.index) return trace;
    var content = trace.slice(start.index + start[0].length, end);
    var bx = vb[0] + rel.x * vb[2], by = vb[1] + rel.y * vb[3], bw = rel.w * vb[2], bh = rel.h * vb[3];
    var w = place.w, h = place.w / aspect;
    var inside = place.x >= -INSIDE_SLACK && place.y >= -INSIDE_SLACK &&
      place.x + w <= frame.w + INSIDE_SLACK && place.y + h <= frame.h + INSIDE_SLACK;
    var wrapped;
    if (inside) {
      var s = Math.min(w / bw, h / bh);
      var tx = place.x + (w - bw * s) / 2 - bx * s, ty = place.y + (h - bh * s) / 2 - by * s;
      wrapped = '<g transform="translate(' + tx + ',' + ty + ') scale(' + s + ')">' + content + '</g>';
    } else {
      wrapped = '<svg x="' + r2(place.x) + '" y="' + r2(place.y) + '" width="' + r2(w) + '" height="' + r2(h) + '" viewBox="' +
        [bx, by, bw, bh].map(r2).join(' ') + '" preserveAspectRatio="xMidYMid meet">' + content + '</svg>';
    }
    return '<svg xmlns="' + SVG_NS + '" viewBox="0 0 ' + r2(frame.w) + ' ' + r2(frame.h) + '" preserveAspectRatio="xMidYMid meet">' +
      wrapped + '</svg>';
  }

  ZVX.traceSvg = {
    FRAME_BASE: FRAME_BASE, FREE_MIN: FREE_MIN, ASPECTS: ASPECTS,
    finalise: finalise, viewBoxOf: viewBoxOf, frameSize: frameSize, relativeBox: relativeBox,
    objectAspect: objectAspect, fit: fit, fullWidth: fullWidth, composite: composite
  };
})();
