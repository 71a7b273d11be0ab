// Columns editor (ZVX.colsEditor): the number of columns of a .cols block,
// how their widths are shared, the gap, a minimum height and the vertical
// placement of short columns.
//
// Invariants:
// - Only the block's own variables, the per-column placement classes and
//   the number of cells change; the cells that remain keep their content
//   and their other classes.
// - A value equal to its default is not written, and an OK that changes
//   nothing records no undo step.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MAX_COLS = 6;
  var NEW_CELL = '<p>段の内容</p>';
  var VA_CLASSES = ['va-c', 'va-t', 'va-b', 'va-f'];
  var AI_VALUES = ['center', 'start', 'end'];
  var FREE = '__free__';
  // ORDER: the variables in the order they are written.
  var VARS = ['--cols-n', '--cols-t', '--cols-gap', '--cols-ai', '--cols-h'];

  var PRESETS = {
    2: [['', '等幅（1:1）'], ['1fr 2fr', '1 : 2'], ['2fr 1fr', '2 : 1'], ['1fr 3fr', '1 : 3'], ['3fr 1fr', '3 : 1'],
      ['max-content 1fr', '左は内容に合わせる'], ['1fr max-content', '右は内容に合わせる']],
    3: [['', '等幅（1:1:1）'], ['1fr 2fr 1fr', '1 : 2 : 1'], ['2fr 1fr 1fr', '2 : 1 : 1'], ['1fr 1fr 2fr', '1 : 1 : 2']],
    4: [['', '等幅'], ['2fr 1fr 1fr 1fr', '2 : 1 : 1 : 1']],
    5: [['', '等幅']],
    6: [['', '等幅']]
  };
  var BLOCK_VA = [['', '高さいっぱい（既定）'], ['center', '上下の中央'], ['start', '上ぞろえ'], ['end', '下ぞろえ']];
  var CELL_VA = [['', '全体の設定にしたがう'], ['va-c', '上下の中央'], ['va-t', '上ぞろえ'], ['va-b', '下ぞろえ'], ['va-f', '高さいっぱい']];

  function esc(s) { return ZVX.esc(s); }
  function cellsOf(el) { return Array.prototype.filter.call(el.children, function (c) { return c.localName === 'div'; }); }
  var styleVar = ZVX.inlineVars.read;
  var putVar = ZVX.inlineVars.put;

  /** A cell has content: text other than white space, or a picture or table. */
  function filled(cell) {
    return /\S/.test(cell.textContent || '') || !!cell.querySelector('img, svg, table');
  }

  /** The free track list: refused (equal widths) when it could leave the style. */
  function cleanTracks(text) {
    var t = String(text || '').replace(/\s+/g, ' ').trim();
    return /[;"'{}<>]/.test(t) ? '' : t;
  }

  /** @param {Element} el  div.cols */
  function parseCols(el) {
    var cells = cellsOf(el);
    var n = parseInt(styleVar(el, '--cols-n'), 10);
    if (!isFinite(n)) n = cells.length || 2;
    var ai = styleVar(el, '--cols-ai');
    return {
      n: Math.max(1, Math.min(MAX_COLS, n)),
      cols: cells.length,
      tracks: styleVar(el, '--cols-t'),
      gap: styleVar(el, '--cols-gap'),
      h: styleVar(el, '--cols-h'),
      valign: AI_VALUES.indexOf(ai) >= 0 ? ai : '',
      vas: cells.map(function (c) {
        for (var i = 0; i < VA_CLASSES.length; i++) if (c.classList.contains(VA_CLASSES[i])) return VA_CLASSES[i];
        return '';
      }),
      filled: cells.map(filled)
    };
  }

  function isPreset(n, tracks) {
    return (PRESETS[n] || [['', '']]).some(function (p) { return p[0] === tracks; });
  }

  /** The variables a model writes, in their order; unset ones are absent. */
  function varsOf(m) {
    var v = { '--cols-n': String(m.n) };
    if (m.tracks) v['--cols-t'] = m.tracks;
    if (m.gap) v['--cols-gap'] = m.gap;
    if (m.valign) v['--cols-ai'] = m.valign;
    if (m.h) v['--cols-h'] = m.h;
    return v;
  }

  /** Writes a model onto the block (its cells must already number m.n). */
  function applyCols(el, m) {
    var cells = cellsOf(el);
    while (cells.length > m.n) cells.pop().remove();
    while (cells.length < m.n) {
      var cell = el.ownerDocument.createElement('div');
      cell.innerHTML = NEW_CELL;
      el.appendChild(cell);
      cells.push(cell);
    }
    var v = varsOf(m);
    VARS.forEach(function (name) { putVar(el, name, v[name] || ''); });
    if (el.getAttribute('style') === '') el.removeAttribute('style');
    cells.forEach(function (c, i) {
      var want = m.vas[i] || '';
      var has = VA_CLASSES.filter(function (k) { return c.classList.contains(k); });
      if (has.length === (want ? 1 : 0) && (!want || has[0] === want)) return;
      VA_CLASSES.forEach(function (k) { c.classList.remove(k); });
      if (want) c.classList.add(want);
      if (c.getAttribute('class') === '') c.removeAttribute('class');
    });
  }

  function options(list, value) {
    return list.map(function (o) {
      return '<option value="' + esc(o[0]) + '"' + (o[0] === value ? ' selected' : '') + '>' + esc(o[1]) + '</option>';
    }).join('');
  }

  /** @param {boolean} single  the block has one column (kept as a choice so it can stay so) */
  function bodyHtml(single) {
    var counts = (single ? [1] : []).concat([2, 3, 4, 5, 6]).map(function (n) { return [String(n), n + ' 段']; });
    return '<div class="zvx-layed" style="display:flex;flex-direction:column;height:100%;min-height:0">' +
      '<div class="fnote" style="padding:6px 10px">段の中身は<b>メイン画面</b>で編集します。ここでは段数・幅・高さ・縦の位置を決めます。</div>' +
      ZVX.structPreview.HTML +
      '<div class="te-rest" style="flex:1 1 auto;overflow:auto;min-height:0;padding:8px 12px">' +
      '<div class="zvx-layed-grid">' +
      '<div class="zvx-field"><label>段数</label><select class="co-n">' + options(counts, '') + '</select>' +
      '<div class="fnote">増やすと空の段が末尾に足され、減らすと末尾の段が中身ごと無くなります。</div></div>' +
      '<div class="zvx-field"><label>幅の決め方</label><select class="co-preset"></select></div>' +
      '<div class="zvx-field"><label>幅を自由に指定</label><input type="text" class="co-tracks" placeholder="例: 1fr 2fr / 220px 1fr / max-content 1fr"></div>' +
      '<div class="zvx-field"><label>段の間隔</label><input type="text" class="co-gap" placeholder="空欄ならデザインテーマの既定">' +
      '<div class="fnote">単位なしは px。</div></div>' +
      '<div class="zvx-field wide"><label>高さ</label><div class="zvx-fieldtools"><input type="text" class="co-h" placeholder="空欄なら中身なり（例: 300px）">' +
      '<button type="button" class="zvx-tb-btn co-page">用紙1ページ分</button>' +
      '<button type="button" class="zvx-tb-btn co-rest">このページの残り</button></div></div>' +
      '<div class="zvx-field"><label>段の縦の位置</label><select class="co-ai">' + options(BLOCK_VA, '') + '</select></div>' +
      '<div class="co-cells zvx-layed-grid wide"></div>' +
      '</div>' +
      '<div class="fnote">※ 狭い画面では段組みを解いて縦に積みます（印刷は指定どおりの段組みです）。</div>' +
      '</div></div>';
  }

  /**
   * Opens the editor on a .cols block.
   * @param {Element} partEl  the block or an element inside it
   */
  function open(partEl) {
    var el = partEl && partEl.closest ? partEl.closest('.cols') : null;
    if (!el) return null;
    var start = parseCols(el);
    var cellHtml = cellsOf(el).map(function (c) { return c.innerHTML; });
    var cellFilled = start.filled.slice();
    var vas = start.vas.slice();
    var handle = ZVX.openModal({
      title: '段組みを設定', size: 'wide', nopad: true, body: bodyHtml(start.n === 1), initialFocus: '.co-n',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }]
    });
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var preview = ZVX.structPreview.create(q('.te-preview'), q('.te-rest'), 'diagramPreviewH', { def: 180, restMin: 180, bare: true });
    var n = start.n;
    var tracks = start.tracks;

    q('.co-n').value = String(n);
    q('.co-gap').value = start.gap;
    q('.co-h').value = start.h;
    q('.co-ai').value = start.valign;

    function fillPresets() {
      var list = (PRESETS[n] || [['', '等幅']]).concat([[FREE, '自由に指定…']]);
      var preset = isPreset(n, tracks);
      q('.co-preset').innerHTML = options(list, preset ? tracks : FREE);
      q('.co-tracks').value = preset ? '' : tracks;
    }

    function fillCells() {
      var html = '';
      for (var i = 0; i < n; i++) {
        html += '<div class="zvx-field co-cell"><label>' + (i + 1) + ' 段目</label><select data-i="' + i + '">' +
          options(CELL_VA, vas[i] || '') + '</select></div>';
      }
      q('.co-cells').innerHTML = html;
    }

    function readModel() {
      var free = cleanTracks(q('.co-tracks').value);
      var preset = q('.co-preset').value;
      return {
        n: n,
        tracks: free || (preset === FREE ? '' : preset),
        gap: ZVX.freeLength(q('.co-gap').value, { nonNegative: true }),
        h: ZVX.freeLength(q('.co-h').value, { nonNegative: true }),
        valign: q('.co-ai').value,
        vas: vas.slice(0, n)
      };
    }

    function previewHtml(m) {
      var v = varsOf(m);
      var style = VARS.filter(function (k) { return v[k]; }).map(function (k) { return k + ':' + v[k]; }).join(';');
      var html = '<div class="cols" style="' + esc(style) + '">';
      for (var i = 0; i < m.n; i++) {
        var cls = m.vas[i] ? ' class="' + m.vas[i] + '"' : '';
        html += '<div' + cls + '>' + (i < cellHtml.length ? cellHtml[i] : NEW_CELL) + '</div>';
      }
      return html + '</div>';
    }

    function refresh() { preview.show(previewHtml(readModel())); }

    function setCount(next) {
      n = next;
      // A track list that fits neither a preset nor the new count goes back to equal widths.
      var current = readModel().tracks;
      var items = current ? current.split(' ').length : 0;
      tracks = isPreset(n, current) || items === n ? current : '';
      while (vas.length < n) vas.push('');
      fillPresets();
      fillCells();
      refresh();
    }

    function fillHeight(fn) {
      var api = ZVX.layersEditor;
      if (!api || typeof api[fn] !== 'function') { ZVX.toast('この機能はまだ使えません'); return; }
      var r = api[fn](el);
      if (!r || !r.h) return;
      q('.co-h').value = r.h;
      ZVX.toast('高さを ' + r.h + ' にしました' + (r.note || ''));
      refresh();
    }

    function commit() {
      var m = readModel();
      var lost = 0;
      for (var i = m.n; i < cellFilled.length; i++) if (cellFilled[i]) lost++;
      var ask = lost
        ? ZVX.host.confirmDialog(m.n + ' 段に収まらない段が ' + lost + ' つあります。\nその段は中身ごと削除されますが、よろしいですか？',
          '段組み', { okLabel: '削除して反映', danger: true })
        : Promise.resolve(true);
      return Promise.resolve(ask).then(function (ok) {
        if (!ok) return false;
        var probe = el.cloneNode(true);
        applyCols(probe, m);
        if (probe.outerHTML !== el.outerHTML) {
          ZVX.editor.applyChange(function () { applyCols(el, m); ZVX.editor.select([el]); });
        } else {
          ZVX.editor.select([el]);
        }
        ZVX.toast('段組みに反映しました');
        return true;
      });
    }

    q('.co-n').addEventListener('change', function () { setCount(parseInt(q('.co-n').value, 10) || 2); });
    q('.co-preset').addEventListener('change', function () {
      if (q('.co-preset').value === FREE) q('.co-tracks').focus();
      else q('.co-tracks').value = '';
      refresh();
    });
    q('.co-cells').addEventListener('change', function (e) {
      var s = e.target.closest('select[data-i]');
      if (s) vas[Number(s.getAttribute('data-i'))] = s.value;
      refresh();
    });
    q('.co-page').addEventListener('click', function () { fillHeight('onePageHeight'); });
    q('.co-rest').addEventListener('click', function () { fillHeight('restOfPageHeight'); });
    body.addEventListener('input', refresh);
    q('.co-ai').addEventListener('change', refresh);
    fillPresets();
    fillCells();
    refresh();
    preview.restore();
    return handle;
  }

  ZVX.colsEditor = { open: open, parseCols: parseCols, applyCols: applyCols, cleanTracks: cleanTracks };
})();
