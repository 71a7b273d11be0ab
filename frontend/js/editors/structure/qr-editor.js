// QR code part editor: the dialog that re-encodes the code on every
// keystroke, shows its printed size, and rewrites the figure in place.
//
// The part is figure.zvx-figure.zvx-qr: the encoded text and its settings
// live in data-qr* attributes (never read back from the SVG), the code is an
// SVG baked by ZVX.qr, the caption a plain-text figcaption.
//
// Invariants:
// - OK changes the figure only where the model differs: classes keep their
//   order when the same set results, attributes are set only when their
//   value changes, and an OK that changes nothing records no undo step.
// - Colours reach the SVG only as "#rgb", "#rrggbb" or "none"; anything
//   else is refused in the dialog.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var SIZES = ['sz-s', 'sz-m', 'sz-l', 'sz-full', 'sz-custom'];
  var SIZE_PX = { 'sz-s': 106, 'sz-m': 160, 'sz-l': 240 };
  var SIZE_MM = { 'sz-s': 20, 'sz-m': 30, 'sz-l': 45 };
  var ALIGNS = ['al-left', 'al-center', 'al-right'];
  var CAPS = ['cap-left', 'cap-center', 'cap-right'];
  var FLOATS = ['float-left', 'float-right'];
  var LOOKS = ['framed', 'shadow', 'rounded'];
  var DEFAULT_CUSTOM_W = 200;
  var DEFAULT_MARGIN = 4;
  var TITLE_CHARS = 120;
  var MIN_MODULE_MM = 0.5;
  var FALLBACK_TEXT = 'https://example.com/';
  var MODE_NAMES = { numeric: '数字', alnum: '英数', byte: 'バイト（UTF-8）' };
  var EC_NOTES = [
    ['L', '約7%まで復元（いちばん小さくなる）'], ['M', '約15%まで復元（標準）'],
    ['Q', '約25%まで復元'], ['H', '約30%まで復元（ロゴを重ねる・汚れる場所向け）']
  ];
  var MSG_EMPTY = '内容が空です。';
  var MSG_TOO_LONG = 'この内容は QR コードに入りきりません（訂正レベルを下げるか、文字を減らしてください）。';
  var MSG_BAD_COLOR = '色は #rgb か #rrggbb で入れてください（地の色は none も使えます）。';
  var MSG_SMALL = '　※1マスが小さすぎます。大きくするか、内容を短くしてください（0.5mm 以上が目安）。';

  function esc(s) { return ZVX.esc(s); }
  function firstOf(el, list) {
    for (var i = 0; i < list.length; i++) if (el.classList.contains(list[i])) return list[i];
    return '';
  }
  function clampMargin(v, dflt) {
    var n = parseInt(v, 10);
    if (!isFinite(n)) return dflt;
    return Math.min(16, Math.max(0, n));
  }
  function defaultText() {
    return (ZVX.settings && typeof ZVX.settings.qrDefaultText === 'string' && ZVX.settings.qrDefaultText) ||
      (ZVX.partKit && ZVX.partKit.QR_DEFAULT_TEXT) || FALLBACK_TEXT;
  }
  function utf8Length(text) { return new TextEncoder().encode(text).length; }

  /**
   * The editor model of a QR figure.
   * @param {Element} el  figure.zvx-qr
   */
  function parseQr(el) {
    var cap = el.querySelector(':scope > figcaption');
    var mw = /max-width\s*:\s*(\d+)/.exec(el.getAttribute('style') || '');
    var ec = String(el.getAttribute('data-qr-ec') || '').toUpperCase();
    return {
      text: el.getAttribute('data-qr') || '',
      ec: ['L', 'M', 'Q', 'H'].indexOf(ec) >= 0 ? ec : 'M',
      margin: clampMargin(el.getAttribute('data-qr-margin'), DEFAULT_MARGIN),
      fg: el.getAttribute('data-qr-fg') || '#000000',
      bg: el.getAttribute('data-qr-bg') || '#ffffff',
      caption: cap ? ZVX.brToPlain(cap) : '',
      size: el.classList.contains('sz-custom') ? 'sz-custom' : firstOf(el, SIZES.slice(0, 4)) || 'sz-s',
      customW: mw ? parseInt(mw[1], 10) : DEFAULT_CUSTOM_W,
      align: firstOf(el, ALIGNS) || 'al-center',
      capAlign: firstOf(el, CAPS),
      float: firstOf(el, FLOATS),
      framed: el.classList.contains('framed'),
      shadow: el.classList.contains('shadow'),
      rounded: el.classList.contains('rounded')
    };
  }

  /** The SVG element of a symbol for the figure, class zvx-qr-img first. */
  function svgElement(doc, model, symbol) {
    var title = Array.from(model.text).slice(0, TITLE_CHARS).join('');
    var svg = ZVX.qr.toSvg(symbol, { margin: model.margin, fg: model.fg, bg: model.bg, title: title });
    var tpl = doc.createElement('template');
    tpl.innerHTML = '<svg class="zvx-qr-img" ' + svg.slice(5);
    return tpl.content.firstElementChild;
  }

  function setAttr(el, name, value) {
    if (value === null) { if (el.hasAttribute(name)) el.removeAttribute(name); return; }
    if (el.getAttribute(name) !== value) el.setAttribute(name, value);
  }

  /**
   * Rewrites the figure from the model (the figure is modified, not replaced).
   * @param {Element} el
   * @param {Object} model
   * @param {Object} symbol  ZVX.qr.encode's result for model.text
   */
  function applyQr(el, model, symbol) {
    var managed = SIZES.concat(ALIGNS, CAPS, FLOATS, LOOKS);
    var before = Array.prototype.slice.call(el.classList);
    var next = before.filter(function (c) { return managed.indexOf(c) < 0; });
    next.push(SIZES.indexOf(model.size) >= 0 ? model.size : 'sz-s');
    next.push(model.float || (ALIGNS.indexOf(model.align) >= 0 ? model.align : 'al-center'));
    if (model.caption && model.capAlign) next.push(model.capAlign);
    LOOKS.forEach(function (c) { if (model[c]) next.push(c); });
    var same = next.length === before.length && next.every(function (c) { return before.indexOf(c) >= 0; });
    if (!same) el.className = next.join(' ');

    if (model.size === 'sz-custom') {
      var w = parseInt(model.customW, 10);
      var px = (isFinite(w) && w > 0 ? w : DEFAULT_CUSTOM_W) + 'px';
      if (el.style.maxWidth !== px) el.style.maxWidth = px;
    } else if (el.style.maxWidth) {
      el.style.removeProperty('max-width');
    }
    if (el.hasAttribute('style') && !el.getAttribute('style').trim()) el.removeAttribute('style');

    setAttr(el, 'data-qr', model.text);
    setAttr(el, 'data-qr-ec', model.ec);
    setAttr(el, 'data-qr-margin', String(model.margin));
    setAttr(el, 'data-qr-fg', String(model.fg).toLowerCase() === '#000000' ? null : model.fg);
    setAttr(el, 'data-qr-bg', model.bg === '#ffffff' ? null : model.bg);

    var svg = svgElement(el.ownerDocument, model, symbol);
    var old = el.querySelector(':scope > svg');
    if (!old) el.insertBefore(svg, el.firstChild);
    else if (old.outerHTML !== svg.outerHTML) el.replaceChild(svg, old);

    var cap = el.querySelector(':scope > figcaption');
    if (model.caption) {
      var html = ZVX.plainToBr(model.caption);
      if (!cap) {
        cap = el.ownerDocument.createElement('figcaption');
        el.appendChild(cap);
      }
      var probe = el.ownerDocument.createElement('figcaption');
      probe.innerHTML = html;
      if (probe.innerHTML !== cap.innerHTML) cap.innerHTML = html;
    } else if (cap) {
      cap.remove();
    }
  }

  function radio(name, value, label, checked) {
    return '<label><input type="radio" name="' + name + '" value="' + esc(value) + '"' + (checked ? ' checked' : '') + '> ' + esc(label) + '</label>';
  }

  function bodyHtml(m) {
    var sizeOpts = [['sz-s', '小'], ['sz-m', '中'], ['sz-l', '大']].map(function (s) {
      return [s[0], s[1] + '（約 ' + SIZE_MM[s[0]] + 'mm 角）'];
    }).concat([['sz-full', '全幅'], ['sz-custom', 'カスタム']]);
    return '<div class="zvx-qred" style="display:flex;gap:14px;align-items:flex-start">' +
      '<div style="flex:1 1 auto;min-width:0">' +
      '<div class="zvx-field"><label>内容（URL / 文字）</label>' +
      '<textarea class="qr-text" rows="3" placeholder="https://… や 好きな文字（Enter で改行）">' + esc(m.text) + '</textarea>' +
      '<div class="fnote">URL のほか、ふつうの文字も入れられます。日本語は UTF-8 で入ります。改行を入れると、読み取った側でも改行として渡ります。</div></div>' +
      '<div class="zvx-field"><span class="lbl">誤り訂正レベル</span><div class="zvx-radio-row col">' +
      EC_NOTES.map(function (e) { return radio('qr-ec', e[0], e[0] + '：' + e[1], m.ec === e[0]); }).join('') + '</div></div>' +
      '<div class="zvx-field"><label>まわりの余白（モジュール）</label>' +
      '<input class="qr-margin" type="number" min="0" max="16" step="1" value="' + m.margin + '">' +
      '<div class="fnote">規格は 4 です。0 にすると読み取りにくくなります。</div></div>' +
      '<div style="display:flex;gap:10px"><div class="zvx-field" style="flex:1"><label>色（前景）</label>' +
      '<input class="qr-fg mono" value="' + esc(m.fg) + '"></div>' +
      '<div class="zvx-field" style="flex:1"><label>地の色</label><input class="qr-bg mono" value="' + esc(m.bg) + '">' +
      '<div class="fnote">none で透明</div></div></div>' +
      '<div class="zvx-field"><label>キャプション（空欄で非表示）</label><textarea class="qr-cap" rows="2">' + esc(m.caption) + '</textarea></div>' +
      '<div class="zvx-field"><label>キャプションの寄せ</label><select class="qr-capal">' +
      [['', '図に合わせる'], ['cap-left', '左'], ['cap-center', '中央'], ['cap-right', '右']].map(function (o) {
        return '<option value="' + o[0] + '"' + (m.capAlign === o[0] ? ' selected' : '') + '>' + o[1] + '</option>';
      }).join('') + '</select></div>' +
      '</div><div style="width:300px;flex-shrink:0">' +
      '<div class="zvx-field"><span class="lbl">サイズ</span><div class="zvx-radio-row col">' +
      sizeOpts.map(function (s) { return radio('qr-size', s[0], s[1], m.size === s[0]); }).join('') + '</div></div>' +
      '<div class="zvx-field qr-cw-row"><label>横幅（px）</label><input class="qr-cw" type="number" min="40" step="10" value="' + m.customW + '"></div>' +
      '<div class="zvx-field"><label>配置</label><select class="qr-align">' +
      [['al-left', '左'], ['al-center', '中央'], ['al-right', '右']].map(function (o) {
        return '<option value="' + o[0] + '"' + (m.align === o[0] ? ' selected' : '') + '>' + o[1] + '</option>';
      }).join('') + '</select></div>' +
      '<div class="zvx-field"><label>回り込み</label><select class="qr-float">' +
      [['', 'なし'], ['float-left', '左に回り込み'], ['float-right', '右に回り込み']].map(function (o) {
        return '<option value="' + o[0] + '"' + (m.float === o[0] ? ' selected' : '') + '>' + o[1] + '</option>';
      }).join('') + '</select></div>' +
      '<div class="zvx-imgchks">' +
      [['framed', '枠'], ['shadow', '影'], ['rounded', '角丸']].map(function (c) {
        return '<label class="zvx-chk"><input type="checkbox" class="qr-' + c[0] + '"' + (m[c[0]] ? ' checked' : '') + '> ' + c[1] + '</label>';
      }).join('') + '</div>' +
      '<div class="zvx-qr-preview" style="margin-top:8px"></div>' +
      '</div></div><div class="fnote qr-info" style="margin-top:6px"></div>';
  }

  /**
   * Opens the editor on a QR figure.
   * @param {Element} partEl  the figure or an element inside it
   */
  function open(partEl) {
    var fig = partEl && partEl.closest ? partEl.closest('figure.zvx-qr') : null;
    if (!fig) return null;
    var start = parseQr(fig);
    if (!start.text) start.text = defaultText();
    var result = null;
    var handle = ZVX.openModal({
      title: 'QRコードを編集', size: 'mid', body: bodyHtml(start),
      initialFocus: '.qr-text',
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK（パーツへ反映）', primary: true, onClick: commit }
      ]
    });
    var body = handle.body;
    var q = function (sel) { return body.querySelector(sel); };
    var picked = function (name) { var r = body.querySelector('input[name="' + name + '"]:checked'); return r ? r.value : ''; };

    function readModel() {
      var fgIn = q('.qr-fg').value.trim() || '#000000';
      var bgIn = q('.qr-bg').value.trim() || '#ffffff';
      return {
        text: q('.qr-text').value,
        ec: picked('qr-ec') || 'M',
        margin: clampMargin(q('.qr-margin').value, 0),
        fg: ZVX.qr.normColor(fgIn, false),
        bg: ZVX.qr.normColor(bgIn, true),
        caption: q('.qr-cap').value.trim(),
        size: picked('qr-size') || 'sz-s',
        customW: parseInt(q('.qr-cw').value, 10) || DEFAULT_CUSTOM_W,
        align: q('.qr-align').value,
        capAlign: q('.qr-capal').value,
        float: q('.qr-float').value,
        framed: q('.qr-framed').checked,
        shadow: q('.qr-shadow').checked,
        rounded: q('.qr-rounded').checked
      };
    }

    function widthPx(m) {
      if (m.size === 'sz-custom') return m.customW;
      if (SIZE_PX[m.size]) return SIZE_PX[m.size];
      var parent = fig.parentElement;
      if (!parent) return 0;
      var z = ZVX.editor && ZVX.editor.getDocZoom ? Number(ZVX.editor.getDocZoom()) || 1 : 1;
      var box = ZVX.geometry && ZVX.geometry.box ? ZVX.geometry.box(parent) : parent.getBoundingClientRect();
      return Math.round(box.width / z);
    }

    function refresh() {
      var m = readModel();
      var info = q('.qr-info');
      var prev = q('.zvx-qr-preview');
      q('.qr-cw-row').style.display = m.size === 'sz-custom' ? '' : 'none';
      q('.qr-align').disabled = !!m.float;
      q('.qr-capal').disabled = !m.caption;
      result = null;
      var warn = function (text) { prev.innerHTML = ''; info.textContent = text; info.classList.add('warn'); };
      if (!m.text) return warn(MSG_EMPTY);
      if (!m.fg || !m.bg) return warn(MSG_BAD_COLOR);
      var sym = ZVX.qr.encode(m.text, { ec: m.ec });
      if (!sym) return warn(MSG_TOO_LONG);
      result = { model: m, symbol: sym };
      prev.innerHTML = ZVX.qr.toSvg(sym, { margin: m.margin, fg: m.fg, bg: m.bg });
      var svg = prev.firstElementChild;
      if (svg) { svg.style.width = '100%'; svg.style.height = '100%'; }
      var line = '版 ' + sym.version + '（' + sym.size + '×' + sym.size + ' マス）／訂正レベル ' + sym.ec + '／' +
        MODE_NAMES[sym.mode] + 'モード／' + utf8Length(m.text) + ' バイト';
      var small = false;
      var w = widthPx(m);
      if (w > 0 && ZVX.layersEditor && ZVX.layersEditor.pxToPrintMm) {
        var mm = ZVX.layersEditor.pxToPrintMm(w);
        var cell = mm / (sym.size + 2 * m.margin);
        line += '／印刷 約 ' + Math.round(mm) + 'mm 角（1マス 約 ' + cell.toFixed(2) + 'mm）';
        if (cell < MIN_MODULE_MM) { small = true; line += MSG_SMALL; }
      }
      info.textContent = line;
      info.classList.toggle('warn', small);
    }

    function commit() {
      refresh();
      if (!result) { ZVX.toast('QRコードを作れませんでした。内容を見直してください'); return false; }
      var r = result;
      var probe = fig.cloneNode(true);
      applyQr(probe, r.model, r.symbol);
      // An OK that changes nothing leaves the document and its history alone.
      if (probe.outerHTML !== fig.outerHTML) {
        ZVX.editor.applyChange(function () { applyQr(fig, r.model, r.symbol); ZVX.editor.select([fig]); });
      } else if (ZVX.editor.select) {
        ZVX.editor.select([fig]);
      }
      ZVX.toast('QRコードを反映しました（版 ' + r.symbol.version + '・レベル ' + r.symbol.ec + '）');
      return true;
    }

    body.addEventListener('input', refresh);
    body.addEventListener('change', refresh);
    refresh();
    return handle;
  }

  ZVX.qrEditor = { open: open, parseQr: parseQr, applyQr: applyQr };
})();
