// The illustration picker (ZVX.pickIllust): one icon of the icon library,
// chosen by category or by name. The shared picker of the part editors;
// icons an opened document brought along but the library lacks belong to
// no category and are not offered.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  function esc(s) { return ZVX.esc(s); }

  function tileHtml(id, current) {
    var name = ZVX.iconDispName(id);
    return '<button type="button" class="zvx-illustpick-tile' + (id === current ? ' cur' : '') + '" data-id="' + esc(id) + '" title="' + esc(name) + '">' +
      '<svg viewBox="0 0 141.73 141.73" aria-hidden="true"><use href="#' + esc(id) + '"></use></svg>' +
      '<span>' + esc(name) + '</span></button>';
  }

  /** The categories and tiles for a query (trimmed, lower-cased; empty shows every icon). */
  function bodyHtml(query, current) {
    var q = String(query || '').trim().toLowerCase();
    var cats = ZVX.icons && Array.isArray(ZVX.icons.cats) ? ZVX.icons.cats : [];
    var html = cats.map(function (cat) {
      var ids = cat.ids.filter(function (id) { return !q || String(ZVX.iconDispName(id)).toLowerCase().indexOf(q) >= 0; });
      if (!ids.length) return '';
      return '<div class="zvx-illustpick-cat"><h3>' + esc(cat.name) + ' <span class="n">' + ids.length + '</span></h3>' +
        '<div class="zvx-illustpick-grid">' + ids.map(function (id) { return tileHtml(id, current); }).join('') + '</div></div>';
    }).join('');
    return html || '<p class="zvx-illustpick-none">該当するアイコンがありません</p>';
  }

  /**
   * @param {{title?: string, current?: string}} [options]
   * @returns {Promise<string|null>} the chosen icon id, or null when closed without a choice; settles once
   */
  function pickIllust(options) {
    var o = options || {};
    if (typeof ZVX.ensureIconSprites === 'function') ZVX.ensureIconSprites();
    return new Promise(function (resolve) {
      var settled = false;
      function settle(v) { if (!settled) { settled = true; resolve(v); } }
      var h = ZVX.openModal({
        title: o.title || 'イラストを選択', size: 'mid',
        body: '<input type="search" class="zvx-illustpick-q" placeholder="アイコン名で検索…" autocomplete="off" spellcheck="false">' +
          '<div class="zvx-illustpick-body"></div>',
        initialFocus: '.zvx-illustpick-q',
        buttons: [{ label: 'キャンセル', onClick: function () { settle(null); } }],
        onClose: function () { settle(null); }
      });
      var list = h.body.querySelector('.zvx-illustpick-body');
      var search = h.body.querySelector('.zvx-illustpick-q');
      function draw() { list.innerHTML = bodyHtml(search.value, o.current); }
      search.addEventListener('input', draw);
      list.addEventListener('click', function (e) {
        var tile = e.target.closest('.zvx-illustpick-tile');
        if (!tile) return;
        settle(tile.getAttribute('data-id'));
        h.close();
      });
      draw();
    });
  }

  ZVX.pickIllust = pickIllust;
})();
