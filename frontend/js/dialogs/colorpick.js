// Colours: the colour-code extractor (ZVX.pickColorFrom), the colour-code
// text field (ZVX.attachHexInput), the floating-dialog behaviour
// (ZVX.makeFloating) and the application's own colour picker
// (ZVX.pickColor), which takes over every colour input of the page.
//
// Invariants:
// - Colour codes leave this file only as "#rrggbb" (seven characters,
//   lower-case hexadecimal).
// - The web view's built-in colour picker never opens: a click, Enter or
//   Space on a colour input opens ours instead (document listeners in the
//   capture phase), so pages with colour inputs need no code of their own.
// - Nothing here touches the document; callers record their own changes.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MSG_CLIP_FAIL = 'クリップボードを読めませんでした';
  var MSG_NO_CODE = 'クリップボードに色コードが見つかりません';
  var DEFAULT_TITLE = '色を選ぶ';

  /* {====================================================================
   * Colour codes
   * ==================================================================== */

  function hex2(n) {
    var v = Math.max(0, Math.min(255, Math.round(n)));
    return (v < 16 ? '0' : '') + v.toString(16);
  }

  /** "#rrggbb" of 3, 4, 6 or 8 hexadecimal digits (alpha dropped). */
  function expandDigits(d) {
    d = d.toLowerCase();
    if (d.length === 3 || d.length === 4) return '#' + d[0] + d[0] + d[1] + d[1] + d[2] + d[2];
    return '#' + d.slice(0, 6);
  }

  /**
   * The first colour code in a text: a "#" code anywhere (8, 6, 4 or 3
   * digits), else an rgb()/rgba() form, else bare 6 or 3 digits that are the
   * whole text. Bare digits inside other words are not a colour.
   * @param {string} text
   * @returns {string|null} "#rrggbb"
   */
  function pickColorFrom(text) {
    var t = text === null || text === undefined ? '' : String(text);
    var m = /#([0-9a-f]{8}|[0-9a-f]{6}|[0-9a-f]{4}|[0-9a-f]{3})(?![0-9a-f])/i.exec(t);
    if (m) return expandDigits(m[1]);
    m = /rgba?\(\s*(\d{1,3})(?!\d)(?:\s*,\s*|\s+)(\d{1,3})(?!\d)(?:\s*,\s*|\s+)(\d{1,3})(?!\d)/i.exec(t);
    if (m) return '#' + hex2(+m[1]) + hex2(+m[2]) + hex2(+m[3]);
    m = /^\s*([0-9a-f]{6}|[0-9a-f]{3})\s*$/i.exec(t);
    if (m) return expandDigits(m[1]);
    return null;
  }

  /** HSV (h 0..360, s and v 0..1) of "#rrggbb". */
  function hexToHsv(hex) {
    var r = parseInt(hex.slice(1, 3), 16) / 255, g = parseInt(hex.slice(3, 5), 16) / 255, b = parseInt(hex.slice(5, 7), 16) / 255;
    var max = Math.max(r, g, b), min = Math.min(r, g, b), d = max - min;
    var h = 0;
    if (d) {
      if (max === r) h = ((g - b) / d) % 6;
      else if (max === g) h = (b - r) / d + 2;
      else h = (r - g) / d + 4;
      h *= 60;
      if (h < 0) h += 360;
    }
    return { h: h, s: max ? d / max : 0, v: max };
  }

  function hsvToHex(h, s, v) {
    var c = v * s, hh = (h % 360) / 60, x = c * (1 - Math.abs((hh % 2) - 1)), m = v - c;
    var rgb = hh < 1 ? [c, x, 0] : hh < 2 ? [x, c, 0] : hh < 3 ? [0, c, x] : hh < 4 ? [0, x, c] : hh < 5 ? [x, 0, c] : [c, 0, x];
    return '#' + hex2((rgb[0] + m) * 255) + hex2((rgb[1] + m) * 255) + hex2((rgb[2] + m) * 255);
  }

  /* }====================================================================
   * Colour-code field
   * ==================================================================== */

  function isComposing(e) { return e.isComposing || e.keyCode === 229; }

  /**
   * Wires a text input that holds a colour code: a paste (also Ctrl+V read
   * through the native clipboard) replaces the whole value with the code it
   * contains; Enter fires `change` (an input outside a form gets none).
   * @param {HTMLInputElement} input
   * @param {function(string):void} [apply] receives each code taken from a paste
   */
  function attachHexInput(input, apply) {
    if (!input) return;
    function put(text) {
      var code = pickColorFrom(text);
      if (!code) { ZVX.toast(MSG_NO_CODE); return; }
      // The whole value, never at the caret: a code inside a code is no colour.
      input.value = code;
      if (typeof apply === 'function') {
        try { apply(code); } catch (e) { /* the caller's faults stay with the caller */ }
      }
    }
    input.addEventListener('paste', function (e) {
      var text = '';
      try { text = e.clipboardData ? e.clipboardData.getData('text/plain') : ''; } catch (err) { text = ''; }
      if (!text) return;
      e.preventDefault();
      put(text);
    });
    input.addEventListener('keydown', function (e) {
      if (isComposing(e)) return;
      if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && (e.key === 'v' || e.key === 'V')) {
        e.preventDefault();
        e.stopPropagation();
        // The native command: the web view's own clipboard reading would ask
        // for permission on every paste.
        ZVX.host.invoke('clipboard_read_text', {}).then(function (t) {
          put(typeof t === 'string' ? t : '');
        }, function () { ZVX.toast(MSG_CLIP_FAIL); });
        return;
      }
      if (e.key === 'Enter' && !e.ctrlKey && !e.metaKey && !e.altKey) {
        e.preventDefault();
        input.dispatchEvent(new Event('change', { bubbles: true }));
      }
    });
  }

  /* }====================================================================
   * Floating dialogs
   * ==================================================================== */

  var floatPos = Object.create(null);  // key -> {x, y}; page lifetime only

  /**
   * Turns an open dialog into a floating one: transparent backdrop, moved by
   * dragging its head (a translation of the box only, so the dialog's own
   * layout stays). The last position per key is kept while the page lives.
   * @param {{wrap: Element}} handle
   * @param {{key?: string}} [opts]
   */
  function makeFloating(handle, opts) {
    var key = opts && opts.key ? String(opts.key) : '';
    var wrap = handle.wrap || handle.el;
    var box = wrap.querySelector('.zvx-modal-box');
    var head = wrap.querySelector('.zvx-modal-head');
    wrap.classList.add('zvx-modal-nodim');
    head.classList.add('zvx-drag-head');
    var cur = { x: 0, y: 0 };

    function place(x, y) {
      var r = box.getBoundingClientRect();
      var left0 = r.left - cur.x, top0 = r.top - cur.y;
      var W = window.innerWidth, H = window.innerHeight;
      // At least 60 px stay inside on either side, the top never leaves the
      // window, and 40 px stay visible above the bottom edge.
      var minX = 60 - (left0 + r.width), maxX = W - 60 - left0;
      var minY = -top0, maxY = H - 40 - top0;
      x = Math.round(Math.min(maxX, Math.max(minX, x)));
      y = Math.round(Math.min(maxY, Math.max(minY, y)));
      cur = { x: x, y: y };
      box.style.transform = x || y ? 'translate(' + x + 'px,' + y + 'px)' : '';
      if (key) floatPos[key] = { x: x, y: y };
    }

    var start = key && floatPos[key];
    if (start) place(start.x, start.y);

    head.addEventListener('pointerdown', function (e) {
      if (e.button !== 0) return;
      if (e.target.closest && e.target.closest('button, input, select, textarea, a')) return;
      e.preventDefault();
      var sx = e.clientX, sy = e.clientY, ox = cur.x, oy = cur.y;
      try { head.setPointerCapture(e.pointerId); } catch (err) { /* capture is a convenience */ }
      function move(ev) { place(ox + ev.clientX - sx, oy + ev.clientY - sy); }
      function end() {
        head.removeEventListener('pointermove', move);
        head.removeEventListener('pointerup', end);
        head.removeEventListener('pointercancel', end);
      }
      head.addEventListener('pointermove', move);
      head.addEventListener('pointerup', end);
      head.addEventListener('pointercancel', end);
    });
    return { place: place };
  }

  /* }====================================================================
   * Colour picker
   * ==================================================================== */

  var PICKER_NOTE = '貼り付け（Ctrl+V・右クリック）でも入れられます。<code>rgb(…)</code> や文章に混ざった色コードからも拾います。' +
    '<br>上の見出し帯をつかむと<b>この窓を動かせます</b>（裏のプレビューを見ながら選べます）。';

  /**
   * Opens the colour picker.
   * @param {{value?: string, title?: string, preview?: function(string):void}} [options]
   * @returns {Promise<string|null>} the chosen "#rrggbb", or null when cancelled
   */
  function pickColor(options) {
    var o = options || {};
    var startHex = pickColorFrom(o.value) || '#000000';
    var hsv = hexToHsv(startHex);
    var current = startHex;
    var told = false;       // preview was called at least once
    var chosen = null;

    var body =
      '<div class="zvx-cp">' +
      '<div class="zvx-cp-areas">' +
      '<div class="zvx-cp-sv"><div class="zvx-cp-svmark"></div></div>' +
      '<div class="zvx-cp-hue"><div class="zvx-cp-huemark"></div></div>' +
      '</div>' +
      '<div class="zvx-cp-prev"><div class="zvx-cp-old" title="クリックすると元の色に戻します"><span>元の色</span></div>' +
      '<div class="zvx-cp-new"><span>新しい色</span></div></div>' +
      '<div class="zvx-field"><label for="zvxCpCode">カラーコード</label><input type="text" id="zvxCpCode" class="mono" spellcheck="false"></div>' +
      '<div class="fnote">' + PICKER_NOTE + '</div>' +
      '</div>';

    return new Promise(function (resolve) {
      var h = ZVX.openModal({
        title: o.title || DEFAULT_TITLE, size: 'sm', body: body, noBackdropClose: true,
        initialFocus: '#zvxCpCode',
        buttons: [
          { label: 'キャンセル' },
          { label: 'OK', primary: true, onClick: function () { chosen = current; } }
        ],
        onClose: function () {
          if (chosen) { resolve(chosen); return; }
          if (told) callPreview(startHex);
          resolve(null);
        }
      });
      ZVX.makeFloating(h, { key: 'colorpicker' });
      var root = h.body;
      var sv = root.querySelector('.zvx-cp-sv'), svMark = root.querySelector('.zvx-cp-svmark');
      var hue = root.querySelector('.zvx-cp-hue'), hueMark = root.querySelector('.zvx-cp-huemark');
      var oldSw = root.querySelector('.zvx-cp-old'), newSw = root.querySelector('.zvx-cp-new');
      var code = root.querySelector('#zvxCpCode');
      oldSw.style.background = startHex;

      function callPreview(c) {
        if (typeof o.preview !== 'function') return;
        try { o.preview(c); } catch (e) { /* the caller's preview may fail; the picker goes on */ }
      }

      function paint(first) {
        current = hsvToHex(hsv.h, hsv.s, hsv.v);
        sv.style.background = 'linear-gradient(to top, #000, rgba(0,0,0,0)), ' +
          'linear-gradient(to right, #fff, ' + hsvToHex(hsv.h, 1, 1) + ')';
        svMark.style.left = (hsv.s * 100) + '%';
        svMark.style.top = ((1 - hsv.v) * 100) + '%';
        hueMark.style.top = (hsv.h / 360 * 100) + '%';
        newSw.style.background = current;
        if (document.activeElement !== code) code.value = current;
        // Opening the picker must not change anything: no preview on the first paint.
        if (!first) { told = true; callPreview(current); }
      }

      function setFromHex(hex) {
        var n = hexToHsv(hex);
        // Greys, black and white have no hue of their own: the marker stays.
        if (n.s === 0 || n.v === 0) n.h = hsv.h;
        hsv = n;
        paint(false);
      }

      function drag(area, onPos) {
        area.addEventListener('pointerdown', function (e) {
          if (e.button !== 0) return;
          e.preventDefault();
          try { area.setPointerCapture(e.pointerId); } catch (err) { /* a convenience */ }
          function at(ev) {
            var r = area.getBoundingClientRect();
            var fx = r.width ? Math.min(1, Math.max(0, (ev.clientX - r.left) / r.width)) : 0;
            var fy = r.height ? Math.min(1, Math.max(0, (ev.clientY - r.top) / r.height)) : 0;
            onPos(fx, fy);
            paint(false);
          }
          function end() {
            area.removeEventListener('pointermove', at);
            area.removeEventListener('pointerup', end);
            area.removeEventListener('pointercancel', end);
          }
          at(e);
          area.addEventListener('pointermove', at);
          area.addEventListener('pointerup', end);
          area.addEventListener('pointercancel', end);
        });
      }
      drag(sv, function (fx, fy) { hsv.s = fx; hsv.v = 1 - fy; });
      drag(hue, function (fx, fy) { hsv.h = fy * 360; });
      oldSw.addEventListener('click', function () { setFromHex(startHex); });

      code.addEventListener('change', function () {
        var c = pickColorFrom(code.value);
        if (!c) { code.value = current; return; }
        code.value = c;
        setFromHex(c);
      });
      attachHexInput(code, function (c) { setFromHex(c); });

      paint(true);
      setTimeout(function () {
        if (!document.contains(code)) return;
        code.focus();
        code.select();
      }, 40);
    });
  }

  /* }====================================================================
   * Taking over the page's colour inputs
   * ==================================================================== */

  var openFor = typeof WeakSet === 'function' ? new WeakSet() : null;

  function colorInputOf(t) {
    if (!t || t.nodeType !== 1 || t.localName !== 'input') return null;
    if ((t.getAttribute('type') || '').toLowerCase() !== 'color') return null;
    if (t.disabled || t.readOnly) return null;
    return t;
  }

  function fire(input, names) {
    names.forEach(function (n) { input.dispatchEvent(new Event(n, { bubbles: true })); });
  }

  function openForInput(input) {
    if (openFor.has(input)) return;
    openFor.add(input);
    var before = input.value;
    var moved = false;
    pickColor({
      value: before,
      title: input.getAttribute('title') || input.getAttribute('aria-label') || DEFAULT_TITLE,
      preview: function (c) {
        if (c !== before) moved = true;
        input.value = c;
        fire(input, ['input']);
      }
    }).then(function (c) {
      openFor.delete(input);
      if (c) { input.value = c; fire(input, ['input', 'change']); return; }
      // Cancelled: put the value back; an input that never moved fires nothing.
      if (moved || input.value !== before) { input.value = before; fire(input, ['input', 'change']); }
    });
  }

  document.addEventListener('click', function (e) {
    var input = colorInputOf(e.target);
    if (!input) return;
    e.preventDefault();
    e.stopPropagation();
    openForInput(input);
  }, true);
  document.addEventListener('keydown', function (e) {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    var input = colorInputOf(e.target);
    if (!input) return;
    e.preventDefault();
    e.stopPropagation();
    openForInput(input);
  }, true);

  /* }==================================================================== */

  ZVX.pickColorFrom = pickColorFrom;
  ZVX.attachHexInput = attachHexInput;
  ZVX.makeFloating = makeFloating;
  ZVX.pickColor = pickColor;
  ZVX.colorKit = { hexToHsv: hexToHsv, hsvToHex: hsvToHex };
})();
