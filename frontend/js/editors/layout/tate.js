// Vertical writing editor (ZVX.tateEditor): the height (= the length of one
// vertical line), bands, font, alignment and spacing of a .zvx-tate block,
// the overflow watch that marks blocks whose text does not fit, and the
// split of a block in two.
//
// Invariants:
// - Only the block's own classes and variables change, never its content.
// - A value equal to its default is not written; an OK that changes
//   nothing records no undo step.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  // The one declaration of which parts suit vertical writing: an allow-list,
  // so a part added later counts as unsuited until it is named here.
  var OK_SEL = 'p, ul, ol, dl, figure, blockquote, hr, h1, h2, h3, h4, h5, h6, .block, .indent, .spacer, .divider, ' +
    '.footnote, .example, .code-block';
  var REMEDY = '高さを増やす／段数を増やす／ブロックを分けてください。';
  var OVER_MSG = '縦書きブロックに入りきらない文字があります。' + REMEDY;
  var FONTS = [['', '文書と同じ'], ['tate-mincho', '明朝（縦書きの標準）'], ['tate-gothic', 'ゴシック']];
  var ALIGNS = [['', '幅いっぱい（既定）'], ['tate-ar', '右（行の始まり側）'], ['tate-ac', '中央'], ['tate-al', '左（行の終わり側）']];
  var COLS = [['1', '1 段（分けない）'], ['2', '2 段'], ['3', '3 段'], ['4', '4 段']];
  var SIZES = [['', '文書と同じ'], ['.85em', '小（0.85倍）'], ['1em', '1倍'], ['1.15em', '大（1.15倍）'], ['1.3em', '特大（1.3倍）']];
  var SPACINGS = [['', '標準（1.9）'], ['1.7', '詰める（1.7）'], ['2.1', '広げる（2.1）'], ['2.4', 'とても広い（2.4）']];
  var FREE = '__free__';
  var COL_CLASSES = ['tate-c2', 'tate-c3', 'tate-c4'];
  var FONT_CLASSES = ['tate-mincho', 'tate-gothic'];
  var ALIGN_CLASSES = ['tate-ar', 'tate-ac', 'tate-al'];
  // The phone width that the saved document's narrow-screen rules are
  // judged at (a common phone: 390 CSS px), and the default phone margin.
  var PHONE_W = 390, PHONE_MARGIN = 16;
  var PHONE_MSG = 'スマホの幅（' + PHONE_W + 'px）では入りきらないため、保存した文書ではブロックを横にスクロールして読みます。';
  var MIN_CHARS = 4, MAX_CHARS = 200, DEFAULT_CHARS = 20, MIN_HEIGHT = 80;

  function esc(s) { return ZVX.esc(s); }
  var styleVar = ZVX.inlineVars.read;
  var putVar = ZVX.inlineVars.put;
  function firstOf(el, list) {
    for (var i = 0; i < list.length; i++) if (el.classList.contains(list[i])) return list[i];
    return '';
  }
  function isTate(el) { return !!el && el.nodeType === 1 && el.classList.contains('zvx-tate'); }

  /** Line spacing: an unsigned number without unit, else not set. */
  function cleanSpacing(text) {
    var t = String(text || '').trim();
    return /^\d+(\.\d+)?$/.test(t) ? t : '';
  }

  /** @param {Element} el  .zvx-tate */
  function parseTate(el) {
    var cols = 1;
    COL_CLASSES.forEach(function (c, i) { if (el.classList.contains(c)) cols = i + 2; });  // the last match wins
    return {
      h: styleVar(el, '--tate-h'),
      fs: styleVar(el, '--tate-fs'),
      lh: styleVar(el, '--tate-lh'),
      cols: cols,
      font: firstOf(el, FONT_CLASSES),
      align: firstOf(el, ALIGN_CLASSES),
      upright: el.classList.contains('tate-upright')
    };
  }

  /** Vertical text overflows sideways: more than 1 px past the block's width. */
  function isOver(el) { return !!el && el.scrollWidth - el.clientWidth > 1; }

  /**
   * The box a block's lines get on a phone: a phone PHONE_W px wide less the
   * document's own phone margins on both sides, and the document's phone
   * font scale (both from the page set-up; defaults when unset).
   */
  function phoneBox(settings) {
    var s = settings || {};
    var mx = Number(s.spMarginX);
    if (s.spMarginX === '' || s.spMarginX === null || s.spMarginX === undefined || !isFinite(mx) || mx < 0) mx = PHONE_MARGIN;
    var scale = Number(s.spFontScale);
    return { width: Math.max(40, PHONE_W - 2 * mx), scale: isFinite(scale) && scale > 0 ? scale : 1 };
  }

  /**
   * True when the block's text, laid out in the phone box, runs past the
   * block's width (the saved document then scrolls it sideways there). A
   * copy is measured beside the block, out of sight, and removed again.
   * @param {Element} block  a .zvx-tate in a document with the document styles
   * @param {number} fontPx  the font size the block inherits at desktop width
   */
  function phoneOver(block, fontPx, settings) {
    if (!isTate(block) || !block.parentNode) return false;
    var doc = block.ownerDocument;
    var box = phoneBox(settings);
    var wrap = doc.createElement('div');
    wrap.setAttribute('aria-hidden', 'true');
    wrap.style.cssText = 'position:absolute;left:-100000px;top:0;visibility:hidden;contain:layout;width:' + box.width +
      'px;font-size:' + (Math.max(6, Number(fontPx) || 16) * box.scale) + 'px';
    var copy = block.cloneNode(true);
    copy.removeAttribute('id');
    copy.removeAttribute('data-zvx-over');
    wrap.appendChild(copy);
    block.parentNode.appendChild(wrap);
    try { return isOver(copy); } finally { wrap.parentNode.removeChild(wrap); }
  }

  function mark(el, over) {
    if (over) el.setAttribute('data-zvx-over', '1');
    else el.removeAttribute('data-zvx-over');
  }

  /** Marks every overflowing block under root; the number of them. */
  function checkAll(root) {
    var r = root || (ZVX.docapi && ZVX.docapi.frameDoc ? ZVX.docapi.frameDoc() : null);
    if (!r || !r.querySelectorAll) return 0;
    var n = 0;
    Array.prototype.forEach.call(r.querySelectorAll('.zvx-tate'), function (el) {
      var over = isOver(el);
      mark(el, over);
      if (over) n++;
    });
    return n;
  }

  function warnIfOver(el) {
    if (!isTate(el)) return false;
    var over = isOver(el);
    mark(el, over);
    if (over) ZVX.toast(OVER_MSG);
    return over;
  }

  function badKids(el) {
    return Array.prototype.filter.call(el.children, function (c) { return !c.matches(OK_SEL); });
  }

  /** Splits the block at one of its direct children (into a new block after it). */
  function splitAt(child) {
    var block = child && child.parentElement;
    if (!isTate(block)) { ZVX.toast('縦書きブロックの中で実行してください'); return false; }
    if (block.firstElementChild === child) { ZVX.toast('先頭のパーツより前では分けられません'); return false; }
    ZVX.editor.applyChange(function () {
      var copy = block.cloneNode(false);
      copy.removeAttribute('id');  // anchors stay unique
      copy.removeAttribute('data-zvx-over');
      var n = child;
      while (n) {
        var next = n.nextSibling;
        copy.appendChild(n);
        n = next;
      }
      block.parentNode.insertBefore(copy, block.nextSibling);
      ZVX.editor.select([copy]);
    });
    checkAll(block.ownerDocument);
    ZVX.toast('ここで縦書きブロックを分けました（紙を分けるときは間に「改ページ」を入れてください）');
    return true;
  }

  /** The classes of a model in their order: font, bands, alignment, upright. */
  function classesOf(m) {
    var out = [];
    if (m.font) out.push(m.font);
    if (m.cols > 1) out.push('tate-c' + m.cols);
    if (m.align) out.push(m.align);
    if (m.upright) out.push('tate-upright');
    return out;
  }

  /** Writes a model onto a block, touching only what differs. */
  function applyTate(el, m) {
    var owned = FONT_CLASSES.concat(COL_CLASSES, ALIGN_CLASSES, ['tate-upright']);
    var want = classesOf(m);
    var has = owned.filter(function (c) { return el.classList.contains(c); });
    var same = has.length === want.length && want.every(function (c) { return has.indexOf(c) >= 0; });
    if (!same) {
      owned.forEach(function (c) { el.classList.remove(c); });
      want.forEach(function (c) { el.classList.add(c); });
    }
    putVar(el, '--tate-h', m.h);
    putVar(el, '--tate-fs', m.fs);
    putVar(el, '--tate-lh', m.lh);
    if (el.getAttribute('style') === '') el.removeAttribute('style');
  }

  function options(list, value, free) {
    var known = list.some(function (o) { return o[0] === value; });
    return list.concat(free ? [[FREE, '自由に指定…']] : []).map(function (o) {
      var sel = o[0] === value || (o[0] === FREE && !known);
      return '<option value="' + esc(o[0]) + '"' + (sel ? ' selected' : '') + '>' + esc(o[1]) + '</option>';
    }).join('');
  }

  /** The part names of unsuited children: "表・パネル ×2". */
  function badNames(kids) {
    var counts = [], byName = {};
    kids.forEach(function (k) {
      var def = ZVX.partOf ? ZVX.partOf(k) : null;
      var name = def && def.label ? def.label : k.localName;
      if (!byName[name]) { byName[name] = { name: name, n: 0 }; counts.push(byName[name]); }
      byName[name].n++;
    });
    return counts.map(function (c) { return c.n > 1 ? c.name + ' ×' + c.n : c.name; }).join('・');
  }

  function bodyHtml(m) {
    var sizeKnown = SIZES.some(function (o) { return o[0] === m.fs; });
    var lhKnown = SPACINGS.some(function (o) { return o[0] === m.lh; });
    return '<div class="zvx-layed" style="display:flex;flex-direction:column;height:100%;min-height:0">' +
      '<div class="fnote" style="padding:6px 10px">中身は<b>メイン画面</b>で編集します。ここでは<b>高さ（＝1行の長さ）</b>・段数・書体を決めます。</div>' +
      ZVX.structPreview.HTML +
      '<div class="te-rest" style="flex:1 1 auto;overflow:auto;min-height:0;padding:8px 12px">' +
      '<div class="ta-over fnote"></div>' +
      '<div class="ta-bad fnote" style="color:#c62828"></div>' +
      '<div class="zvx-layed-grid">' +
      '<div class="zvx-field wide"><label>高さ（＝1行の長さ）</label><div class="zvx-fieldtools">' +
      '<input type="text" class="ta-h" placeholder="空欄なら 20em（例: 420px）" value="' + esc(m.h) + '">' +
      '<button type="button" class="zvx-tb-btn ta-page">用紙1ページ分</button>' +
      '<button type="button" class="zvx-tb-btn ta-rest">このページの残り</button></div>' +
      '<div class="zvx-fieldtools">1行 <input type="number" class="ta-chars" min="' + MIN_CHARS + '" max="' + MAX_CHARS + '" style="width:72px"> 字ぶん ' +
      '<button type="button" class="zvx-tb-btn ta-apply-chars">この字数にする</button></div>' +
      '<div class="fnote ta-chars-note"></div></div>' +
      '<div class="zvx-field"><label>段数</label><select class="ta-cols">' + options(COLS, String(m.cols)) + '</select></div>' +
      '<div class="zvx-field"><label>左右の寄せ</label><select class="ta-align">' + options(ALIGNS, m.align) + '</select></div>' +
      '<div class="zvx-field"><label>書体</label><select class="ta-font">' + options(FONTS, m.font) + '</select></div>' +
      '<div class="zvx-field"><label>英数字</label><select class="ta-upright">' +
      options([['', '横に倒す（既定）'], ['1', '1字ずつ立てる']], m.upright ? '1' : '') + '</select></div>' +
      '<div class="zvx-field"><label>文字の大きさ</label><div class="zvx-fieldtools"><select class="ta-fs">' + options(SIZES, m.fs, true) + '</select>' +
      '<input type="text" class="ta-fs-free" placeholder="例: 1.2em / 18px" value="' + esc(sizeKnown ? '' : m.fs) + '"></div></div>' +
      '<div class="zvx-field"><label>行間</label><div class="zvx-fieldtools"><select class="ta-lh">' + options(SPACINGS, m.lh, true) + '</select>' +
      '<input type="text" class="ta-lh-free" placeholder="例: 2.2（単位なしの数値）" value="' + esc(lhKnown ? '' : m.lh) + '"></div></div>' +
      '</div>' +
      '</div></div>';
  }

  /**
   * Opens the editor on a vertical-writing block.
   * @param {Element} partEl  the block or an element inside it
   */
  function open(partEl) {
    var el = partEl && partEl.closest ? partEl.closest('.zvx-tate') : null;
    if (!el) return null;
    var start = parseTate(el);
    var inner = el.innerHTML;
    var handle = ZVX.openModal({
      title: '縦書きブロックを設定', size: 'wide', nopad: true, body: bodyHtml(start), initialFocus: '.ta-h',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }]
    });
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var preview = ZVX.structPreview.create(q('.te-preview'), q('.te-rest'), 'diagramPreviewH', { def: 220, restMin: 180, bare: true });
    var win = el.ownerDocument.defaultView;

    function px(v) { var n = parseFloat(v); return isFinite(n) ? n : 0; }
    // The block's own font size, and the size it inherits: a size chosen in
    // em scales the inherited one, never the block's saved size again.
    function blockFont() { return Math.max(6, px(win.getComputedStyle(el).fontSize) || 16); }
    function inheritedFont() {
      var parent = el.parentElement;
      return Math.max(6, (parent && px(win.getComputedStyle(parent).fontSize)) || blockFont());
    }

    function choice(selSel, freeSel, clean) {
      var free = clean(q(freeSel).value);
      if (free) return free;
      var v = q(selSel).value;
      return v === FREE ? '' : v;
    }

    function readModel() {
      return {
        h: ZVX.freeLength(q('.ta-h').value, { nonNegative: true }),
        fs: choice('.ta-fs', '.ta-fs-free', function (t) { return ZVX.freeLength(t, { nonNegative: true }); }),
        lh: choice('.ta-lh', '.ta-lh-free', cleanSpacing),
        cols: parseInt(q('.ta-cols').value, 10) || 1,
        font: q('.ta-font').value,
        align: q('.ta-align').value,
        upright: q('.ta-upright').value === '1'
      };
    }

    /** Font size in px at the size chosen in the dialog. */
    function chosenFontPx(fs) {
      var m = /^(\d*\.?\d+)(px|em)$/i.exec(fs || '');
      if (!fs) return inheritedFont();
      if (!m) return blockFont();
      return m[2].toLowerCase() === 'px' ? Number(m[1]) : inheritedFont() * Number(m[1]);
    }

    function shownHeight(h) {
      var m = /^(\d*\.?\d+)px$/i.exec(h || '');
      return m ? Number(m[1]) : Math.round(el.getBoundingClientRect().height / zoom());
    }
    function zoom() {
      var z = ZVX.editor && ZVX.editor.getDocZoom ? Number(ZVX.editor.getDocZoom()) : 1;
      return z > 0 ? z : 1;
    }

    function fillChars() {
      var f = blockFont(), h = shownHeight(readModel().h);
      var n = Math.max(1, Math.floor(h / f));
      q('.ta-chars').value = String(n);
      q('.ta-chars-note').textContent = '文字の大きさ ' + (Math.round(f * 10) / 10) + 'px・高さ ' + h + 'px で、1行に約 ' + n + ' 字入ります。';
    }

    function refresh() {
      var m = readModel();
      var style = [['--tate-h', m.h], ['--tate-fs', m.fs], ['--tate-lh', m.lh]]
        .filter(function (p) { return p[1]; }).map(function (p) { return p[0] + ':' + p[1] + ';'; }).join('');
      preview.show('<div class="' + ['zvx-tate'].concat(classesOf(m)).join(' ') + '"' +
        (style ? ' style="' + esc(style) + '"' : '') + '>' + inner + '</div>');
      var pb = preview.body();
      var shown = pb ? pb.querySelector('.zvx-tate') : null;
      var line = q('.ta-over');
      if (shown && isOver(shown)) line.innerHTML = '<b style="color:#c62828">入りきっていません。</b>' + esc(REMEDY);
      else if (shown && phoneOver(shown, inheritedFont(), ZVX.doc && ZVX.doc.settings)) line.innerHTML = '<b>' + esc(PHONE_MSG) + '</b>' +
        '読み切れる長さにするには、' + esc(REMEDY);
      else line.textContent = '';
    }

    function fillHeight(fn) {
      var api = ZVX.layersEditor;
      if (!api || typeof api[fn] !== 'function') { ZVX.toast('この機能はまだ使えません'); return; }
      var r = api[fn](el);
      if (!r || !r.h) return;
      q('.ta-h').value = r.h;
      ZVX.toast('高さを ' + r.h + ' にしました' + (r.note || ''));
      refresh();
    }

    function applyChars() {
      var n = parseInt(q('.ta-chars').value, 10);
      n = isFinite(n) ? Math.max(MIN_CHARS, Math.min(MAX_CHARS, n)) : DEFAULT_CHARS;
      var h = Math.max(MIN_HEIGHT, Math.round(n * chosenFontPx(readModel().fs))) + 'px';
      q('.ta-h').value = h;
      q('.ta-chars').value = String(n);
      ZVX.toast('高さを ' + h + '（約 ' + n + ' 字ぶん）にしました');
      refresh();
    }

    function commit() {
      var m = readModel();
      var probe = el.cloneNode(false);
      applyTate(probe, m);
      if (probe.outerHTML !== el.cloneNode(false).outerHTML) {
        ZVX.editor.applyChange(function () { applyTate(el, m); ZVX.editor.select([el]); });
      } else {
        ZVX.editor.select([el]);
      }
      ZVX.toast('縦書きブロックに反映しました');
      if (!warnIfOver(el)) checkAll(el.ownerDocument);
      return true;
    }

    var bad = badKids(el);
    if (bad.length) {
      q('.ta-bad').innerHTML = '⚠ 縦書きに向かないパーツが入っています：' + esc(badNames(bad)) + '。' +
        '<span style="color:inherit">表・パネル・注記・図解などは横書き用に作られているため、縦書きでは形がくずれます。' +
        '文章・見出し・リスト・引用・図・区切り線は縦書きでも使えます。</span>';
    }
    q('.ta-page').addEventListener('click', function () { fillHeight('onePageHeight'); });
    q('.ta-rest').addEventListener('click', function () { fillHeight('restOfPageHeight'); });
    q('.ta-apply-chars').addEventListener('click', applyChars);
    q('.ta-fs').addEventListener('change', function () { if (q('.ta-fs').value === FREE) q('.ta-fs-free').focus(); else q('.ta-fs-free').value = ''; });
    q('.ta-lh').addEventListener('change', function () { if (q('.ta-lh').value === FREE) q('.ta-lh-free').focus(); else q('.ta-lh-free').value = ''; });
    body.addEventListener('input', function (e) { refresh(); if (e.target === q('.ta-h')) fillChars(); });
    body.addEventListener('change', refresh);
    fillChars();
    refresh();
    preview.restore();
    return handle;
  }

  ZVX.tateEditor = {
    open: open, parseTate: parseTate, applyTate: applyTate, isOver: isOver, checkAll: checkAll,
    warnIfOver: warnIfOver, splitAt: splitAt, phoneBox: phoneBox, phoneOver: phoneOver, PHONE_MSG: PHONE_MSG, badKids: badKids, OK_SEL: OK_SEL, OVER_MSG: OVER_MSG
  };
})();
