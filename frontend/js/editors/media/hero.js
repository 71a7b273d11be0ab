// Cover image editor (ZVX.heroEditor): a full-width background image with a
// darkening scrim and an optional heading and sub-text. New covers are
// layered blocks; this edits the covers of existing documents.
//
// Invariant: all four look classes are always written (the stylesheet has
// no defaults for them); an OK that changes nothing writes nothing.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var HEIGHTS = [['h-s', '低'], ['h-m', '中'], ['h-l', '高']];
  var FOCUS = [['pos-center', '中央'], ['pos-top', '上'], ['pos-bottom', '下']];
  var SCRIMS = [['scrim-0', 'なし'], ['scrim-20', '弱'], ['scrim-40', '中'], ['scrim-60', '強']];
  var TEXT_POS = [['tp-center', '中央'], ['tp-left', '左'], ['tp-bottom', '下']];

  var kit = function () { return ZVX.figureKit; };
  function esc(s) { return ZVX.esc(s); }
  function pick(el, list, dflt) {
    for (var i = 0; i < list.length; i++) if (el.classList.contains(list[i][0])) return list[i][0];
    return dflt;
  }

  /** @param {Element} el  div.zvx-hero */
  function parseHero(el) {
    var imgs = Array.prototype.filter.call(el.children, function (c) { return c.localName === 'img'; });
    var img = imgs.filter(function (i) { return i.classList.contains('bg'); })[0] || imgs[0] || null;
    var ov = Array.prototype.filter.call(el.children, function (c) { return c.classList.contains('ov'); })[0] || null;
    var h2 = ov ? ov.querySelector('h2') : null, p = ov ? ov.querySelector('p') : null;
    return {
      src: img ? img.getAttribute('src') || '' : '', absPath: img ? img.getAttribute('data-zvx-abspath') || '' : '',
      alt: img ? img.getAttribute('alt') || '' : '',
      height: pick(el, HEIGHTS, 'h-m'), pos: pick(el, FOCUS, 'pos-center'), scrim: pick(el, SCRIMS, 'scrim-40'),
      textPos: pick(el, TEXT_POS, 'tp-center'),
      title: h2 ? h2.textContent.trim() : '', sub: p ? p.textContent.trim() : ''
    };
  }

  function genHero(m) {
    var ov = m.title || m.sub
      ? '<div class="ov">' + (m.title ? '<h2>' + esc(m.title) + '</h2>' : '') + (m.sub ? '<p>' + esc(m.sub) + '</p>' : '') + '</div>' : '';
    return '<div class="zvx-hero ' + [m.height, m.pos, m.scrim, m.textPos].join(' ') + '">' +
      ZVX.imgTag(m.src, m.alt, m.absPath, 'bg') + ov + '</div>';
  }

  function select(label, cls, list, value) {
    return '<div class="zvx-field"><label>' + esc(label) + '</label><select class="' + cls + '">' + kit().options(list, value) + '</select></div>';
  }
  function text(label, cls, placeholder, value) {
    return '<div class="zvx-field"><label>' + esc(label) + '</label><input type="text" class="' + cls + '" placeholder="' + esc(placeholder) +
      '" value="' + esc(value) + '"></div>';
  }

  /** @param {Element} partEl  the cover or an element inside it */
  function open(partEl) {
    var el = partEl && partEl.closest ? partEl.closest('.zvx-hero') : null;
    if (!el) return null;
    var start = parseHero(el);
    var handle = ZVX.openModal({
      title: 'カバー/ヒーロー画像を編集', size: 'mid', initialFocus: '.zvx-imgpick-file',
      body: '<div class="zvx-me"><div class="hr-picker"></div><div class="zvx-me-grid">' +
        select('高さ', 'hr-height', HEIGHTS, start.height) + select('画像の焦点', 'hr-pos', FOCUS, start.pos) +
        select('暗さ（スクリム）', 'hr-scrim', SCRIMS, start.scrim) + select('文字位置', 'hr-tp', TEXT_POS, start.textPos) + '</div>' +
        text('見出し（空欄で非表示）', 'hr-title', 'ヒーロー見出し', start.title) +
        text('サブテキスト（空欄で非表示）', 'hr-sub', '補足テキスト', start.sub) +
        text('代替テキスト（alt）', 'hr-alt', '背景画像の説明', start.alt) + '</div>',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }]
    });
    var q = function (s) { return handle.body.querySelector(s); };
    var picker = ZVX.imageSource(start.src, { initialAbsPath: start.absPath || undefined });
    q('.hr-picker').appendChild(picker.el);

    function commit() {
      var m = {
        src: picker.getSrc(), absPath: picker.getAbsPath(), alt: q('.hr-alt').value.trim(),
        height: q('.hr-height').value, pos: q('.hr-pos').value, scrim: q('.hr-scrim').value, textPos: q('.hr-tp').value,
        title: q('.hr-title').value.trim(), sub: q('.hr-sub').value.trim()
      };
      kit().replacePart(el, genHero(m), kit().same(m, start));
      ZVX.toast('ヒーロー画像を反映しました');
      return true;
    }
    return handle;
  }

  ZVX.heroEditor = { open: open, parseHero: parseHero, genHero: genHero };
})();
