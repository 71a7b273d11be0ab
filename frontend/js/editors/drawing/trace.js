// The image trace dialog (ZVX.imageTraceDialog): a photo or logo becomes
// an SVG icon of the user's icon library. The native tracer computes a live
// preview of the current settings; the traced object is placed in a frame
// of a chosen ratio, and saving traces once more at a higher resolution.
//
// Invariants:
// - The view (zoom, pan) never changes the output; only the frame's ratio
//   and the placement do.
// - The saved icon is placed with the bounding box of the current
//   settings: saving runs a scheduled preview at once and waits for it.
// - The dialog stays open after saving.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var DEFAULTS = {
    colorMode: 'color', hierarchical: 'stacked', mode: 'polygon', filterSpeckle: 4, colorPrecision: 7, gradientStep: 43,
    cornerThreshold: 70, segmentLength: 7.5, spliceThreshold: 45, removeBg: false, bgTolerance: 13, grayscale: false
  };
  var WORK_MAX = 1200, PREVIEW_MAX = 480, SAVE_MAX = 900;
  var DELAY_MS = 320;
  var FRAME_FIT = 0.9;
  var ZOOM_MIN = 0.15, ZOOM_MAX = 6, WHEEL_STEP = 1.15;
  var DEFAULT_MARGIN = 8;
  var AUTO_NAME = 'トレース画像';
  var TRACER_NAME = 'Zentrivox tracer';
  var HANDLE_PX = 10;
  var MSG_HINT = '（ドラッグ=オブジェクト移動 / 四隅=拡縮 / Shift+ドラッグ=表示移動 / ホイール・±=表示ズーム）';

  var esc = function (s) { return ZVX.esc(s); };
  var T = function () { return ZVX.traceSvg; };

  /** The command arguments of a parameter set. */
  function traceArgs(image, p, maxSize) {
    return {
      imageBase64: image, colorMode: p.colorMode, hierarchical: p.hierarchical, mode: p.mode,
      filterSpeckle: p.filterSpeckle, colorPrecision: p.colorPrecision, layerDifference: p.gradientStep,
      cornerThreshold: p.cornerThreshold, lengthThreshold: p.segmentLength, spliceThreshold: p.spliceThreshold,
      maxSize: maxSize, removeBg: !!p.removeBg, bgTolerance: p.bgTolerance === undefined ? 13 : p.bgTolerance, grayscale: !!p.grayscale
    };
  }

  function slider(key, label, min, max, step, v) {
    return '<div class="zit-row" data-row="' + key + '"><label><span>' + esc(label) + '</span><b>' + v + '</b></label>' +
      '<input type="range" data-p="' + key + '" min="' + min + '" max="' + max + '" step="' + step + '" value="' + v + '"></div>';
  }
  function seg(key, list, v) {
    return '<div class="zit-seg" data-row="' + key + '">' + list.map(function (c) {
      return '<button type="button" data-p="' + key + '" data-v="' + c[0] + '"' + (c[0] === v ? ' class="on"' : '') + '>' + esc(c[1]) + '</button>';
    }).join('') + '</div>';
  }
  function check(key, label) {
    return '<label class="zit-check"><input type="checkbox" data-p="' + key + '"> ' + esc(label) + '</label>';
  }

  function bodyHtml() {
    var I = ZVX.imageIntake, d = DEFAULTS;
    return '<div class="zit-wrap"><div class="zit-left">' +
      I.leftHtml('zvx-trace-drop', 'SVG プレビュー', '<div class="zit-stage"><span class="zit-empty">画像を選択するとプレビューを表示します</span></div>', '変換中…') +
      '<div class="zit-bar">プレビュー背景: ' + I.bgsHtml() + ' <span>表示</span> <span class="zit-seg"><button type="button" data-z="out">−</button>' +
      '<button type="button" data-z="in">＋</button><button type="button" data-z="reset">⟲</button></span> <span class="zit-zval">100%</span></div>' +
      '<div class="zit-status"></div></div>' +
      '<div class="zit-right">' +
      '<div class="zit-row"><label>アイコン名</label><input type="text" class="zit-name" placeholder="' + AUTO_NAME + '"></div>' +
      '<fieldset class="zit-group"><legend>フレーム（配置）</legend>' +
      seg('aspect', [['square', '正方形'], ['4:3', '横4:3'], ['3:4', '縦3:4'], ['free', '自由']], 'square') +
      slider('size', 'オブジェクトの大きさ（%）', 10, 300, 1, 100) +
      '<div class="zit-row"><button type="button" class="zvx-tb-btn zit-fit">フレームに合わせる</button> ' +
      '<button type="button" class="zvx-tb-btn zit-reset">リセット</button></div>' +
      slider('margin', 'フィット余白（%）', 0, 25, 1, DEFAULT_MARGIN) + '</fieldset>' +
      '<fieldset class="zit-group"><legend>前処理</legend>' + check('grayscale', 'グレースケール（元画像を白黒諧調に）') +
      check('removeBg', '背景を透過（白背景の箱を除く）') + slider('bgTolerance', '背景の許容差（Tolerance）', 0, 100, 1, d.bgTolerance) + '</fieldset>' +
      '<fieldset class="zit-group"><legend>クラスタリング</legend>' + seg('colorMode', [['color', 'カラー'], ['bw', '白黒']], d.colorMode) +
      seg('hierarchical', [['stacked', '重ね（Stacked）'], ['cutout', '切り抜き（Cutout）']], d.hierarchical) +
      slider('filterSpeckle', 'フィルター（Filter Speckle）', 0, 16, 1, d.filterSpeckle) +
      slider('colorPrecision', '色数（Color Precision）', 1, 8, 1, d.colorPrecision) +
      slider('gradientStep', '階調ステップ（Gradient Step）', 0, 255, 1, d.gradientStep) + '</fieldset>' +
      '<fieldset class="zit-group"><legend>曲線フィッティング</legend>' +
      seg('mode', [['pixel', 'ピクセル'], ['polygon', 'ポリゴン'], ['spline', 'スプライン']], d.mode) +
      slider('cornerThreshold', 'コーナー閾値（Corner）', 0, 180, 1, d.cornerThreshold) +
      slider('segmentLength', 'セグメント長（Segment Length）', 3.5, 10, 0.1, d.segmentLength) +
      slider('spliceThreshold', 'スプライス閾値（Splice）', 0, 180, 1, d.spliceThreshold) + '</fieldset>' +
      '</div></div>';
  }

  /** Parses SVG text into an element of this page through the icon cleaner. */
  function cleanSvg(text) {
    var svg = new DOMParser().parseFromString(String(text), 'text/html').querySelector('svg');
    if (!svg) return null;
    if (typeof ZVX.sanitizeSvg === 'function') ZVX.sanitizeSvg(svg);
    return document.importNode(svg, true);
  }

  function imageTraceDialog() {
    var I = ZVX.imageIntake, S = T();
    var p = JSON.parse(JSON.stringify(DEFAULTS));
    var image = '', autoName = '', alive = true;
    var trace = null;      // {text, vb, rel, aspect} of the last preview
    var aspectKey = 'square', ratio = 1, frame = S.frameSize(1), place = null, margin = DEFAULT_MARGIN;
    var zoom = 1, panX = 0, panY = 0, drag = null;

    var handle = ZVX.openModal({
      title: '画像を SVG に変換（' + TRACER_NAME + '）', size: 'wide', body: bodyHtml(), boxClass: 'zvx-trace-dlg',
      initialFocus: '.zit-drop', footNote: '写真・ロゴなどをベクター（SVG）化してアイコンライブラリに登録します。',
      buttons: [{ label: '閉じる' }, { label: 'ユーザーアイコンとして保存', primary: true, onClick: function () { save(); return false; } }],
      onClose: function () { alive = false; runner.cancel(); document.removeEventListener('mousemove', onMove); document.removeEventListener('mouseup', onUp); }
    });
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var stage = q('.zit-stage'), view = q('.zit-prev'), srcView = q('.zit-src'), nameEl = q('.zit-name');
    I.wireBgs(q('.zit-bgs'), view);

    var status = I.statusLine(q('.zit-status'));

    var runner = I.latestRunner(DELAY_MS, function () {
      return ZVX.host.invoke('trace_image_to_svg', traceArgs(image, p, PREVIEW_MAX));
    }, {
      busy: function (on) { q('.zit-busy').hidden = !on; },
      fail: function (e) { status('変換エラー: ' + I.errText(e), true); },
      show: showTrace
    });

    function showTrace(text) {
      if (!alive) return;
      if (!text) {
        status(ZVX.host.isNative ? '変換結果が空でした' : 'プレビューはネイティブアプリでのみ変換されます', true);
        return;
      }
      var fin = S.finalise(String(text));
      var vb = S.viewBoxOf(fin);
      var rel = S.relativeBox(vb && ZVX.measureSvgHtml ? ZVX.measureSvgHtml(fin) : null, vb);
      trace = { text: fin, vb: vb, rel: rel, aspect: vb ? S.objectAspect(rel, vb) : 1 };
      if (!place) place = S.fit(frame, trace.aspect, margin);
      buildPreview();
      status('プレビュー: ' + Math.round(fin.length / 1024) + ' KB' + MSG_HINT);
    }

    // ---- The preview stage ----

    function viewScale() {
      var w = stage.clientWidth || 1, h = stage.clientHeight || 1;
      return FRAME_FIT * Math.min(w / frame.w, h / frame.h) * zoom;
    }
    function origin(s) {
      return { x: (stage.clientWidth - frame.w * s) / 2 + panX, y: (stage.clientHeight - frame.h * s) / 2 + panY };
    }

    function buildPreview() {
      stage.innerHTML = '';
      if (!trace) { stage.innerHTML = '<span class="zit-empty">画像を選択するとプレビューを表示します</span>'; return; }
      var NS = 'http://www.w3.org/2000/svg';
      var root = document.createElementNS(NS, 'svg');
      root.setAttribute('class', 'zit-canvas');
      var g = document.createElementNS(NS, 'g');
      g.setAttribute('class', 'zit-vg');
      var fr = document.createElementNS(NS, 'svg');
      fr.setAttribute('class', 'zit-frame');
      fr.setAttribute('overflow', 'hidden');
      var obj = cleanSvg(trace.text) || document.createElementNS(NS, 'svg');
      obj.setAttribute('class', 'zit-obj');
      obj.setAttribute('preserveAspectRatio', 'xMidYMid meet');
      fr.appendChild(obj);
      g.appendChild(fr);
      var over = document.createElementNS(NS, 'g');
      over.setAttribute('class', 'zit-over');
      g.appendChild(over);
      root.appendChild(g);
      stage.appendChild(root);
      paint();
    }

    /** Lays out the frame, the object and the overlay for the current view and placement. */
    function paint() {
      q('.zit-zval').textContent = Math.round(zoom * 100) + '%';
      syncSize();
      var g = stage.querySelector('.zit-vg');
      if (!g || !trace) return;
      var s = viewScale(), o = origin(s);
      g.setAttribute('transform', 'translate(' + o.x + ',' + o.y + ') scale(' + s + ')');
      var fr = g.querySelector('.zit-frame');
      fr.setAttribute('width', frame.w); fr.setAttribute('height', frame.h);
      fr.setAttribute('viewBox', '0 0 ' + frame.w + ' ' + frame.h);
      var obj = fr.querySelector('.zit-obj'), vb = trace.vb || [0, 0, 1, 1], rel = trace.rel;
      var ph = place.w / trace.aspect;
      obj.setAttribute('x', place.x); obj.setAttribute('y', place.y);
      obj.setAttribute('width', place.w); obj.setAttribute('height', ph);
      obj.setAttribute('viewBox', [vb[0] + rel.x * vb[2], vb[1] + rel.y * vb[3], rel.w * vb[2], rel.h * vb[3]].join(' '));
      var k = 1 / s, hs = HANDLE_PX * k, big = 1e5;
      var html = '<path d="M' + -big + ' ' + -big + 'H' + big + 'V' + big + 'H' + -big + 'Z M0 0V' + frame.h + 'H' + frame.w + 'V0Z" ' +
        'fill="rgba(0,0,0,0.35)" fill-rule="evenodd"/>' +
        '<rect x="0" y="0" width="' + frame.w + '" height="' + frame.h + '" fill="none" stroke="#1565c0" stroke-width="' + 1.5 * k + '"/>' +
        '<rect x="' + place.x + '" y="' + place.y + '" width="' + place.w + '" height="' + ph + '" fill="none" stroke="#fb8c00" stroke-width="' +
        1.2 * k + '" stroke-dasharray="' + 5 * k + ' ' + 4 * k + '"/>';
      corners().forEach(function (c) {
        html += '<rect data-h="' + c[0] + '" x="' + (c[1] - hs / 2) + '" y="' + (c[2] - hs / 2) + '" width="' + hs + '" height="' + hs +
          '" fill="#ffffff" stroke="#fb8c00" stroke-width="' + 1.2 * k + '"/>';
      });
      if (aspectKey === 'free') {
        html += '<rect data-h="frame" x="' + (frame.w - hs / 2) + '" y="' + (frame.h - hs / 2) + '" width="' + hs + '" height="' + hs +
          '" fill="#1565c0"/>';
      }
      g.querySelector('.zit-over').innerHTML = html;
    }

    function corners() {
      var ph = place.w / trace.aspect;
      return [['nw', place.x, place.y], ['ne', place.x + place.w, place.y], ['sw', place.x, place.y + ph], ['se', place.x + place.w, place.y + ph]];
    }

    function syncSize() {
      var input = q('[data-p="size"]');
      if (!trace || !place) return;
      var pct = Math.round(place.w / S.fullWidth(frame, trace.aspect) * 100);
      input.value = String(pct);
      input.parentNode.querySelector('b').textContent = String(pct);
    }

    function refit() { if (trace) { place = S.fit(frame, trace.aspect, margin); paint(); } }

    function setAspect(key) {
      aspectKey = key;
      if (S.ASPECTS[key]) ratio = S.ASPECTS[key];
      frame = S.frameSize(ratio);
      Array.prototype.forEach.call(body.querySelectorAll('[data-p="aspect"]'), function (b) { b.classList.toggle('on', b.getAttribute('data-v') === key); });
      if (!place) refit(); else paint();
    }

    // ---- Pointer on the stage ----

    function toFrame(e) {
      var r = stage.getBoundingClientRect(), s = viewScale(), o = origin(s);
      return { x: (e.clientX - r.left - o.x) / s, y: (e.clientY - r.top - o.y) / s, s: s };
    }

    stage.addEventListener('mousedown', function (e) {
      if (e.button !== 0 || !trace) return;
      e.preventDefault();
      var pt = toFrame(e);
      if (e.shiftKey) { drag = { kind: 'pan', x: e.clientX, y: e.clientY, px: panX, py: panY }; return; }
      var lim = HANDLE_PX / pt.s;
      var hit = corners().find(function (c) { return Math.abs(c[1] - pt.x) <= lim && Math.abs(c[2] - pt.y) <= lim; });
      if (hit) {
        var ph = place.w / trace.aspect;
        // The corner opposite the one dragged stays where it is.
        var ax = hit[0].indexOf('w') >= 0 ? place.x + place.w : place.x, ay = hit[0].indexOf('n') >= 0 ? place.y + ph : place.y;
        drag = { kind: 'corner', c: hit[0], ax: ax, ay: ay };
        return;
      }
      if (aspectKey === 'free' && Math.abs(pt.x - frame.w) <= lim && Math.abs(pt.y - frame.h) <= lim) {
        // Measured in the view as it was at the press: the frame's own
        // rescaling while it is dragged must not feed back into the drag.
        var s0 = viewScale();
        drag = { kind: 'frame', s: s0, o: origin(s0) };
        return;
      }
      var inside = pt.x >= place.x && pt.x <= place.x + place.w && pt.y >= place.y && pt.y <= place.y + place.w / trace.aspect;
      if (inside) drag = { kind: 'move', x: pt.x, y: pt.y, ox: place.x, oy: place.y };
    });
    function onMove(e) {
      if (!drag) return;
      var pt = toFrame(e);
      if (drag.kind === 'pan') { panX = drag.px + e.clientX - drag.x; panY = drag.py + e.clientY - drag.y; }
      else if (drag.kind === 'move') { place.x = drag.ox + pt.x - drag.x; place.y = drag.oy + pt.y - drag.y; }
      else if (drag.kind === 'corner') {
        var w = Math.max(4, drag.c.indexOf('w') >= 0 ? drag.ax - pt.x : pt.x - drag.ax);
        place.w = w;
        place.x = drag.c.indexOf('w') >= 0 ? drag.ax - w : drag.ax;
        place.y = drag.c.indexOf('n') >= 0 ? drag.ay - w / trace.aspect : drag.ay;
      } else if (drag.kind === 'frame') {
        var r = stage.getBoundingClientRect();
        var fx = (e.clientX - r.left - drag.o.x) / drag.s, fy = (e.clientY - r.top - drag.o.y) / drag.s;
        ratio = Math.max(S.FREE_MIN, fx) / Math.max(S.FREE_MIN, fy);
        frame = S.frameSize(ratio);
      }
      paint();
    }
    function onUp() { drag = null; }
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', onUp);
    stage.addEventListener('wheel', function (e) {
      e.preventDefault();
      var r = stage.getBoundingClientRect();
      zoomAround(zoom * (e.deltaY < 0 ? WHEEL_STEP : 1 / WHEEL_STEP), e.clientX - r.left, e.clientY - r.top);
    }, { passive: false });

    /** Zooms keeping the stage point (sx, sy) over the same frame point. */
    function zoomAround(z, sx, sy) {
      z = Math.max(ZOOM_MIN, Math.min(ZOOM_MAX, z));
      var s0 = viewScale(), o0 = origin(s0);
      var fx = (sx - o0.x) / s0, fy = (sy - o0.y) / s0;
      zoom = z;
      var s1 = viewScale(), o1 = origin(s1);
      panX += sx - (o1.x + fx * s1);
      panY += sy - (o1.y + fy * s1);
      paint();
    }

    // ---- Controls ----

    function dimRows() {
      var dim = function (key, on) { var el = q('[data-row="' + key + '"]'); if (el) el.classList.toggle('dim', on); };
      dim('bgTolerance', !p.removeBg);
      dim('hierarchical', p.colorMode === 'bw');
      ['cornerThreshold', 'segmentLength', 'spliceThreshold'].forEach(function (k) { dim(k, p.mode === 'pixel'); });
      srcView.classList.toggle('gray', !!p.grayscale);
    }

    function paramChanged(key) {
      if (key === 'bgTolerance' && !p.removeBg) return;
      if (image) runner.schedule();
    }

    body.querySelector('.zit-right').addEventListener('input', function (e) {
      var el = e.target.closest('[data-p]');
      if (!el) return;
      var key = el.getAttribute('data-p');
      var v = el.type === 'checkbox' ? el.checked : Number(el.value);
      var label = el.parentNode.querySelector('label b');
      if (label && el.type === 'range') label.textContent = String(v);
      if (key === 'size') {
        if (!trace || !place) return;
        var cx = place.x + place.w / 2, cy = place.y + place.w / trace.aspect / 2;
        place.w = Math.max(1, S.fullWidth(frame, trace.aspect) * v / 100);
        place.x = cx - place.w / 2;
        place.y = cy - place.w / trace.aspect / 2;
        paint();
        return;
      }
      if (key === 'margin') { margin = v; return; }
      p[key] = v;
      dimRows();
      paramChanged(key);
    });
    body.querySelector('.zit-right').addEventListener('click', function (e) {
      var b = e.target.closest('button');
      if (!b) return;
      if (b.classList.contains('zit-fit')) { refit(); return; }
      if (b.classList.contains('zit-reset')) { zoom = 1; panX = panY = 0; ratio = 1; setAspect('square'); refit(); return; }
      var key = b.getAttribute('data-p');
      if (!key) return;
      var v = b.getAttribute('data-v');
      if (key === 'aspect') { setAspect(v); return; }
      if (p[key] === v) return;
      p[key] = v;
      Array.prototype.forEach.call(body.querySelectorAll('button[data-p="' + key + '"]'), function (x) { x.classList.toggle('on', x === b); });
      dimRows();
      paramChanged(key);
    });
    q('.zit-bar').addEventListener('click', function (e) {
      var b = e.target.closest('button[data-z]');
      if (!b) return;
      var z = b.getAttribute('data-z');
      if (z === 'reset') { zoom = 1; panX = panY = 0; paint(); return; }
      zoomAround(zoom * (z === 'in' ? 1.25 : 0.8), stage.clientWidth / 2, stage.clientHeight / 2);
    });
    var ro = typeof ResizeObserver === 'function' ? new ResizeObserver(function () { paint(); }) : null;
    if (ro) ro.observe(stage);

    // ---- Taking in an image ----

    I.wireDrop(q('.zit-drop'), {
      workMax: WORK_MAX, status: status, alive: function () { return alive; },
      onImage: function (url, name) {
        image = url;
        I.showSource(srcView, url);
        var auto = I.stem(name) || AUTO_NAME;
        if (!nameEl.value.trim() || nameEl.value === autoName) nameEl.value = auto;
        autoName = auto;
        trace = null;
        place = null;
        zoom = 1; panX = panY = 0;
        buildPreview();
        status('');
        runner.now();
      }
    });

    // ---- Saving ----

    function save() {
      if (!image) { status('先に画像を選択してください', true); return Promise.resolve(); }
      var name = nameEl.value.trim();
      if (!name) return ZVX.host.messageDialog('アイコン名を入力してください。');
      return runner.settle().then(function () {
        status('高解像度で変換中…');
        return ZVX.host.invoke('trace_image_to_svg', traceArgs(image, p, SAVE_MAX));
      }).then(function (text) {
        if (!alive) return undefined;
        if (!text) {
          var msg = ZVX.host.isNative ? '変換結果が空でした' : 'ブラウザでは変換できません（ネイティブアプリで保存してください）';
          status(msg, true);
          return ZVX.host.messageDialog(msg + '。');
        }
        var fin = S.finalise(String(text));
        var svg = trace ? S.composite(fin, trace.rel, place, frame, trace.aspect) : fin;
        return Promise.resolve(ZVX.host.invoke('save_user_icon', { name: name, svg: svg })).then(function (stem) {
          var saved = stem ? String(stem) : name;
          return Promise.resolve(typeof ZVX.reloadUserIcons === 'function' ? ZVX.reloadUserIcons() : null).then(function () {
            status('ユーザーアイコンに保存しました: ' + saved);
            ZVX.toast('ユーザーアイコンに保存しました: ' + saved + '（パレットの「ユーザー」から使えます）');
          });
        }, function (e) {
          status('保存に失敗しました', true);
          return ZVX.host.messageDialog('保存に失敗しました:\n' + I.errText(e));
        });
      }, function (e) {
        if (alive) status('変換に失敗しました: ' + I.errText(e), true);
      });
    }

    dimRows();
    handle.traceState = function () {
      return { params: JSON.parse(JSON.stringify(p)), image: image, trace: trace && { rel: trace.rel, aspect: trace.aspect, vb: trace.vb },
        place: place && { x: place.x, y: place.y, w: place.w }, frame: { w: frame.w, h: frame.h }, zoom: zoom, name: nameEl.value };
    };
    handle.save = save;
    return handle;
  }

  ZVX.imageTraceDialog = imageTraceDialog;
  ZVX.imageTraceDialog.DEFAULTS = DEFAULTS;
  ZVX.imageTraceDialog.traceArgs = traceArgs;
})();
