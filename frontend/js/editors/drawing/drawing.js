// The drawing editor dialog (ZVX.drawEditor.open): tools, the canvas over
// an image or on its own, pointer and key handling, zoom, the context menu
// and the shape clipboard.
//
// Invariants:
// - The model (h, shapes) is the only state that reaches the caller; the
//   canvas and the handles are drawn from it after every change.
// - Every change records one undo step first (ZVX.makeUndo over the
//   model); a drag is one step, a run of nudges on one selection is one.
// - The shape clipboard belongs to the module, so shapes copied in one
//   editor can be pasted in the next.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var kit = (ZVX.drawKit = ZVX.drawKit || {});
  var api = (ZVX.drawEditor = ZVX.drawEditor || {});

  var TOOLS = [['sel', '選択', '▚'], ['rect', '四角', '▭'], ['ellipse', '丸', '◯'], ['arrow', '矢印', '↗'], ['line', '線', '／'],
    ['text', '文字', 'Ａ'], ['callout', '吹き出し', '💬'], ['badge', '番号', '①']];
  var THEME_VARS = ['--accent', '--accent-ink', '--ink', '--surface', '--line'];
  var THEME_GREY = '#78909c';
  var HANDLE_BLUE = '#1565c0';
  var ZOOM_STEP = 1.25, WHEEL_STEP = 1.12, ZOOM_MIN = 0.25, ZOOM_MAX = 8;
  var PASTE_OFFSET = 24;
  var MOVE_KEYS = ['x', 'y', 'x2', 'y2', 'tx', 'ty'];
  var BOX_HANDLES = { nw: [0, 0], n: [0.5, 0], ne: [1, 0], e: [1, 0.5], se: [1, 1], s: [0.5, 1], sw: [0, 1], w: [0, 0.5] };

  var clipboard = [];   // copies of shapes, shared by every editor of the page

  var esc = function (s) { return ZVX.esc(s); };
  var r1 = function (v) { return kit.round1(v); };
  function copy(v) { return JSON.parse(JSON.stringify(v)); }

  // ==== Geometry =========================================================

  /** The text box of a text shape: x, y − fs, w, and the height of its lines. */
  function textBox(s) {
    var n = kit.wrapLines(s.text, s.fs, s.w).length;
    return { x: s.x, y: s.y - s.fs, w: s.w, h: Math.max(s.fs, n * 1.25 * s.fs) };
  }

  /** The bounding box of a shape in view box units. */
  function bbox(s) {
    switch (s.t) {
      case 'arrow': case 'line':
        return { x: Math.min(s.x, s.x2), y: Math.min(s.y, s.y2), w: Math.abs(s.x2 - s.x), h: Math.abs(s.y2 - s.y) };
      case 'text': return textBox(s);
      case 'badge': return { x: s.x - s.r, y: s.y - s.r, w: 2 * s.r, h: 2 * s.r };
      case 'callout': {
        var x0 = Math.min(s.x, s.tx), y0 = Math.min(s.y, s.ty);
        return { x: x0, y: y0, w: Math.max(s.x + s.w, s.tx) - x0, h: Math.max(s.y + s.h, s.ty) - y0 };
      }
      default: return { x: s.x, y: s.y, w: s.w, h: s.h };
    }
  }

  function segDist(px, py, s) {
    var dx = s.x2 - s.x, dy = s.y2 - s.y;
    var len2 = dx * dx + dy * dy;
    var t = len2 ? Math.max(0, Math.min(1, ((px - s.x) * dx + (py - s.y) * dy) / len2)) : 0;
    var qx = s.x + t * dx - px, qy = s.y + t * dy - py;
    return Math.sqrt(qx * qx + qy * qy);
  }

  /** Whether a point hits a shape; upp is view box units per display pixel. */
  function hits(s, px, py, upp) {
    if (s.t === 'arrow' || s.t === 'line') return segDist(px, py, s) <= Math.max(8 * upp, 1.5 * (s.sw || 0));
    var b = bbox(s), g = 5 * upp;
    return px >= b.x - g && px <= b.x + b.w + g && py >= b.y - g && py <= b.y + b.h + g;
  }

  function intersects(a, b) { return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h; }

  /** The handles of one selected shape: [name, x, y]. */
  function handlesOf(s) {
    switch (s.t) {
      case 'arrow': case 'line': return [['p1', s.x, s.y], ['p2', s.x2, s.y2]];
      case 'badge': return [['r', s.x + s.r * 0.71, s.y + s.r * 0.71]];
      case 'text': { var b = textBox(s); return [['tw', s.x + s.w, b.y + b.h / 2]]; }
      default: {
        var out = Object.keys(BOX_HANDLES).map(function (k) { return [k, s.x + s.w * BOX_HANDLES[k][0], s.y + s.h * BOX_HANDLES[k][1]]; });
        if (s.t === 'callout') out.push(['tail', s.tx, s.ty]);
        return out;
      }
    }
  }

  /** Rounds what moving and resizing touch; w and h stay at least 2. */
  function tidy(s) {
    ['x', 'y', 'x2', 'y2', 'tx', 'ty', 'w', 'h', 'r', 'fs', 'sw'].forEach(function (k) {
      if (typeof s[k] === 'number') s[k] = r1(s[k]);
    });
    if (typeof s.w === 'number') s.w = Math.max(2, s.w);
    if (typeof s.h === 'number' && s.t !== 'text' && s.t !== 'badge') s.h = Math.max(2, s.h);
  }

  /** The number of the next badge: one more than the highest so far. */
  function nextBadge(shapes) {
    var top = 0;
    shapes.forEach(function (s) {
      if (s.t !== 'badge') return;
      var n = parseInt(s.text, 10);
      if (isFinite(n) && n > top) top = n;
    });
    return String(top + 1);
  }

  /** Scales every vertical coordinate when the image's ratio changed by more than 2 %. */
  function fitHeight(model, H) {
    var old = model.h;
    if (model.shapes.length && old > 0 && Math.abs(H - old) / old > 0.02) {
      var k = H / old;
      model.shapes.forEach(function (s) {
        ['y', 'y2', 'ty', 'h'].forEach(function (key) { if (typeof s[key] === 'number') s[key] = r1(s[key] * k); });
      });
    }
    model.h = H;
    return model;
  }

  /** A theme colour's value on the document's `.page` (grey when it cannot be read). */
  function themeValue(name) {
    try {
      var fd = ZVX.docapi.frameDoc();
      var page = fd && fd.querySelector('.page');
      var v = page ? fd.defaultView.getComputedStyle(page).getPropertyValue(name).trim() : '';
      return v && kit.safeColor(v) ? v : THEME_GREY;
    } catch (e) {
      return THEME_GREY;
    }
  }
  function resolveColor(c) {
    var m = /^var\((--[a-z0-9-]+)\)$/i.exec(c || '');
    return m ? themeValue(m[1]) : (kit.safeColor(c) || THEME_GREY);
  }

  // ==== The dialog =======================================================

  function toolsHtml() {
    return '<div class="zd-tools">' + TOOLS.map(function (t) {
      return '<button type="button" class="zd-tool" data-tool="' + t[0] + '" title="' + esc(t[1]) + '"><span>' + t[2] +
        '</span><small>' + esc(t[1]) + '</small></button>';
    }).join('') +
      '<hr><button type="button" class="zvx-tb-btn" data-cmd="undo" title="元に戻す (Ctrl+Z)">戻す</button>' +
      '<button type="button" class="zvx-tb-btn" data-cmd="redo" title="やり直す (Ctrl+Y)">やり直す</button>' +
      '<button type="button" class="zvx-tb-btn" data-cmd="del" title="削除 (Del)">削除</button>' +
      '<div class="zd-zoom"><button type="button" data-cmd="zout" title="縮小">−</button>' +
      '<button type="button" class="zd-zval" data-cmd="zfit" title="画面に合わせる">100%</button>' +
      '<button type="button" data-cmd="zin" title="拡大">＋</button></div>' +
      '<div class="zd-hint">ホイールで拡大縮小<br>矢印キーで微調整<br>Ctrl+C／Ctrl+V</div></div>';
  }

  function isField(t) {
    return !!t && (t.isContentEditable || /^(input|textarea|select)$/.test(t.localName || ''));
  }

  /**
   * Opens the editor.
   * @param {{src?: string, svgHtml?: string, size?: {w: number, h: number},
   *   onOk?: function(string, Object):*}} options  size: the image's natural size when the caller knows it
   * @returns {Promise<Object>} the dialog handle, once the image's size is known
   */
  function open(options) {
    var o = options || {};
    var src = o.src ? String(o.src) : '';
    var known = o.size && o.size.w > 0 && o.size.h > 0 ? Promise.resolve(o.size) : src ? kit.naturalSize(src) : Promise.resolve(null);
    return known.then(function (size) { return build(o, src, size); });
  }

  function build(o, src, size) {
    var model = api.parseFromHtml(o.svgHtml);
    if (src) fitHeight(model, kit.heightFor(size && size.w, size && size.h));
    else if (!(model.h > 0)) model.h = api.SOLO_H;
    var tool = 'sel', sel = [], zoom = 1, action = null, band = null, selSerial = 0;

    var handle = ZVX.openModal({
      title: '図形描画' + (src ? '（画像に重ねる）' : ''), size: 'xwide', nopad: true, boxClass: 'zvx-draw-dlg',
      body: '<div class="zd-wrap">' + toolsHtml() +
        '<div class="zd-stage" tabindex="0"><div class="zd-canvas">' + (src ? '<img class="zd-img" alt="">' : '') +
        '<svg class="zd-draw" xmlns="' + kit.SVG_NS + '" preserveAspectRatio="none"></svg>' +
        '<svg class="zd-over" xmlns="' + kit.SVG_NS + '" preserveAspectRatio="none"></svg>' +
        '<div class="zd-menu" hidden></div></div></div>' +
        '<div class="zd-side"></div></div>',
      initialFocus: '.zvx-modal-foot button.primary',
      buttons: [{ label: 'キャンセル' }, {
        label: 'OK（パーツへ反映）', primary: true,
        onClick: function () {
          var m = copy(model);
          if (typeof o.onOk === 'function') return o.onOk(api.genSvg(m), m);
        }
      }],
      onClose: function () {
        if (ro) ro.disconnect();
        window.removeEventListener('resize', layout);
        window.removeEventListener('keydown', menuKeys, true);
        document.removeEventListener('mousemove', onMove);
        document.removeEventListener('mouseup', onUp);
      }
    });
    var box = handle.wrap.querySelector('.zvx-modal-box');
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var stage = q('.zd-stage'), canvas = q('.zd-canvas'), drawEl = q('.zd-draw'), overEl = q('.zd-over'), menu = q('.zd-menu');
    box.appendChild(menu);
    if (src) q('.zd-img').src = src;
    THEME_VARS.forEach(function (v) { canvas.style.setProperty(v, themeValue(v)); });

    var undo = ZVX.makeUndo({
      snapshot: function () { return { model: model, sel: sel }; },
      restore: function (snap) { model = snap.model; sel = snap.sel.filter(function (i) { return i < model.shapes.length; }); selSerial++; redraw(true); },
      buttons: function () { return { undo: q('[data-cmd="undo"]'), redo: q('[data-cmd="redo"]') }; }
    });
    var record = function (mark) { undo.record(mark); };

    var panel = kit.makePanel(q('.zd-side'), {
      selected: function () { return sel.map(function (i) { return model.shapes[i]; }); },
      selKey: function () { return String(selSerial); },
      record: record,
      changed: function (rebuild) { redraw(rebuild); },
      act: act,
      resolve: resolveColor
    });

    // ---- Drawing ----

    function upp() { return 1000 / (canvas.getBoundingClientRect().width || 1000); }

    function redraw(rebuildPanel) {
      var vb = '0 0 1000 ' + r1(model.h);
      drawEl.setAttribute('viewBox', vb);
      overEl.setAttribute('viewBox', vb);
      drawEl.innerHTML = model.shapes.map(kit.shapeSvg).join('');
      drawOverlay();
      Array.prototype.forEach.call(body.querySelectorAll('.zd-tool'), function (b) { b.classList.toggle('on', b.getAttribute('data-tool') === tool); });
      canvas.classList.toggle('drawing', tool !== 'sel');
      if (rebuildPanel) rebuildSide();
    }

    /** Rebuilds the side panel; a focused control there keeps the focus (or hands it to the canvas). */
    function rebuildSide() {
      var side = q('.zd-side'), a = document.activeElement;
      var had = side.contains(a) ? a : null;
      var key = had && ['data-k', 'data-v', 'data-act'].map(function (n) {
        return had.hasAttribute(n) ? '[' + n + '="' + String(had.getAttribute(n)).replace(/["\\]/g, '\\$&') + '"]' : '';
      }).join('');
      panel.build();
      if (!had || side.contains(document.activeElement)) return;
      var again = key ? side.querySelector(had.localName + key) : null;
      (again || stage).focus();
    }

    function drawOverlay() {
      var u = upp(), out = '';
      var frame = function (b, extra) {
        return '<rect x="' + r1(b.x) + '" y="' + r1(b.y) + '" width="' + r1(Math.max(0, b.w)) + '" height="' + r1(Math.max(0, b.h)) +
          '" fill="' + (extra || 'none') + '" stroke="' + HANDLE_BLUE + '" stroke-width="1.2" stroke-dasharray="4 3" vector-effect="non-scaling-stroke"/>';
      };
      sel.forEach(function (i) { var b = bbox(model.shapes[i]); out += frame({ x: b.x - 3 * u, y: b.y - 3 * u, w: b.w + 6 * u, h: b.h + 6 * u }); });
      if (sel.length === 1) {
        var hs = 9 * u;
        handlesOf(model.shapes[sel[0]]).forEach(function (h) {
          out += '<rect data-h="' + h[0] + '" x="' + r1(h[1] - hs / 2) + '" y="' + r1(h[2] - hs / 2) + '" width="' + r1(hs) + '" height="' + r1(hs) +
            '" fill="' + (h[0] === 'tail' ? '#fb8c00' : '#ffffff') + '" stroke="' + HANDLE_BLUE + '" stroke-width="1.2" vector-effect="non-scaling-stroke"/>';
        });
      }
      if (band) out += frame(normBox(band), 'rgba(33,150,243,0.12)');
      overEl.innerHTML = out;
    }

    function normBox(b) {
      return { x: Math.min(b.x0, b.x1), y: Math.min(b.y0, b.y1), w: Math.abs(b.x1 - b.x0), h: Math.abs(b.y1 - b.y0) };
    }

    // ---- Size and zoom ----

    function layout() {
      var cs = getComputedStyle(stage);
      var sw = Math.max(120, stage.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight));
      var sh = Math.max(90, stage.clientHeight - parseFloat(cs.paddingTop) - parseFloat(cs.paddingBottom));
      var w = sw, h = sw * model.h / 1000;
      if (h > sh) { h = sh; w = sh * 1000 / model.h; }
      canvas.style.width = Math.round(w * zoom) + 'px';
      canvas.style.height = Math.round(h * zoom) + 'px';
      q('.zd-zval').textContent = Math.round(zoom * 100) + '%';
      drawOverlay();
    }

    /** Zooms to z keeping the stage point (px, py) (stage client coordinates) where it is. */
    function zoomTo(z, px, py) {
      z = Math.max(ZOOM_MIN, Math.min(ZOOM_MAX, z));
      var r = canvas.getBoundingClientRect(), sr = stage.getBoundingClientRect();
      if (px === undefined) { px = sr.left + stage.clientWidth / 2; py = sr.top + stage.clientHeight / 2; }
      var fx = (px - r.left) / (r.width || 1), fy = (py - r.top) / (r.height || 1);
      zoom = z;
      layout();
      var r2 = canvas.getBoundingClientRect();
      stage.scrollLeft += (r2.left + fx * r2.width) - px;
      stage.scrollTop += (r2.top + fy * r2.height) - py;
    }

    var ro = typeof ResizeObserver === 'function' ? new ResizeObserver(function () { layout(); }) : null;
    if (ro) ro.observe(stage); else window.addEventListener('resize', layout);

    // ---- Selection and commands ----

    function select(list) { sel = list; selSerial++; undo.breakMerge(); redraw(true); }

    function copySel() {
      if (!sel.length) return false;
      clipboard = sel.slice().sort(function (a, b) { return a - b; }).map(function (i) { return copy(model.shapes[i]); });
      return true;
    }
    function paste(inPlace) {
      if (!clipboard.length) return;
      record();
      var start = model.shapes.length;
      clipboard.forEach(function (s) {
        var c = copy(s);
        if (!inPlace) MOVE_KEYS.forEach(function (k) { if (typeof c[k] === 'number') c[k] = r1(c[k] + PASTE_OFFSET); });
        model.shapes.push(c);
      });
      tool = 'sel';
      select(model.shapes.map(function (_, i) { return i; }).slice(start));
    }
    function reorder(toFront) {
      if (!sel.length) return;
      record();
      var picked = sel.slice().sort(function (a, b) { return a - b; });
      var moving = picked.map(function (i) { return model.shapes[i]; });
      var rest = model.shapes.filter(function (_, i) { return picked.indexOf(i) < 0; });
      model.shapes = toFront ? rest.concat(moving) : moving.concat(rest);
      var first = toFront ? rest.length : 0;
      select(moving.map(function (_, k) { return first + k; }));
    }
    function removeSel() {
      if (!sel.length) return;
      record();
      sel.slice().sort(function (a, b) { return b - a; }).forEach(function (i) { model.shapes.splice(i, 1); });
      select([]);
    }
    function act(name) {
      switch (name) {
        case 'copy': copySel(); break;
        case 'paste': paste(false); break;
        case 'pasteHere': paste(true); break;
        case 'dup': if (copySel()) paste(false); break;
        case 'front': reorder(true); break;
        case 'back': reorder(false); break;
        case 'all': select(model.shapes.map(function (_, i) { return i; })); break;
        case 'none': select([]); break;
        case 'del': removeSel(); break;
        default: break;
      }
    }

    function nudge(dx, dy) {
      if (!sel.length) return;
      // One undo step per run of nudges on the same selection.
      record('nudge@' + selSerial);
      sel.forEach(function (i) {
        var s = model.shapes[i];
        s.x += dx; s.y += dy;
        if (typeof s.x2 === 'number') { s.x2 += dx; s.y2 += dy; }
        if (typeof s.tx === 'number') { s.tx += dx; s.ty += dy; }
        tidy(s);
      });
      redraw(false);
    }

    // ---- Pointer ----

    function toUnits(e) {
      var r = canvas.getBoundingClientRect();
      return { x: (e.clientX - r.left) * 1000 / (r.width || 1), y: (e.clientY - r.top) * model.h / (r.height || 1) };
    }

    function topHit(p) {
      for (var i = model.shapes.length - 1; i >= 0; i--) if (hits(model.shapes[i], p.x, p.y, upp())) return i;
      return -1;
    }

    function handleAt(p) {
      if (sel.length !== 1) return null;
      var lim = 7 * upp();
      var found = null;
      handlesOf(model.shapes[sel[0]]).forEach(function (h) {
        if (!found && Math.abs(h[1] - p.x) <= lim && Math.abs(h[2] - p.y) <= lim) found = h[0];
      });
      return found;
    }

    function startNew(p) {
      record();
      var s = kit.defaultShape(tool, r1(p.x), r1(p.y), 0, 0);
      if (tool === 'badge') s.text = nextBadge(model.shapes);
      model.shapes.push(s);
      sel = [model.shapes.length - 1];
      selSerial++;
      if (tool === 'badge') { tool = 'sel'; redraw(true); return; }
      action = { kind: 'new', p0: p, s: s };
      redraw(true);
    }

    function shapeNew(a, p) {
      var s = a.s, x0 = a.p0.x, y0 = a.p0.y;
      var bx = Math.min(x0, p.x), by = Math.min(y0, p.y), bw = Math.abs(p.x - x0), bh = Math.abs(p.y - y0);
      a.dragged = { w: bw, h: bh };
      if (s.t === 'arrow' || s.t === 'line') { s.x2 = p.x; s.y2 = p.y; }
      else if (s.t === 'text') { s.x = bx; s.y = by + s.fs; s.w = Math.max(60, bw); }
      else if (s.t === 'callout') {
        s.x = bx; s.y = by; s.w = Math.max(80, bw); s.h = Math.max(40, bh);
        s.tx = s.x + 0.3 * s.w; s.ty = s.y + s.h + 46;
      } else { s.x = bx; s.y = by; s.w = bw; s.h = bh; }
      tidy(s);
    }

    function finishNew(a) {
      var s = a.s, d = a.dragged || { w: 0, h: 0 };
      if (s.t === 'arrow' || s.t === 'line') {
        if (Math.hypot(s.x2 - s.x, s.y2 - s.y) < 8) { s.x2 = r1(s.x + 160); s.y2 = r1(s.y + 90); }
      } else if (d.w < 8 || d.h < 8) {
        if (s.t === 'text') {
          s.x = r1(a.p0.x); s.y = r1(a.p0.y + s.fs); s.w = 220;
        } else {
          s.x = r1(a.p0.x); s.y = r1(a.p0.y); s.w = 220; s.h = 120;
          if (s.t === 'callout') { s.tx = r1(s.x + 0.3 * s.w); s.ty = r1(s.y + s.h + 46); }
        }
      }
      tool = 'sel';
    }

    function resizeTo(a, p) {
      var s = a.s, o0 = a.orig, dx = p.x - a.p0.x, dy = p.y - a.p0.y;
      switch (a.h) {
        case 'p1': s.x = o0.x + dx; s.y = o0.y + dy; break;
        case 'p2': s.x2 = o0.x2 + dx; s.y2 = o0.y2 + dy; break;
        case 'tail': s.tx = o0.tx + dx; s.ty = o0.ty + dy; break;
        case 'r': s.r = Math.max(8, Math.hypot(p.x - s.x, p.y - s.y)); s.fs = Math.max(8, 1.15 * s.r); break;
        case 'tw': s.w = Math.max(40, p.x - s.x); break;
        default: {
          var f = BOX_HANDLES[a.h];
          var l = o0.x, t = o0.y, r = o0.x + o0.w, b = o0.y + o0.h;
          if (f[0] === 0) l += dx; else if (f[0] === 1) r += dx;
          if (f[1] === 0) t += dy; else if (f[1] === 1) b += dy;
          s.x = Math.min(l, r); s.w = Math.abs(r - l); s.y = Math.min(t, b); s.h = Math.abs(b - t);
          if (s.t === 'callout') { s.tx = o0.tx + (s.x - o0.x); s.ty = o0.ty + (s.y - o0.y); }
        }
      }
      tidy(s);
    }

    function moveTo(a, p) {
      var dx = p.x - a.p0.x, dy = p.y - a.p0.y;
      a.origs.forEach(function (o0, k) {
        var s = model.shapes[sel[k]];
        MOVE_KEYS.forEach(function (key) {
          if (typeof o0[key] === 'number') s[key] = o0[key] + (key === 'x' || key === 'x2' || key === 'tx' ? dx : dy);
        });
        tidy(s);
      });
    }

    canvas.addEventListener('mousedown', function (e) {
      if (e.button !== 0 || e.target.closest('.zd-menu')) return;
      e.preventDefault();
      hideMenu();
      stage.focus();
      var p = toUnits(e);
      if (tool !== 'sel') { startNew(p); return; }
      var h = handleAt(p);
      if (h) {
        action = { kind: 'resize', h: h, p0: p, s: model.shapes[sel[0]], orig: copy(model.shapes[sel[0]]) };
        return;
      }
      var i = topHit(p);
      if (i >= 0) {
        if (e.shiftKey) {
          var at = sel.indexOf(i);
          select(at >= 0 ? sel.filter(function (x) { return x !== i; }) : sel.concat([i]));
          if (at >= 0) return;
        } else if (sel.indexOf(i) < 0) {
          select([i]);
        }
        action = { kind: 'move', p0: p, origs: sel.map(function (k) { return copy(model.shapes[k]); }) };
        return;
      }
      var keep = e.shiftKey ? sel.slice() : [];
      if (!e.shiftKey && sel.length) select([]);
      action = { kind: 'band', keep: keep };
      band = { x0: p.x, y0: p.y, x1: p.x, y1: p.y };
      drawOverlay();
    });

    function onMove(e) {
      if (!action) return;
      var p = toUnits(e);
      // A move or resize is one undo step, recorded when the shape first
      // moves: a plain click selects and leaves no step behind.
      if ((action.kind === 'move' || action.kind === 'resize') && !action.recorded) {
        if (p.x === action.p0.x && p.y === action.p0.y) return;
        action.recorded = true;
        record();
      }
      if (action.kind === 'new') shapeNew(action, p);
      else if (action.kind === 'resize') resizeTo(action, p);
      else if (action.kind === 'move') moveTo(action, p);
      else if (action.kind === 'band') {
        band.x1 = p.x; band.y1 = p.y;
        var nb = normBox(band);
        var picked = action.keep.slice();
        model.shapes.forEach(function (s, i) { if (picked.indexOf(i) < 0 && intersects(bbox(s), nb)) picked.push(i); });
        sel = picked;
        drawOverlay();
        return;
      }
      redraw(false);
    }
    function onUp(e) {
      if (!action) return;
      var a = action;
      action = null;
      if (a.kind === 'new') finishNew(a);
      if (a.kind === 'band') { band = null; selSerial++; undo.breakMerge(); }
      else onMove(e);
      redraw(true);
    }
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', onUp);

    stage.addEventListener('wheel', function (e) {
      e.preventDefault();
      zoomTo(zoom * (e.deltaY < 0 ? WHEEL_STEP : 1 / WHEEL_STEP), e.clientX, e.clientY);
    }, { passive: false });

    // ---- Context menu ----

    function menuItems() {
      var has = sel.length > 0;
      return [
        ['copy', 'コピー', 'Ctrl+C', has], ['paste', '貼り付け', 'Ctrl+V', clipboard.length > 0],
        ['pasteHere', '同じ位置に貼り付け', 'Ctrl+Shift+V', clipboard.length > 0], ['dup', '複製', '', has], null,
        ['front', '最前面へ', '', has], ['back', '最背面へ', '', has], null,
        ['all', 'すべて選択', 'Ctrl+A', model.shapes.length > 0], ['none', '選択を外す', '', has], null,
        ['del', '削除', 'Del', has, 'danger']
      ];
    }
    function showMenu(e) {
      var head = sel.length ? sel.length + ' 個の図形' : '図形描画';
      menu.innerHTML = '<div class="zd-mhead">' + esc(head) + '</div>' + menuItems().map(function (it) {
        if (!it) return '<hr>';
        return '<button type="button" data-act="' + it[0] + '"' + (it[3] ? '' : ' disabled') + (it[4] ? ' class="' + it[4] + '"' : '') + '>' +
          '<span>' + esc(it[1]) + '</span><kbd>' + esc(it[2]) + '</kbd></button>';
      }).join('');
      menu.hidden = false;
      window.addEventListener('keydown', menuKeys, true);
      // The menu lives in the dialog's box and is placed in its coordinates.
      var br = box.getBoundingClientRect();
      var mw = menu.offsetWidth, mh = menu.offsetHeight;
      menu.style.left = Math.max(4, Math.min(e.clientX - br.left, br.width - mw - 4)) + 'px';
      menu.style.top = Math.max(4, Math.min(e.clientY - br.top, br.height - mh - 4)) + 'px';
    }
    function hideMenu() {
      menu.hidden = true;
      window.removeEventListener('keydown', menuKeys, true);
    }
    // Escape closes the menu only: the dialog kit would take it as Cancel
    // and throw the drawing away. Window capture runs before the kit's.
    function menuKeys(e) {
      if (e.key !== 'Escape' || menu.hidden) return;
      e.preventDefault();
      e.stopPropagation();
      hideMenu();
    }
    canvas.addEventListener('contextmenu', function (e) {
      e.preventDefault();
      var p = toUnits(e);
      var i = topHit(p);
      if (i >= 0 && sel.indexOf(i) < 0) { tool = 'sel'; select([i]); }
      else if (i < 0 && sel.length) select([]);
      showMenu(e);
    });
    menu.addEventListener('mousedown', function (e) { e.stopPropagation(); });
    menu.addEventListener('click', function (e) {
      var b = e.target.closest('button[data-act]');
      if (!b || b.disabled) return;
      hideMenu();
      act(b.getAttribute('data-act'));
    });
    box.addEventListener('mousedown', function (e) { if (!menu.hidden && !menu.contains(e.target)) hideMenu(); }, true);

    // ---- Buttons and keys ----

    q('.zd-tools').addEventListener('click', function (e) {
      var b = e.target.closest('button');
      if (!b) return;
      var t = b.getAttribute('data-tool');
      if (t) { tool = t; redraw(false); stage.focus(); return; }
      switch (b.getAttribute('data-cmd')) {
        case 'undo': undo.undo(); break;
        case 'redo': undo.redo(); break;
        case 'del': removeSel(); break;
        case 'zin': zoomTo(zoom * ZOOM_STEP); break;
        case 'zout': zoomTo(zoom / ZOOM_STEP); break;
        case 'zfit': zoom = 1; layout(); break;
        default: break;
      }
    });

    undo.attachKeys(box);
    box.addEventListener('keydown', function (e) {
      if (e.isComposing || isField(e.target)) return;
      var k = String(e.key);
      var ctrl = e.ctrlKey || e.metaKey;
      var done = true;
      if (ctrl && !e.altKey && k.toLowerCase() === 'c') copySel();
      else if (ctrl && !e.altKey && k.toLowerCase() === 'v') paste(e.shiftKey);
      else if (ctrl && !e.altKey && k.toLowerCase() === 'a') act('all');
      else if (!ctrl && (k === 'Delete' || k === 'Backspace')) removeSel();
      else if (!ctrl && /^Arrow/.test(k) && sel.length) {
        var step = (e.shiftKey ? 10 : 1) * upp();
        nudge(k === 'ArrowLeft' ? -step : k === 'ArrowRight' ? step : 0, k === 'ArrowUp' ? -step : k === 'ArrowDown' ? step : 0);
      } else done = false;
      if (!done) return;
      // Keys of this editor never reach the dialogs and the editor below it.
      e.preventDefault();
      e.stopPropagation();
    });
    // A paste event of the web view (Ctrl+V) is this editor's, not the image picker's below.
    box.addEventListener('paste', function (e) { if (!isField(e.target)) { e.preventDefault(); e.stopPropagation(); } });
    stage.addEventListener('mousedown', function () { stage.focus(); });

    redraw(true);
    layout();
    undo.syncButtons();
    handle.drawState = function () { return { model: copy(model), sel: sel.slice(), tool: tool, zoom: zoom }; };
    return handle;
  }

  kit.bbox = bbox;
  kit.nextBadge = nextBadge;
  kit.fitHeight = fitHeight;
  api.open = open;
})();
