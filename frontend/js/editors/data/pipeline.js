// Pipeline editor (ZVX.pipelineEditor): the list of stages of a pipeline,
// each a heading and a description, with the arrows between them
// regenerated.
//
// Invariants:
// - The model holds plain text only: decorations and line breaks inside a
//   stage are flattened when it is read, and the part is rebuilt from the
//   model alone.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var K = ZVX.chartKit;

  var TITLE = 'パイプラインを編集';
  // The same arrow as the catalogue's pipeline.
  var ARROW = '<div class="arw"><svg viewBox="0 0 24 24" fill="currentColor"><path d="M2 10h12V6l8 6-8 6v-4H2z"/></svg></div>';

  function esc(s) { return ZVX.esc(s); }
  function direct(el, sel) {
    return Array.prototype.filter.call(el.children, function (c) { return c.matches(sel); });
  }
  /** The text of an element with line breaks dropped (the parts around a break are joined). */
  function plain(el) { return el ? String(el.textContent || '').replace(/[\r\n]+/g, '').replace(/\s+/g, ' ').trim() : ''; }

  /**
   * The stages of a pipeline.
   * @param {Element} el  div.pipeline
   * @returns {Array<{head:string, desc:string}>}
   */
  function parsePipeline(el) {
    var items = direct(el, 'div.stage').map(function (st) {
      return { head: plain(direct(st, 'div.sh')[0]), desc: plain(direct(st, 'p')[0]) };
    });
    return items.length ? items : [{ head: '入力', desc: '説明' }];
  }

  /**
   * The pipeline's HTML, one element per line.
   * @param {Array<{head:string, desc:string}>} items
   */
  function genPipeline(items) {
    var lines = ['<div class="pipeline">'];
    items.forEach(function (it, i) {
      if (i) lines.push('  ' + ARROW);
      lines.push('  <div class="stage"><div class="sh">' + esc(it.head) + '</div><p>' + esc(it.desc) + '</p></div>');
    });
    lines.push('</div>');
    return lines.join('\n');
  }

  function rowsHtml(items) {
    return items.map(function (it, i) {
      return '<div class="ch-row" data-i="' + i + '"><span class="ch-no">' + (i + 1) + '</span>' +
        '<input type="text" class="pl-head" placeholder="見出し" value="' + esc(it.head) + '">' +
        '<textarea class="pl-desc" rows="2" placeholder="説明">' + esc(it.desc) + '</textarea>' +
        K.rowButtons(i, items.length, true) + '</div>';
    }).join('');
  }

  /**
   * Opens the editor on a pipeline.
   * @param {Element} partEl  the part or an element inside it
   */
  function open(partEl) {
    var el = partEl && partEl.closest ? partEl.closest('.pipeline') : null;
    if (!el) return null;
    var items = parsePipeline(el);
    var startHtml = genPipeline(items);
    var d = K.openDialog({
      title: TITLE, tools: '<span class="ch-name">ステージ間の矢印は自動で入ります。</span>', addLabel: '＋ ステージを追加',
      previewKey: 'diagramPreviewH', previewDef: 180, restMin: 180, initialFocus: '.pl-head',
      onAdd: function () { add(items.length); },
      commit: function () { return K.commit(el, genPipeline(items), startHtml, TITLE + 'を反映しました'); }
    });

    function add(at) {
      items.splice(at, 0, { head: 'ステージ', desc: '説明' });
      render();
      K.focusField(d.rows.querySelector('.ch-row[data-i="' + at + '"] .pl-head'));
    }
    function render() { d.rows.innerHTML = rowsHtml(items); refresh(); }
    function refresh() { d.preview.show(genPipeline(items)); }

    d.rows.addEventListener('input', function (e) {
      var row = e.target.closest('.ch-row');
      if (!row) return;
      var it = items[Number(row.getAttribute('data-i'))];
      if (e.target.classList.contains('pl-head')) it.head = e.target.value;
      else if (e.target.classList.contains('pl-desc')) it.desc = e.target.value;
      refresh();
    });
    d.rows.addEventListener('click', function (e) {
      var b = e.target.closest('button');
      var row = b && b.closest('.ch-row');
      if (!row || b.disabled) return;
      var i = Number(row.getAttribute('data-i'));
      if (!K.moveOrDelete(items, i, b, true)) return;
      // A pipeline keeps at least one stage: the last one deleted gives way to a new one.
      if (!items.length) { add(0); return; }
      render();
      K.refocus(d.rows, 'data-i', K.indexAfter(b, i, items.length), b.classList[1]);
    });
    render();
    d.preview.restore();
    return d.handle;
  }

  ZVX.pipelineEditor = { open: open, parsePipeline: parsePipeline, genPipeline: genPipeline };
})();
