// Document runtime, part module imgzoom: click-to-zoom for single images.
//
// A click on the image of a .zvx-imgzoom host opens a viewer over the page
// (wheel, drag, pinch, double click, buttons, keys). Sizes are measured
// against the image's natural size, so 100 % is one image pixel per screen
// pixel. Invariant of every draw: the picture is centred on an axis where
// it is smaller than the stage, and otherwise no edge of it lies inside the
// stage (a small move can never throw it out of sight).
(function () {
  'use strict';
  var R = window.ZVXRT || (window.ZVXRT = {});

  var MAX_SCALE = 8;
  var WHEEL_K = 0.0015;
  var KEY_STEP = 60;
  var ZOOM_STEP = 1.25;
  var DRAG_PX = 4;
  var EPS = 0.000001;
  var FIT_EPS = 0.001;
  var ERR_STYLE = 'position:absolute;left:0;right:0;top:50%;transform:translateY(-50%);margin:0;' +
    'text-align:center;color:#fff;font-size:14px;';

  function hasClass(el, name) {
    var c = el && el.getAttribute ? el.getAttribute('class') : null;
    return !!c && (' ' + c + ' ').replace(/[\t\r\n\f]/g, ' ').indexOf(' ' + name + ' ') >= 0;
  }

  function setClass(el, name, on) {
    var has = hasClass(el, name);
    if (on && !has) el.className = (el.className ? el.className + ' ' : '') + name;
    else if (!on && has) {
      el.className = (' ' + el.className + ' ').replace(' ' + name + ' ', ' ').replace(/^ +| +$/g, '');
    }
  }

  function tryFocus(el) {
    try {
      if (el && typeof el.focus === 'function') el.focus();
    } catch (e) {
      // a focus target that cannot take it is left alone
    }
  }

  function make(doc, tag, cls, text) {
    var el = doc.createElement(tag);
    if (cls) el.className = cls;
    el.setAttribute('data-zvx-runtime', '1');
    if (text !== undefined) el.textContent = text;
    return el;
  }

  function button(doc, cls, text, label, title) {
    var b = make(doc, 'button', cls, text);
    b.setAttribute('type', 'button');
    if (label) b.setAttribute('aria-label', label);
    if (title) b.setAttribute('title', title);
    return b;
  }

  // Opens one viewer; `onClosed` runs once after it closed. Answers its
  // close function.
  function openViewer(doc, src, alt, caption, drawing, onClosed) {
    var win = doc.defaultView;
    var prev = doc.activeElement;

    var mask = make(doc, 'div', 'zvx-iz-mask');
    mask.setAttribute('role', 'dialog');
    mask.setAttribute('aria-modal', 'true');
    if (alt) mask.setAttribute('aria-label', alt);
    var stage = make(doc, 'div', 'zvx-iz-stage');
    var img = make(doc, 'img', 'zvx-iz-img');
    img.setAttribute('alt', alt);
    img.setAttribute('draggable', 'false');
    stage.appendChild(img);
    // The drawing copy lies inside the mask, which carries the runtime mark;
    // image and drawing always get the same transform, so they never drift.
    var draw = null;
    if (drawing) {
      draw = drawing.cloneNode(true);
      draw.setAttribute('class', 'zvx-iz-draw');
      draw.removeAttribute('style');
      stage.appendChild(draw);
    }
    var closeBtn = button(doc, 'zvx-iz-close', '×', '閉じる');
    var bar = make(doc, 'div', 'zvx-iz-bar');
    var outBtn = button(doc, 'iz-out', '\u2212', '縮小');
    var pctBtn = button(doc, 'iz-pct', '100%', null, '押すと全体表示に戻します');
    var inBtn = button(doc, 'iz-in', '\uFF0B', '拡大');
    bar.appendChild(outBtn);
    bar.appendChild(pctBtn);
    bar.appendChild(inBtn);
    mask.appendChild(stage);
    mask.appendChild(closeBtn);
    mask.appendChild(bar);
    if (caption) mask.appendChild(make(doc, 'div', 'zvx-iz-cap', caption));

    // Viewer state: scale, offset of the picture's top-left corner from the
    // stage's, natural size, fit scale, loaded with a non-zero size.
    var s = 1, tx = 0, ty = 0, w0 = 0, h0 = 0, fit = 1, ready = false;
    var W = 0, H = 0, left = 0, top = 0;
    var pointers = {};
    var order = [];
    var pinch = null;
    var dragged = false;
    var pressOnImage = false;
    var pressX = 0, pressY = 0;
    var closed = false;

    function minScale() { return Math.min(fit, 1) / 2; }

    function measure() {
      var r = stage.getBoundingClientRect();
      W = r.width;
      H = r.height;
      left = r.left;
      top = r.top;
    }

    function fitScale() {
      measure();
      if (!w0 || !h0 || !W || !H) return 1;
      return Math.min(1, W / w0, H / h0);
    }

    function clampAxis(t, size, room) {
      if (size <= room) return (room - size) / 2;
      return Math.min(0, Math.max(room - size, t));
    }

    function paint() {
      measure();
      var w = w0 * s, h = h0 * s;
      tx = clampAxis(tx, w, W);
      ty = clampAxis(ty, h, H);
      var tf = 'translate(' + tx + 'px,' + ty + 'px) scale(' + s + ')';
      img.style.transform = tf;
      img.style.webkitTransform = tf;
      if (draw) {
        draw.style.transform = tf;
        draw.style.webkitTransform = tf;
      }
      pctBtn.textContent = Math.round(s * 100) + '%';
      setClass(stage, 'iz-pannable', w > W + 0.5 || h > H + 0.5);
      outBtn.disabled = s <= minScale() + EPS;
      inBtn.disabled = s >= MAX_SCALE - EPS;
    }

    // Whatever is under (px, py) stays there. Answers whether the scale changed.
    function zoomAt(next, px, py) {
      var ns = Math.max(minScale(), Math.min(MAX_SCALE, next));
      if (ns === s) return false;
      var ix = (px - tx) / s, iy = (py - ty) / s;
      s = ns;
      tx = px - ix * s;
      ty = py - iy * s;
      paint();
      return true;
    }

    function zoomCentre(factor) {
      measure();
      zoomAt(s * factor, W / 2, H / 2);
    }

    function reset() {
      fit = fitScale();
      s = fit;
      tx = 0;
      ty = 0;
      paint();
    }

    function stagePoint(clientX, clientY) {
      measure();
      return { x: clientX - left, y: clientY - top };
    }

    function atFit() { return Math.abs(s - fit) < FIT_EPS; }

    function onLoad() {
      if (ready || closed) return;
      w0 = img.naturalWidth || img.width || 0;
      h0 = img.naturalHeight || img.height || 0;
      if (!w0 || !h0) return;
      if (draw) {
        draw.style.width = w0 + 'px';
        draw.style.height = h0 + 'px';
      }
      setClass(mask, 'iz-ready', true);
      ready = true;
      reset();
    }

    function onError() {
      if (closed) return;
      var p = make(doc, 'p', 'iz-err', '画像を読み込めませんでした。');
      p.setAttribute('style', ERR_STYLE);
      stage.appendChild(p);
    }

    function onWheel(e) {
      e.preventDefault();
      if (!ready) return;
      var d = e.deltaY || 0;
      if (e.deltaMode === 1) d *= 16;
      else if (e.deltaMode === 2) d *= 400;
      var p = stagePoint(e.clientX, e.clientY);
      zoomAt(s * Math.exp(-d * WHEEL_K), p.x, p.y);
    }

    function pinchOf() {
      var a = pointers[order[0]], b = pointers[order[1]];
      var dx = b.x - a.x, dy = b.y - a.y;
      return { d: Math.sqrt(dx * dx + dy * dy), x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
    }

    function onPointerDown(e) {
      if (!ready) return;
      dragged = false;
      // Before the capture, which turns every later target into the stage.
      pressOnImage = e.target === img;
      pressX = e.clientX;
      pressY = e.clientY;
      if (!pointers.hasOwnProperty(e.pointerId)) order.push(e.pointerId);
      pointers[e.pointerId] = { x: e.clientX, y: e.clientY };
      try {
        stage.setPointerCapture(e.pointerId);
      } catch (x) {
        // capture is a convenience
      }
      if (order.length === 2) pinch = pinchOf();
      setClass(stage, 'iz-grabbing', true);
    }

    function onPointerMove(e) {
      var p = pointers[e.pointerId];
      if (!p || !ready) return;
      var dx = e.clientX - p.x, dy = e.clientY - p.y;
      p.x = e.clientX;
      p.y = e.clientY;
      if (Math.abs(e.clientX - pressX) > DRAG_PX || Math.abs(e.clientY - pressY) > DRAG_PX) dragged = true;
      if (order.length >= 2 && pinch) {
        var now = pinchOf();
        if (pinch.d > 0 && now.d > 0) {
          tx += now.x - pinch.x;
          ty += now.y - pinch.y;
          var c = stagePoint(now.x, now.y);
          if (!zoomAt(s * now.d / pinch.d, c.x, c.y)) paint();
        }
        pinch = now;
      } else if (order.length === 1) {
        tx += dx;
        ty += dy;
        paint();
      }
    }

    function onPointerUp(e) {
      if (pointers.hasOwnProperty(e.pointerId)) {
        delete pointers[e.pointerId];
        for (var i = 0; i < order.length; i++) {
          if (order[i] === e.pointerId) { order.splice(i, 1); break; }
        }
      }
      try {
        stage.releasePointerCapture(e.pointerId);
      } catch (x) {
        // not captured
      }
      if (order.length < 2) pinch = null;
      if (order.length === 0) setClass(stage, 'iz-grabbing', false);
    }

    // Some engines take a finger gesture for page scrolling or page zoom.
    function onTouchMove(e) {
      if (ready) e.preventDefault();
    }

    function onDblClick(e) {
      if (!ready) return;
      e.preventDefault();
      var p = stagePoint(e.clientX, e.clientY);
      if (atFit() && fit < 1) zoomAt(1, p.x, p.y);
      else if (atFit()) zoomAt(2, p.x, p.y);
      else reset();
    }

    function onKey(e) {
      var k = e.key;
      if (k === 'Escape' || k === 'Esc') {
        e.preventDefault();
        close();
        return;
      }
      if (!ready) return;
      if (k === '+' || k === '=') zoomCentre(ZOOM_STEP);
      else if (k === '-' || k === '_') zoomCentre(1 / ZOOM_STEP);
      else if (k === '0') reset();
      else if (k === 'ArrowLeft' || k === 'Left') { tx += KEY_STEP; paint(); }
      else if (k === 'ArrowRight' || k === 'Right') { tx -= KEY_STEP; paint(); }
      else if (k === 'ArrowUp' || k === 'Up') { ty += KEY_STEP; paint(); }
      else if (k === 'ArrowDown' || k === 'Down') { ty -= KEY_STEP; paint(); }
      else return;
      e.preventDefault();
    }

    // The whole picture stays whole; a zoomed one keeps its scale, so the
    // reader keeps the place.
    function onResize() {
      if (!ready) return;
      var was = atFit();
      fit = fitScale();
      if (was) {
        s = fit;
        tx = 0;
        ty = 0;
      }
      paint();
    }

    function onMaskClick(e) {
      // Releasing after a drag, or after a press on the image (whose click
      // target the capture turned into the stage), never closes.
      if (dragged) { dragged = false; return; }
      if (pressOnImage) { pressOnImage = false; return; }
      if (e.target === mask || e.target === stage) close();
    }

    function onOut() { zoomCentre(1 / ZOOM_STEP); }
    function onIn() { zoomCentre(ZOOM_STEP); }
    function onPct() { if (ready) reset(); }
    function onClose() { close(); }

    var wheelOpt = { passive: false };
    var listeners = [
      [mask, 'wheel', onWheel, wheelOpt],
      [mask, 'click', onMaskClick, false],
      [stage, 'pointerdown', onPointerDown, false],
      [stage, 'pointermove', onPointerMove, false],
      [stage, 'pointerup', onPointerUp, false],
      [stage, 'pointercancel', onPointerUp, false],
      [stage, 'touchmove', onTouchMove, wheelOpt],
      [stage, 'dblclick', onDblClick, false],
      [doc, 'keydown', onKey, true],
      [win, 'resize', onResize, false],
      [img, 'load', onLoad, false],
      [img, 'error', onError, false],
      [outBtn, 'click', onOut, false],
      [inBtn, 'click', onIn, false],
      [pctBtn, 'click', onPct, false],
      [closeBtn, 'click', onClose, false]
    ];

    function close() {
      if (closed) return;
      closed = true;
      for (var i = 0; i < listeners.length; i++) {
        var l = listeners[i];
        if (l[0]) l[0].removeEventListener(l[1], l[2], l[3]);
      }
      if (mask.parentNode) mask.parentNode.removeChild(mask);
      if (prev && prev !== doc.body && doc.documentElement && doc.documentElement.contains(prev)) tryFocus(prev);
      onClosed();
    }

    (doc.body || doc.documentElement).appendChild(mask);
    for (var i = 0; i < listeners.length; i++) {
      var l = listeners[i];
      if (l[0]) l[0].addEventListener(l[1], l[2], l[3]);
    }
    img.setAttribute('src', src);
    if (img.complete && img.naturalWidth) onLoad();
    paint();
    tryFocus(closeBtn);
    return close;
  }

  function hasDirectLink(host) {
    for (var n = host.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === 1 && String(n.nodeName).toUpperCase() === 'A' && n.hasAttribute('href')) return true;
    }
    return false;
  }

  function captionOf(host) {
    for (var n = host.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === 1 && String(n.nodeName).toUpperCase() === 'FIGCAPTION') {
        return String(n.textContent || '').replace(/^\s+|\s+$/g, '');
      }
    }
    return '';
  }

  function drawingOf(host) {
    var box = host.querySelector('.zvx-draw-box');
    if (!box) return null;
    for (var n = box.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === 1 && String(n.nodeName).toLowerCase() === 'svg') return n;
    }
    return null;
  }

  /**
   * Wires every image-zoom host below the root (hosts with a direct child
   * link are left alone: a click would have two destinations).
   * @param {Document|Element} root
   * @returns {function()} off: removes the listeners, closes open viewers
   */
  R.imgzoom = function (root) {
    var doc = root.nodeType === 9 ? root : root.ownerDocument;
    var offs = [];
    var hosts = root.querySelectorAll('.zvx-imgzoom');
    for (var i = 0; i < hosts.length; i++) {
      (function (host) {
        if (hasDirectLink(host)) return;
        var image = host.querySelector('img');
        if (!image) return;
        var closeViewer = null;
        function onClick(e) {
          e.preventDefault();
          if (closeViewer) closeViewer();
          var src = image.currentSrc || image.getAttribute('src') || image.src || '';
          var mine = null;
          mine = openViewer(doc, src, image.getAttribute('alt') || '', captionOf(host), drawingOf(host), function () {
            if (closeViewer === mine) closeViewer = null;
          });
          closeViewer = mine;
        }
        image.addEventListener('click', onClick, false);
        offs.push(function () {
          image.removeEventListener('click', onClick, false);
          if (closeViewer) closeViewer();
        });
      })(hosts[i]);
    }
    return function () {
      for (var j = 0; j < offs.length; j++) offs[j]();
      offs = [];
    };
  };
})();
