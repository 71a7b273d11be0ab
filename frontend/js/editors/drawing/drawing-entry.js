// Opening the drawing editor from a part (ZVX.drawEditor.openFor) and the
// size-and-placement dialog of a stand-alone drawing (settings).
//
// Invariants:
// - An OK that changes nothing writes nothing: the part stays byte for byte
//   and no undo step is added.
// - A stand-alone drawing left without shapes stays as an empty drawing of
//   the same height, so the part keeps its place and opens again.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var kit = (ZVX.drawKit = ZVX.drawKit || {});
  var api = (ZVX.drawEditor = ZVX.drawEditor || {});

  var SIZE_WAIT_MS = 4000;   // an image that neither loads nor fails counts as unreadable
  var MSG_NO_IMAGE = '先に画像を指定してください';
  var SIZES = [['sz-s', '小'], ['sz-m', '中'], ['sz-l', '大'], ['sz-full', '全幅'], ['custom', 'カスタム']];
  var ALIGNS = [['al-left', '左'], ['al-center', '中央'], ['al-right', '右']];
  var FLOATS = [['', 'なし'], ['float-left', '左に回り込み'], ['float-right', '右に回り込み']];
  var DECOS = [['framed', '枠'], ['shadow', '影'], ['rounded', '角丸']];
  var CUSTOM_DEFAULT = 300, CUSTOM_MIN = 40;

  var esc = function (s) { return ZVX.esc(s); };

  /** Promise of the natural size {w, h} of an image source, or null when it cannot be read. */
  function naturalSize(src) {
    return new Promise(function (resolve) {
      var img = new Image();
      var timer = setTimeout(function () { resolve(null); }, SIZE_WAIT_MS);
      img.onload = function () { clearTimeout(timer); resolve(img.naturalWidth > 0 ? { w: img.naturalWidth, h: img.naturalHeight } : null); };
      img.onerror = function () { clearTimeout(timer); resolve(null); };
      img.src = src;
    });
  }

  /** The model as a comparable text (what OK would write). */
  function modelKey(m) { return JSON.stringify({ h: kit.round1(m.h), shapes: m.shapes }); }

  /** An SVG text as an element of the document of `near`. */
  function toElement(near, svgText) {
    var tpl = near.ownerDocument.createElement('template');
    tpl.innerHTML = svgText;
    return tpl.content.firstElementChild;
  }

  /** The image of a figure: in its drawing box, in its link, or its own child. */
  function imageOf(fig) {
    return fig.querySelector(':scope > .zvx-draw-box > img, :scope > a > .zvx-draw-box > img, :scope > a > img, :scope > img');
  }

  function openSolo(fig) {
    var old = api.svgOf(fig);
    var before = old ? api.parseSvg(old) : null;
    return api.open({
      svgHtml: old ? old.outerHTML : '',
      onOk: function (svgText, model) {
        var unchanged = before ? modelKey(before) === modelKey(model) : !model.shapes.length;
        if (unchanged) { ZVX.editor.select([fig]); return; }
        ZVX.editor.applyChange(function () {
          var el = toElement(fig, svgText || kit.emptySvg(model.h));
          var cur = api.svgOf(fig);
          if (cur) cur.replaceWith(el); else fig.insertBefore(el, fig.firstChild);
          ZVX.editor.select([fig]);
        });
      }
    });
  }

  /** Puts a drawing over a figure's image without the figure editor: wraps or unwraps the image. */
  function placeOverImage(fig, img, svgText) {
    var boxEl = img.parentElement && img.parentElement.classList.contains('zvx-draw-box') ? img.parentElement : null;
    if (!svgText) {
      if (boxEl) boxEl.replaceWith(img);
      return fig;
    }
    if (!boxEl) {
      boxEl = fig.ownerDocument.createElement('span');
      boxEl.className = 'zvx-draw-box';
      img.replaceWith(boxEl);
      boxEl.appendChild(img);
    }
    Array.prototype.forEach.call(boxEl.querySelectorAll(':scope > svg.zvx-draw'), function (s) { s.remove(); });
    boxEl.appendChild(toElement(fig, svgText));
    return fig;
  }

  function openOverImage(fig) {
    var img = imageOf(fig);
    if (!img) { ZVX.toast(MSG_NO_IMAGE); return Promise.resolve(null); }
    var old = api.svgOf(fig);
    var before = old ? api.parseSvg(old) : { shapes: [] };
    var size = img.complete && img.naturalWidth > 0 ? { w: img.naturalWidth, h: img.naturalHeight } : null;
    return api.open({
      src: img.getAttribute('src') || '', size: size, svgHtml: old ? old.outerHTML : '',
      onOk: function (svgText, model) {
        var unchanged = old ? modelKey(before) === modelKey(model) : !model.shapes.length;
        if (unchanged) { ZVX.editor.select([fig]); return; }
        var fe = ZVX.figureEditor;
        var viaFigure = fe && typeof fe.parseFigure === 'function' && typeof fe.genFigure === 'function';
        ZVX.editor.applyChange(function () {
          var out = fig;
          if (viaFigure) {
            var m = fe.parseFigure(fig);
            m.drawSvg = svgText;
            out = toElement(fig, fe.genFigure(m));
            if (out) fig.replaceWith(out); else out = fig;
          } else {
            placeOverImage(fig, img, svgText);
          }
          ZVX.editor.select([out]);
        });
      }
    });
  }

  /**
   * Opens the drawing editor on a figure: a stand-alone drawing, or the
   * drawing over an image figure's picture.
   * @param {Element} fig
   */
  function openFor(fig) {
    var f = fig && fig.closest ? fig.closest('figure') : null;
    if (!f) return Promise.resolve(null);
    return f.classList.contains('zvx-draw-solo') ? openSolo(f) : openOverImage(f);
  }

  // ==== Size and placement ===============================================

  function radios(name, list, value) {
    return '<div class="zd-seg zd-radios">' + list.map(function (c) {
      return '<label><input type="radio" name="' + name + '" value="' + c[0] + '"' + (c[0] === value ? ' checked' : '') + '> ' +
        esc(c[1]) + '</label>';
    }).join('') + '</div>';
  }

  function firstClass(fig, list) {
    var hit = list.find(function (c) { return c[0] && fig.classList.contains(c[0]); });
    return hit ? hit[0] : '';
  }

  /** The figure's own max-width in px, or 0. */
  function ownWidth(fig) {
    var m = /^(\d+(?:\.\d+)?)px$/.exec(fig.style.maxWidth || '');
    return m ? Number(m[1]) : 0;
  }

  /**
   * The size-and-placement dialog of a stand-alone drawing; the drawing
   * itself is not touched.
   * @param {Element} fig
   */
  function settings(fig) {
    var f = fig && fig.closest ? fig.closest('figure') : null;
    if (!f) return null;
    var width = ownWidth(f);
    var size = firstClass(f, SIZES) || (width ? 'custom' : 'sz-m');
    var cap = f.querySelector(':scope > figcaption');
    var body = '<div class="zd-settings">' +
      '<div class="zvx-field"><label>大きさ</label>' + radios('zdSize', SIZES, size) +
      '<label class="zd-custom">横幅（px） <input type="number" class="zd-width" min="' + CUSTOM_MIN + '" step="10" value="' +
      (width || CUSTOM_DEFAULT) + '"></label></div>' +
      '<div class="zvx-field"><label>配置</label>' + radios('zdAlign', ALIGNS, firstClass(f, ALIGNS) || 'al-center') + '</div>' +
      '<div class="zvx-field"><label>回り込み</label>' + radios('zdFloat', FLOATS, firstClass(f, FLOATS)) + '</div>' +
      '<div class="zvx-field zd-decos">' + DECOS.map(function (d) {
        return '<label><input type="checkbox" value="' + d[0] + '"' + (f.classList.contains(d[0]) ? ' checked' : '') + '> ' + esc(d[1]) + '</label>';
      }).join('') + '</div>' +
      '<div class="zvx-field"><label>キャプション（空欄で非表示）</label><textarea class="zd-cap" rows="2" placeholder="図の説明文（Enterで改行）"></textarea></div></div>';
    var handle = ZVX.openModal({
      title: '図形描画の大きさ・配置', size: 'mid', body: body,
      buttons: [{ label: 'キャンセル' }, { label: 'OK', primary: true, onClick: function (h) { return commit(h.body); } }]
    });
    var b = handle.body;
    b.querySelector('.zd-cap').value = cap ? ZVX.brToPlain(cap) : '';
    function sync() {
      var floating = !!b.querySelector('input[name="zdFloat"]:checked').value;
      Array.prototype.forEach.call(b.querySelectorAll('input[name="zdAlign"]'), function (r) { r.disabled = floating; });
      b.querySelector('.zd-width').disabled = b.querySelector('input[name="zdSize"]:checked').value !== 'custom';
    }
    b.addEventListener('change', sync);
    sync();

    function commit(root) {
      var sz = root.querySelector('input[name="zdSize"]:checked').value;
      var fl = root.querySelector('input[name="zdFloat"]:checked').value;
      var al = root.querySelector('input[name="zdAlign"]:checked').value;
      var px = Math.max(CUSTOM_MIN, Math.round(Number(root.querySelector('.zd-width').value) || CUSTOM_DEFAULT));
      var decos = Array.prototype.filter.call(root.querySelectorAll('.zd-decos input:checked'), function () { return true; })
        .map(function (i) { return i.value; });
      var text = root.querySelector('.zd-cap').value;
      var probe = f.cloneNode(true);
      place(probe, sz, fl, al, px, decos, text);
      if (probe.outerHTML === f.outerHTML) return true;
      ZVX.editor.applyChange(function () { place(f, sz, fl, al, px, decos, text); ZVX.editor.select([f]); });
      return true;
    }
    return handle;
  }

  function place(f, sz, fl, al, px, decos, text) {
    SIZES.concat(ALIGNS, FLOATS, DECOS).forEach(function (c) { if (c[0]) f.classList.remove(c[0]); });
    if (sz !== 'custom') f.classList.add(sz);
    f.classList.add(fl || al);
    decos.forEach(function (d) { f.classList.add(d); });
    if (sz === 'custom') f.style.maxWidth = px + 'px'; else f.style.removeProperty('max-width');
    if (f.getAttribute('style') === '') f.removeAttribute('style');
    var cap = f.querySelector(':scope > figcaption');
    if (!String(text).trim()) { if (cap) cap.remove(); return; }
    if (!cap) { cap = f.ownerDocument.createElement('figcaption'); f.appendChild(cap); }
    var html = ZVX.plainToBr(text.trim());
    if (cap.innerHTML !== html) cap.innerHTML = html;
  }

  kit.naturalSize = naturalSize;
  kit.placeOverImage = placeOverImage;
  api.openFor = openFor;
  api.settings = settings;
})();
